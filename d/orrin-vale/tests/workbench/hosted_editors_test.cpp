// The envelope and sequencer editors hosted in the module inspector: a drag's
// commit becomes one edit list under the inspector's undo label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/views/inspector/hosted_editors.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;
using wb::testing::PanelFixture;

// Draws the inspector page of one module with both hosted editors attached and gathers the actions
// of every frame in `actions`. That list is never cleared, so an expected size of one covers the
// whole drag, not just its last frame. The editor states are members because a drag spans several
// frames, while `InspectorOutput` starts empty in each.
struct HostedFrames {
    explicit HostedFrames(const synth::Patch& patch, std::uint32_t module) : fixture(patch) {
        state.selected = true;
        state.module = module;
    }
    PanelFixture fixture;
    InspectorState state;
    wb::MsegEditorState mseg;
    wb::SequencerEditorState sequencer;
    std::vector<wb::PanelAction> actions;

    void frame(std::vector<gui::Event> events = {}) {
        fixture.frame(std::move(events), [&](gui::Ui& ui, wb::PanelOutput& panel) {
            // Read from the session again in each frame, so the page draws whatever document is
            // current then.
            const synth::Patch& design = fixture.session().current().patch()->document;
            InspectorOutput out;
            const auto segments = [&](gui::Ui& inner, const synth::NodeSpec& module) {
                return hosted_mseg_editor(inner, module, fixture.session(), false, mseg, out.elements);
            };
            const auto steps = [&](gui::Ui& inner, const synth::NodeSpec& module) {
                return hosted_sequencer_editor(inner, module, design, fixture.session(), true, sequencer, out.elements,
                                               600.0f);
            };
            // Both editors capture `out` by reference and write into the same element list as the
            // page, so the loop below hands on the names of all three together.
            const InspectorContext context{design, nullptr, false, segments, steps, std::nullopt};
            module_inspector_page(ui, context, state, out, 800.0f);
            for (const wb::ElementRecord& entry : out.elements.entries()) panel.elements.append(entry);
            for (auto& action : out.actions) actions.push_back(std::move(action));
        });
    }
    // An unknown name gives a default position instead of a crash; the drag then misses and the
    // count of actions shows it.
    gui::Pos2 centre(std::string_view name) const {
        const wb::ElementRecord* found = fixture.element(name);
        return found ? found->interact_rect.center() : gui::Pos2{};
    }
    // The start is looked up once, since the handle may follow the pointer. Each step gets a frame
    // of its own: a drag by {25, -20} passes through {12.5, -10} before it reaches its end and is
    // released there.
    void drag(std::string_view name, gui::Vec2 by) {
        const gui::Pos2 at = centre(name);
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::move({at.x + by.x / 2, at.y + by.y / 2})});
        frame({Harness::move(at + by)});
        frame({Harness::release(at + by)});
    }
};

TEST(HostedEditors, ASegmentDragIsOneFunctionSegmentEdit) {
    HostedFrames f{synth::presets::function_motion(synth::FunctionMode::OneShot), 5};
    f.frame();
    f.frame();
    // The drag moves on both axes and one list of two edits is expected, with the time of segment
    // 0 first.
    f.drag("mseg:5:point", {25.0f, -20.0f});
    ASSERT_EQ(f.actions.size(), 1u);
    const auto* list = std::get_if<wb::panel_actions::EditList>(&f.actions[0]);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->label, "Edit function segment");
    ASSERT_EQ(list->edits.size(), 2u);
    const auto* time = std::get_if<sound_design::edits::SetParameter>(&list->edits[0]);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->node.value, 5u);
    EXPECT_EQ(time->parameter, (synth::ParameterId{synth::ParameterCode::SegmentTime, 0}));
    // The editor takes the page: no parameter list below it.
    EXPECT_EQ(f.fixture.elements().find("module-parameters-viewport"), nullptr);
}

TEST(HostedEditors, AStepDragIsOneSequencerEditOfThatStep) {
    const synth::Patch patch = synth::presets::slew_sequence(synth::SlewMode::Linear);
    HostedFrames f{patch, 7};
    f.frame();
    f.frame();
    f.drag("sequencer:bar:7:0:5", {0.0f, -60.0f});
    ASSERT_EQ(f.actions.size(), 1u);
    const auto* list = std::get_if<wb::panel_actions::EditList>(&f.actions[0]);
    ASSERT_NE(list, nullptr);
    // Bars are numbered from zero in element names and steps from one in labels, so the bar ending
    // in 5 is step06.
    EXPECT_EQ(list->label, "Edit sequencer step06");
    ASSERT_EQ(list->edits.size(), 1u);
}

}  // namespace
}  // namespace orrin::vale::views
