/*
 * Runs the sound editor's bodies in a headless GUI and checks which named elements they draw and
 * which actions they record. Every test passes a body to BodyFrames, which runs it in a frame and
 * hands it an editor context built from the current design. A click looks up an element recorded
 * by the frame before, so a body has to be drawn before it can be clicked. The actions are
 * collected and inspected but not applied, which leaves the design as it was when the test began.
 */
#include "orrin/vale/views/panels/sound/sound_bodies.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;

// Shared by the tests: `elements` describes the latest frame alone, while `actions` keeps growing
// from frame to frame, so a count of one covers the whole test so far.
struct BodyFrames {
    testing::HeadlessApp app;
    AppState state = app.state();
    Harness h{{1280.0f, 820.0f}};
    std::vector<AppAction> actions;
    workbench::NamedElementList elements;

    // The list is emptied before the body runs, so a name found afterwards was drawn in this very
    // frame. Pointers taken from the list earlier must not be used past this point.
    template <class Body>
    void frame(std::vector<gui::Event> events, Body&& body) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            elements.clear();
            body(ctx, SoundEditorContext{state.edit, state.edit.current().patch()->document, false, false});
        });
    }
    // Presses in one frame and releases in the next. The centre is copied out first because the
    // first of these frames clears the list that `found` points into. A missing name fails the
    // test but returns from this function alone.
    template <class Body>
    void click(std::string_view name, Body&& body) {
        const workbench::ElementRecord* found = elements.find(name);
        ASSERT_NE(found, nullptr) << name;
        const gui::Pos2 at = found->interact_rect.center();
        frame({Harness::move(at), Harness::press(at)}, body);
        frame({Harness::release(at)}, body);
    }
};

// The window's open flag decides whether it draws: the first frame records nothing, and after the
// flag is set its elements appear.
TEST(VoicePerformanceWindowFrame, ItsEditsBecomeCheckedDesignEdits) {
    BodyFrames f;
    const auto body = [&](gui::Context& ctx, const SoundEditorContext& editor) {
        voice_performance_window(ctx, editor, f.state, {f.actions, f.elements});
    };
    f.frame({}, body);
    EXPECT_EQ(f.elements.find("voice-performance-window"), nullptr);
    f.state.windows.voice_performance_open = true;
    f.frame({}, body);
    f.frame({}, body);
    ASSERT_NE(f.elements.find("voice-performance-window"), nullptr);
    f.click("performance-mono", body);
    ASSERT_EQ(f.actions.size(), 1u);
    const auto* edit = std::get_if<actions::PrepareDesignEditAt>(&f.actions[0]);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->label, "Performance law");
    // The edit names the revision it was made against. Nothing has applied it, so the state still
    // has that revision and the panel's transaction is still present after the release.
    EXPECT_EQ(edit->revision, f.state.edit.revision());
    EXPECT_TRUE(std::holds_alternative<sound_design::edits::SetGlobalControls>(edit->edit));
    EXPECT_TRUE(f.state.panels.voice_performance.performance.transaction.has_value());
}

TEST(SoundGraphBody, TheCanvasPanelsElementsReachTheFrame) {
    BodyFrames f;
    workbench::GraphPanelState panel;
    workbench::NumberFieldCache fields;
    const auto body = [&](gui::Context& ctx, const SoundEditorContext& editor) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            sound_graph_body(ui, editor, panel, fields, {7, false, 600.0f}, {f.actions, f.elements});
        });
    };
    f.frame({}, body);
    f.frame({}, body);
    EXPECT_NE(f.elements.find("graph-canvas"), nullptr);
    EXPECT_NE(f.elements.find("graph-zoom"), nullptr);
    // The 7 given to sound_graph_body comes back as the canvas's bound design, and drawing without
    // input records no action.
    EXPECT_EQ(panel.canvas.bound_design, 7u);
    EXPECT_TRUE(f.actions.empty());
}

// The first element whose name starts with `prefix` and goes on past it.
const workbench::ElementRecord* first_named(const workbench::NamedElementList& elements, std::string_view prefix) {
    for (const workbench::ElementRecord& e : elements.entries()) {
        if (e.name.starts_with(prefix) && e.name.size() > prefix.size()) return &e;
    }
    // A found record belongs to the list and lasts until the next frame clears it.
    return nullptr;
}

TEST(SoundGraphBody, ThePaletteArrowAddsAModuleThroughTheSession) {
    BodyFrames f;
    workbench::GraphPanelState panel;
    workbench::NumberFieldCache fields;
    const auto body = [&](gui::Context& ctx, const SoundEditorContext& editor) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            sound_graph_body(ui, editor, panel, fields, {7, true, 600.0f}, {f.actions, f.elements});
        });
    };
    f.frame({}, body);
    f.click("graph-palette", body);
    // The palette's rows are looked up after one more frame, once the click has opened it.
    f.frame({}, body);
    const workbench::ElementRecord* row = first_named(f.elements, "graph-add:");
    ASSERT_NE(row, nullptr);
    // `row` points into the list that this click clears, so it must not be read afterwards.
    f.click(row->name, body);
    ASSERT_EQ(f.actions.size(), 1u);
    const auto* edit = std::get_if<actions::PrepareDesignEdit>(&f.actions[0]);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->label, "Add graph module");
    EXPECT_TRUE(std::holds_alternative<sound_design::edits::AddNode>(edit->edit));
}

TEST(ConnectionsBody, TheListsChooseTheNewCablesEndsAndItsAddBecomesADesignEdit) {
    BodyFrames f;
    const auto body = [&](gui::Context& ctx, const SoundEditorContext& editor) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            connections_body(ui, editor, f.state, {f.actions, f.elements});
        });
    };
    const synth::Patch& design = f.state.edit.current().patch()->document;
    // Starts the draft on a module and port that the design lacks, to see the body replace both.
    f.state.panels.sound_view.connection_draft.source = {synth::NodeId{0xFFFFFF}, 9};
    f.frame({}, body);
    // A gone module gives way to the first one with an output, port 0.
    const auto first_with = [&](bool inputs) {
        // Works out the expected end independently: the first module in the patch's own order
        // whose input or output list is not empty.
        for (const synth::NodeSpec& n : design.nodes) {
            if (!(inputs ? n.kind.inputs() : n.kind.outputs()).empty()) return n.id;
        }
        return synth::NodeId{};
    };
    // One frame is enough to replace the draft's source, and port 9 is not carried over to the new
    // module.
    EXPECT_EQ(f.state.panels.sound_view.connection_draft.source, (synth::Endpoint{first_with(false), 0}));
    EXPECT_EQ(f.state.panels.sound_view.connection_draft.target.node, first_with(true));
    ASSERT_NE(f.elements.find("connection-new-scale"), nullptr);
    f.click("connection-add", body);
    ASSERT_EQ(f.actions.size(), 1u);
    const auto* edit = std::get_if<actions::PrepareDesignEdit>(&f.actions[0]);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->label, "Connect modules");
}

}  // namespace
}  // namespace orrin::vale::app
