// The workbench's panels as the application's frame draws them: the macro
// window's "New macro", the inspector's numerics drop-downs, the canvas's
// response plots and connection details, and the docked piano's texts for
// assistive technology.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"
#include "orrin/vale/frame/frame_update.hpp"
#include "orrin/vale/views/panels/sound/piano_keys.hpp"
#include "orrin/vale/workbench/panels/macro_editor.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using synth::NodeKindCode;

// Drives the workbench in a headless app and checks the elements it offers, the texts it paints
// and the edits it commits. Frames joins the app with a UI driver attached to its state; tests
// built on it click, let the UI settle, then compare the design, the revision and the newest undo
// label. The response-plot and piano tests call frame_update through a harness of their own and
// read each frame's output directly. Two lookups choose a factory sound with a wanted module kind
// and then find that module's id; the sound has to be loaded before the id is looked up.
struct Frames {
    testing::HeadlessApp app;
    // Members are built in declaration order, so `app` exists before `ui` attaches to its state;
    // the two lines cannot be swapped.
    AcceptanceUi ui = AcceptanceUi::attach_context(app.state());

    // A reference into the document that is current now, not a copy: a test that compares the
    // design across an edit copies it first.
    const synth::Patch& design() { return ui.state().edit.current().patch()->document; }
    std::uint64_t revision() { return ui.state().edit.revision(); }
    // An empty history gives an empty string, so a missing edit shows up as a label mismatch and
    // not as a read of an entry that is not there.
    std::string last_undo() {
        const auto& history = ui.state().edit.undo_history();
        return history.empty() ? std::string() : std::string(history.newest().label);
    }
    workbench::GraphCanvasState& canvas() { return ui.state().panels.sound_view.graph.canvas; }
    // Whether a text painted in this frame holds `part`.
    bool painted(std::string_view part) {
        // Each call runs one more frame without input and searches what that frame paints, so it
        // also moves the UI on by a frame. The search is per text shape: a phrase spread over two
        // shapes is not found.
        for (const gui::ClippedShape& clipped : ui.run_frame_shapes({})) {
            const auto* text = std::get_if<gui::TextShape>(&clipped.shape.kind);
            if (text != nullptr && text->galley->text.find(part) != std::string::npos) return true;
        }
        return false;
    }
    void load(std::uint8_t sound) {
        // Applies the action directly, with no widget clicked, then settles so that the next
        // lookup meets frames drawn with the new sound.
        apply_action(ui.state(), actions::LoadFactorySound{sound}, ui.ctx());
        ui.settle();
    }
    // A click on the box's title band, clear of the target picker in its middle.
    UiStatus select(std::uint32_t module) {
        ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement box, ui.find_element("graph-node:" + std::to_string(module)));
        // The middle of the box across, and 6 points below its top edge: a box whose top is at y
        // 100 is clicked at y 106, however tall it is.
        ORRIN_TRY(ui.click_at({box.hit.center().x, box.hit.min.y + 6.0f}));
        ui.settle();
        // A click that lands but selects something else is an error too; otherwise a test would go
        // on with the inspector of another module.
        if (canvas().selected_module != module) return std::unexpected(std::string("not selected"));
        return {};
    }
};

// The first factory sound with a module of the kind.
std::optional<std::uint8_t> sound_with(NodeKindCode kind) {
    // Counts upward and returns the first match, so the choice is fixed for a given factory set.
    // The 8-bit counter needs a patch count of at most 255; at 256 it would wrap to 0 before
    // reaching the bound.
    for (std::uint8_t i = 0; i < synth::presets::kFactoryPatchCount; ++i) {
        const auto patch = synth::presets::factory_patch(i);
        if (!patch) continue;
        for (const synth::NodeSpec& node : patch->nodes) {
            if (node.kind.code() == kind) return i;
        }
    }
    return std::nullopt;
}

// The id the loaded design gave the first module of the kind (loading renumbers them).
std::uint32_t module_of(const synth::Patch& design, NodeKindCode kind) {
    for (const synth::NodeSpec& node : design.nodes) {
        if (node.kind.code() == kind) return node.id.value;
    }
    // A function that returns a value cannot use gtest's fatal assertions, so the failure is
    // recorded and the test runs on with 0 as a filler id.
    ADD_FAILURE() << "no module of kind " << static_cast<int>(kind);
    return 0;
}

// ---- Macro editor ----

TEST(WorkbenchFrame, NewMacroStaysReachableAndAddsAMacroAtTheDefaultAndTheSmallestWindow) {
    for (const gui::Vec2 screen : {gui::Vec2{1280.0f, 820.0f}, gui::Vec2{1000.0f, 650.0f}}) {
        SCOPED_TRACE(screen.x);
        // A new app for each window size, so the second pass starts from the same macro list as
        // the first.
        Frames f;
        f.ui.set_screen(screen);
        f.ui.settle();
        ASSERT_TRUE(f.ui.click_element("macro-editor-open"));
        f.ui.settle();
        // Each new macro lengthens the list; the button stays inside the window.
        while (f.design().macros.size() < workbench::kMaxMacros) {
            const std::size_t before = f.design().macros.size();
            // Both elements are looked up again each round, because a longer list can move the
            // button; an earlier position would test the layout before the last click.
            const auto window = f.ui.find_element("macro-editor-window");
            const auto add = f.ui.find_element("macro-add");
            ASSERT_TRUE(window && add);
            EXPECT_TRUE(window->rect.contains(add->hit.center())) << before;
            ASSERT_TRUE(f.ui.click_element("macro-add")) << before;
            f.ui.settle();
            // Fatal on purpose: if a click added nothing, the loop condition would stay true and
            // the loop would not end.
            ASSERT_EQ(f.design().macros.size(), before + 1);
            // Names count from one: with 2 macros present the new one is "Macro 3".
            EXPECT_EQ(f.design().macros.back().name, "Macro " + std::to_string(before + 1));
            EXPECT_EQ(f.last_undo(), "New macro");
        }
    }
}

// ---- Numerics ----

TEST(WorkbenchFrame, TheInspectorShowsEachKindsNumericsAndAChoiceCommitsOneEdit) {
    // One row per module kind: the start of the drop-down's element id, the names of its two
    // options, and a test of which option the module holds.
    struct Case {
        NodeKindCode kind;
        std::string_view prefix;
        std::string_view entries[2];                        // Accurate first, as the list offers them
        std::function<bool(const synth::NodeSpec&)> first;  // the module holds the first already
    };
    using synth::AccuracyLaw;
    using synth::Numerics;
    const Case cases[] = {
        {NodeKindCode::Envelope,
         "topology-envelope-law",
         {"Accurate", "LegacyF32"},
         [](const synth::NodeSpec& n) { return n.envelope_law == AccuracyLaw::Accurate; }},
        {NodeKindCode::StateVariableFilter,
         "topology-filter-numerics",
         {"Binary64", "Original"},
         [](const synth::NodeSpec& n) { return n.filter_numerics == synth::FilterNumerics::Binary64; }},
        {NodeKindCode::LadderFilter,
         "topology-filter-numerics",
         {"Binary64", "Original"},
         [](const synth::NodeSpec& n) { return n.filter_numerics == synth::FilterNumerics::Binary64; }},
        {NodeKindCode::FunctionGenerator,
         "topology-function-numerics",
         {"Binary64", "Original"},
         [](const synth::NodeSpec& n) { return static_cast<int>(n.function_numerics) == 1; }},
        {NodeKindCode::FmOperator,
         "topology-fm-numerics",
         {"Binary64", "Original"},
         [](const synth::NodeSpec& n) { return static_cast<int>(n.fm_numerics) == 1; }},
        {NodeKindCode::Wavetable,
         "topology-phase-source",
         {"Moment20", "LegacyPoint"},
         [](const synth::NodeSpec& n) { return n.phase_source_law == synth::PhaseSourceLaw::Moment20; }},
        {NodeKindCode::Lfo,
         "topology-lfo-timing",
         {"Accurate", "LegacyF32"},
         [](const synth::NodeSpec& n) { return n.lfo_phase_law == AccuracyLaw::Accurate; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix));
        const auto sound = sound_with(c.kind);
        ASSERT_TRUE(sound);
        // Each row gets its own app, so the revision and undo history of one choice do not reach
        // the next.
        Frames f;
        f.load(*sound);
        const std::uint32_t module = module_of(f.design(), c.kind);
        ASSERT_TRUE(f.select(module));
        // The box id is the prefix and the module id, such as "topology-lfo-timing:4" for module
        // 4; an entry of its list adds its own name, "topology-lfo-timing:4:LegacyF32".
        const std::string box = std::string(c.prefix) + ":" + std::to_string(module);
        const UiStatus opened = f.ui.click_element(box);
        ASSERT_TRUE(opened) << opened.error();
        f.ui.settle();
        // A copy taken with the list already open, so that nothing but the choice lies between it
        // and the comparison below.
        const synth::Patch before = f.design();
        const std::uint64_t revision = f.revision();
        // The option the module does not hold yet.
        const bool held = c.first(*std::ranges::find(before.nodes, synth::NodeId{module}, &synth::NodeSpec::id));
        const auto entry = f.ui.find_element(box + ":" + std::string(c.entries[held ? 1 : 0]));
        ASSERT_TRUE(entry);
        // The pointer leaves the box first, so that the box's help tooltip is gone.
        const gui::Pos2 at = entry->hit.center();
        f.ui.run_frame({gui::testing::Harness::move(at)});
        f.ui.run_frame({gui::testing::Harness::press(at)});
        f.ui.run_frame({gui::testing::Harness::release(at)});
        f.ui.settle();
        // Exactly one step: a choice committed as two edits would give revision + 2 and fail.
        EXPECT_EQ(f.revision(), revision + 1) << f.ui.state().status;
        EXPECT_NE(f.design(), before);
        EXPECT_EQ(f.last_undo(), "Module numerics");
    }
    // An oscillator answers with its construction selector.
    const auto oscillator = sound_with(NodeKindCode::Oscillator);
    ASSERT_TRUE(oscillator);
    Frames f;
    f.load(*oscillator);
    ASSERT_TRUE(f.select(module_of(f.design(), NodeKindCode::Oscillator)));
    // These two texts depend on the settings stored in the first factory sound with an oscillator,
    // so a change to that sound can fail here.
    EXPECT_TRUE(f.painted("Timing: Accurate"));
    EXPECT_TRUE(f.painted("Precision: Native64"));
}

// ---- Canvas ----

TEST(WorkbenchFrame, ABoxShowsItsResponsePlotWithTheCaptionAsItsHover) {
    const auto sound = sound_with(NodeKindCode::Lfo);
    ASSERT_TRUE(sound);
    gui::testing::Harness h({1280.0f, 820.0f});
    testing::HeadlessApp app;
    AppState state = app.state();
    // Runs one frame of frame_update on `state` with the given events. The output comes back by
    // reference, and the callers below finish with it before they run another frame.
    const auto frame = [&](std::vector<gui::Event> events = {}) -> const gui::FullOutput& {
        return h.run_frame(std::move(events), [&](gui::Context& ctx) { frame_update(state, ctx); });
    };
    apply_action(state, actions::LoadFactorySound{*sound}, h.ctx());
    for (int i = 0; i < 3; ++i) frame();
    const std::uint32_t lfo = module_of(state.edit.current().patch()->document, NodeKindCode::Lfo);
    const auto* node = state.elements.find("graph-node:" + std::to_string(lfo));
    ASSERT_NE(node, nullptr);
    // On the box's title band, clear of the target picker in its middle.
    frame({gui::testing::Harness::move({node->interact_rect.center().x, node->interact_rect.min.y + 6.0f})});
    bool shown = false;
    // The hover text need not appear in the first frame after the move, so up to 20 frames are
    // tried and the loop ends with the first that shows it.
    for (int i = 0; i < 20 && !shown; ++i) {
        for (const gui::ClippedShape& clipped : frame().shapes) {
            const auto* text = std::get_if<gui::TextShape>(&clipped.shape.kind);
            shown =
                shown || (text != nullptr && text->galley->text.find("LFO · Current settings\n") != std::string::npos);
        }
    }
    EXPECT_TRUE(shown);
    // The plot was computed for the box, once.
    EXPECT_GT(state.panels.sound_view.graph.plots.size(), 0u);
}

// The mapping edit is prepared on the authoring worker.
TEST(WorkbenchFrameConcurrent, TheDraftsPromptAndTheSelectedCablesDetailsShowOnTheCanvasAndCommitConnectionMapping) {
    Frames f;
    f.ui.settle();
    // Copied, so its port stays known while the UI runs on. The design at start has to hold at
    // least one cable.
    const synth::Cable cable = f.design().cables.at(0);
    // A click on an output port opens a draft: its prompt shows over the canvas.
    ASSERT_TRUE(f.ui.click_element("graph-out:" + std::to_string(cable.from.node.value) + ":" +
                                   std::to_string(cable.from.port)));
    // Checked before Escape as well as after it, so that the idle draft below is the work of the
    // key.
    ASSERT_FALSE(f.canvas().draft.idle());
    EXPECT_TRUE(f.painted("Choose an input port or parameter target. Right-click or Esc cancels."));
    const auto keys = key_press_release_events(gui::Key::Escape, {});
    f.ui.run_frame({keys[0]});
    f.ui.run_frame({keys[1]});
    f.ui.settle();
    ASSERT_TRUE(f.canvas().draft.idle());

    // A click on the cable selects it: the footer shows its details.
    ASSERT_TRUE(f.ui.click_element("graph-cable:0"));
    ASSERT_TRUE(f.canvas().selected_cable);
    // The element id counts cables from 0 and the footer from 1, so cable 0 reads "Connection 1".
    EXPECT_TRUE(f.painted("Connection 1: #"));
    EXPECT_TRUE(f.painted("Contribution: source × scale + offset."));
    // The last line lies below the footer's fold.
    const auto footer = f.ui.find_element("graph-footer");
    ASSERT_TRUE(footer);
    bool disconnected = false;
    // Up to five turns of 60 points, 300 in all, ending once the text is painted. The pointer
    // moves onto the footer in the same frame, ahead of the wheel event, so that the footer is
    // what scrolls.
    for (int i = 0; i < 5 && !disconnected; ++i) {
        f.ui.run_frame({gui::testing::Harness::move(footer->hit.center()),
                        gui::event::Wheel{{0.0f, -60.0f}, gui::MouseWheelUnit::Point, {}}});
        f.ui.settle();
        disconnected = f.painted("When disconnected: ");
    }
    EXPECT_TRUE(disconnected);
    const std::uint64_t revision = f.revision();
    ASSERT_TRUE(f.ui.submit_text("graph-scale", "0.5"));
    // The edit comes from the worker, so the revision and scale can be checked only after this
    // wait.
    ASSERT_TRUE(f.ui.wait_authoring_worker());
    EXPECT_EQ(f.revision(), revision + 1);
    // 0.5 is exact in binary, so the widened value can be compared without a tolerance.
    EXPECT_EQ(f.design().cables[0].scale.widened(), 0.5);
    EXPECT_EQ(f.last_undo(), "Connection mapping");
}

// ---- Piano ----

TEST(WorkbenchFrame, TheDockedPianosKeysNameTheirStateForAssistiveTechnology) {
    gui::testing::Harness h({1440.0f, 1000.0f});
    testing::HeadlessApp app;
    AppState state = app.state();
    const auto frame = [&](std::vector<gui::Event> events) -> const gui::FullOutput& {
        return h.run_frame(std::move(events), [&](gui::Context& ctx) { frame_update(state, ctx); });
    };
    for (int i = 0; i < 3; ++i) frame({});
    ASSERT_NE(state.elements.find("piano-keyboard"), nullptr);
    const auto keys = key_press_release_events(gui::Key::Z, {});
    // Only the press is sent. With no release the key is still down in the next frame, whose
    // access nodes are read.
    frame({keys[0]});
    const gui::FullOutput& out = frame({});
    const gui::Id dock = gui::id_of("ov-docked-piano");
    const gui::Id semantics = gui::child_id(dock, "key-semantics");
    const auto named = [&](gui::Id id) {
        // A missing node gives "none", so the comparison fails with a readable text and no null
        // pointer is followed.
        const gui::AccessNode* node = gui::testing::access_node(out, id);
        return node ? node->name : std::string("none");
    };
    EXPECT_EQ(named(dock), "Piano keyboard");
    // The Z key holds key 60, C4, while key 62, D4, stays idle: the state is told per key and not
    // for the keyboard as a whole.
    EXPECT_EQ(named(gui::child_id(semantics, piano_key_id(60))), "Piano key C4 · Held");
    EXPECT_EQ(named(gui::child_id(semantics, piano_key_id(62))), "Piano key D4 · Idle");
}

}  // namespace
}  // namespace orrin::vale::app
