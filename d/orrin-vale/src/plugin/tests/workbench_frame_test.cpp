// The plug-in's workbench frame drawn headless over a factory sound: element
// ids, the upkeep of selection and gesture, the splits' geometry, the Design
// menu, the inspector pane and the watch entry.
#include "orrin/plugin/panels/frame/workbench.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/testing/build_path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orrin/raster/testing/frames.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::plugin::panels::frame {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;
using synth_host::HostTarget;

// Returns a value, so it cannot use ASSERT, which needs a void function. ADD_FAILURE records the
// reason before value() is asked for the session.
sound_design::EditSession open_session(const synth::Patch& patch) {
    auto session = sound_design::EditSession::from_patch(patch, 64, 1u << 24);
    if (!session) ADD_FAILURE() << session.error().message();
    return std::move(session).value();
}

// Looks for a text shape whose whole text equals the argument. A label that is part of a longer
// text does not count, so a test must name the complete string as it is drawn.
bool painted(const gui::FullOutput& out, std::string_view text) {
    for (const gui::ClippedShape& shape : out.shapes) {
        const auto* shown = std::get_if<gui::TextShape>(&shape.shape.kind);
        if (shown && shown->galley->text == text) return true;
    }
    return false;
}

// A view of the session without history steps or host exposure.
WorkbenchView plain_view(const sound_design::EditSession& session, bool locked = false) {
    return WorkbenchView{.session = session,
                         .edits_locked = locked,
                         .sample_rate = 48000,
                         .can_undo = false,
                         .can_redo = false,
                         .host_exposure = std::nullopt,
                         .observation = nullptr};
}

// Counts the requests of one alternative. Tests use it where other requests may be queued in the
// same frames and the exact list does not matter.
template <class T>
std::size_t count_of(const std::vector<WorkbenchRequest>& requests) {
    std::size_t n = 0;
    for (const WorkbenchRequest& r : requests) n += std::holds_alternative<T>(r) ? 1 : 0;
    return n;
}

// Runs the workbench over a session and keeps the panel state from frame to frame. Tests change
// the public fields between frames; the next frame picks them up. Requests pile up until
// take_requests drains them, while last_requests holds those of the latest frame alone.
class Workbench {
public:
    explicit Workbench(const synth::Patch& patch = synth::presets::warm_poly(), gui::Vec2 screen = {1280.0f, 820.0f})
        : harness_(screen), session_(open_session(patch)) {}

    Harness& harness() noexcept { return harness_; }
    gui::Context& ctx() noexcept { return harness_.ctx(); }
    sound_design::EditSession& session() noexcept { return session_; }
    // Swaps the document and leaves state as it is, so selection and gesture may name modules the
    // new patch lacks. The next frame has to repair that.
    void replace_session(const synth::Patch& patch) { session_ = open_session(patch); }
    WorkbenchState state;
    bool locked = false;
    bool can_undo = true;
    bool can_redo = true;
    std::optional<HostExposureView> exposure;

    // One frame; the elements and requests are those of the pass the GUI kept.
    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        // The GUI may run the body more than once in a frame. Elements are cleared and this list
        // is overwritten in each run, so what remains belongs to the last run, and requests of a
        // discarded pass are not counted twice.
        std::vector<WorkbenchRequest> pass;
        out_ = &harness_.run_frame(std::move(events), [&](gui::Context& c) {
            gui::CentralPanel().show(c, [&](gui::Ui& ui) {
                const WorkbenchView view{.session = session_,
                                         .edits_locked = locked,
                                         .sample_rate = 48000,
                                         .can_undo = can_undo,
                                         .can_redo = can_redo,
                                         .host_exposure = exposure,
                                         .observation = nullptr};
                WorkbenchOutput output;
                draw_workbench(ui, view, state, ui.available_rect().height(), output);
                elements_.clear();
                // The output dies with the pass, so its entries are copied into a list that tests
                // can read after the frame.
                for (const auto& entry : output.elements.entries()) elements_.append(entry);
                pass = std::move(output.requests);
            });
        });
        // Copied before the loop below moves the requests out; the other way round last_ would
        // hold moved-from values.
        last_ = pass;
        for (auto& r : pass) requests_.push_back(std::move(r));
        return *out_;
    }
    const vale::workbench::NamedElementList& elements() const noexcept { return elements_; }
    // Records a failure when the element is missing, so it suits elements a test relies on. To
    // check that something is absent, use elements().find, which just returns null.
    const vale::workbench::ElementRecord* element(std::string_view name) const {
        const auto* found = elements_.find(name);
        if (!found) ADD_FAILURE() << "no element \"" << name << "\"";
        return found;
    }
    // Drains the list. Tests call it right before the step they check, so that requests of earlier
    // frames do not count.
    std::vector<WorkbenchRequest> take_requests() { return std::exchange(requests_, {}); }
    const std::vector<WorkbenchRequest>& last_requests() const noexcept { return last_; }

    // Press and release at the element's centre, then a frame more.
    bool click(std::string_view name) {
        const auto* found = element(name);
        if (!found) return false;
        // The centre is copied out before the first frame, because each frame clears the list the
        // record lives in. The name is likewise read only up to here, so a name taken from
        // elements() may be passed in.
        const gui::Pos2 at = found->interact_rect.center();
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::release(at)});
        // The press and the release fall in separate frames. The extra frame draws the outcome, so
        // that elements() already shows a menu that opened or closed through the click.
        frame();
        return true;
    }
    // Moves the pointer without pressing and draws one more frame, so that a submenu opened by the
    // pointer has its entries registered when this returns.
    bool hover(std::string_view name) {
        const auto* found = element(name);
        if (!found) return false;
        frame({Harness::move(found->interact_rect.center())});
        frame();
        return true;
    }

private:
    Harness harness_;
    sound_design::EditSession session_;
    vale::workbench::NamedElementList elements_;
    std::vector<WorkbenchRequest> requests_;
    std::vector<WorkbenchRequest> last_;
    // Points at the output that run_frame returned for the latest frame. Read what frame() returns
    // before drawing the next one.
    const gui::FullOutput* out_ = nullptr;
};

// For most tests it matters only that the exposure is present, since that brings the choose-sound
// button and the host automation tab.
HostExposureView some_exposure() {
    HostExposureView view;
    view.unused_ids = 10;
    return view;
}

// The first node in document order, which is also the module the selection falls back to when the
// selected one is gone.
std::uint32_t first_node(const sound_design::EditSession& session) {
    return session.current().patch()->document.nodes.front().id.value;
}
// Uses at(), so a patch with a single module throws here instead of reading past the end.
std::uint32_t second_node(const sound_design::EditSession& session) {
    return session.current().patch()->document.nodes.at(1).id.value;
}
// The parameter id is left at its default, because the upkeep tests decide by the node and compare
// the target as a whole.
HostTarget module_parameter(std::uint32_t node) {
    return HostTarget::parameter({synth::NodeId{node}, synth::ParameterId{}});
}

// ---- Elements ----

TEST(WorkbenchFrame, EveryElementOfTheFrameRegistersInEveryFrame) {
    for (const bool exposed : {false, true}) {
        SCOPED_TRACE(exposed ? "with host exposure" : "without host exposure");
        Workbench w;
        if (exposed) w.exposure = some_exposure();
        // Three frames in a row, so that an element registered only on the first frame, or only
        // once the layout has settled, is noticed.
        for (int i = 0; i < 3; ++i) {
            w.frame();
            for (const std::string_view id :
                 {"workbench-menu-design", "workbench-sound-name", "workbench-undo", "workbench-redo",
                  "workbench-output-effects-panel", "workbench-output-effects-resize", "workbench-inspector-panel",
                  "workspace-sidebar-resize", "workbench-inspector-resize", "workspace-monitor-resize",
                  "workbench-inspector", "output-oscilloscope", "graph-canvas"}) {
                EXPECT_NE(w.elements().find(id), nullptr) << id << " in frame " << i;
            }
            // The choose-sound button is the one element here that depends on host exposure; it
            // must be absent, not merely disabled, without it.
            EXPECT_EQ(w.elements().find("workbench-import-sound") != nullptr, exposed);
        }
        // The design bar's elements come first and sit in one row above the workspace.
        const auto entries = w.elements().entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front().name, "workbench-menu-design");
        EXPECT_LT(w.element("workbench-undo")->rect.max.y, w.element("workbench-inspector-panel")->rect.min.y);
    }
}

TEST(WorkbenchFrame, WithoutHostExposureTheSoundNameAlsoTakesTheChooseSoundWidth) {
    Workbench with;
    with.exposure = some_exposure();
    // Each workbench is drawn twice before anything is measured, so the widths do not come from a
    // very first frame.
    with.frame();
    with.frame();
    Workbench without;
    without.frame();
    without.frame();
    // Both sound names are measured on the same screen width, so the difference is exactly the
    // room that the missing button leaves behind.
    const float grown =
        without.element("workbench-sound-name")->rect.width() - with.element("workbench-sound-name")->rect.width();
    const float spacing = with.ctx().style()->spacing.item_spacing.x;
    // The choose-sound button's width (its minimum holds the icon and two
    // spacings) and the spacing before it.
    EXPECT_NEAR(grown, with.element("workbench-import-sound")->rect.width(), 0.01f);
    EXPECT_GT(grown, 2.0f * spacing);
    // The row ends inside the bar.
    EXPECT_LE(with.element("workbench-import-sound")->rect.max.x, 1280.0f);
    EXPECT_LE(without.element("workbench-redo")->rect.max.x, 1280.0f);
    // Ten points of room with a spacing of 8 leave nothing for the name, and a NaN width has no
    // meaning; both give 0 rather than a negative or NaN width that would spread through the row's
    // layout.
    EXPECT_EQ(sound_name_width({.available = 10.0f, .item_spacing = 8.0f}), 0.0f);
    EXPECT_EQ(sound_name_width({.available = std::numeric_limits<float>::quiet_NaN()}), 0.0f);
}

// ---- Selection and gesture upkeep ----

// The patch without node `id` and everything that refers to it.
synth::Patch without_node(synth::Patch patch, std::uint32_t id) {
    std::erase_if(patch.nodes, [&](const synth::NodeSpec& n) { return n.id.value == id; });
    // A cable goes if either of its ends is on the node, and a modulation likewise for its source
    // or target. One left behind would refer to a module that no longer exists.
    std::erase_if(patch.cables,
                  [&](const synth::Cable& c) { return c.from.node.value == id || c.to.node.value == id; });
    std::erase_if(patch.modulations, [&](const synth::ParameterModulation& m) {
        return m.from.node.value == id || m.target.node.value == id;
    });
    for (synth::MacroSpec& macro : patch.macros) {
        // Only the routes to the node are dropped. The macro stays, even if it has no route left,
        // so macro ids keep their meaning.
        std::erase_if(macro.routes, [&](const synth::MacroRoute& r) { return r.target.node.value == id; });
    }
    return patch;
}

TEST(WorkbenchFrame, DeletingTheSelectedModuleMovesTheSelectionAndEndsItsGesture) {
    Workbench w;
    w.frame();
    const std::uint32_t deleted = second_node(w.session());
    // without_node leaves the document's output reference as it is, so the deleted module must not
    // be the output module.
    ASSERT_NE(deleted, w.session().current().patch()->document.output.value);
    w.state.selected_module = deleted;
    w.frame();
    // A selection set by hand stays as long as its module exists, so the change further down comes
    // from the deletion and not from this frame.
    ASSERT_EQ(w.state.selected_module, deleted);
    w.state.active_gesture = module_parameter(deleted);
    // Drained here so that front() below is the first request of the frame that meets the new
    // patch.
    w.take_requests();
    w.replace_session(without_node(synth::presets::warm_poly(), deleted));
    w.frame();
    EXPECT_TRUE(w.state.selection_present);
    EXPECT_EQ(w.state.selected_module, first_node(w.session()));
    EXPECT_FALSE(w.state.active_gesture);
    const auto requests = w.take_requests();
    ASSERT_FALSE(requests.empty());
    // Ending the gesture comes before anything else in the frame, and it still names the deleted
    // module, so the receiver can close exactly what was opened.
    EXPECT_EQ(requests.front(), WorkbenchRequest(requests::EndGesture{module_parameter(deleted)}));
    EXPECT_EQ(count_of<requests::EndGesture>(requests), 1u);
}

// A session's patch always holds a module; the upkeep itself clears the
// selection of a patch without one and keeps the stale id.
TEST(WorkbenchFrame, APatchWithoutModulesClearsTheSelection) {
    WorkbenchState state;
    state.selection_present = true;
    state.selected_module = 7;
    synth::Patch empty;
    // The flag tells whether a module is selected, not the id: after the empty patch the flag is
    // false while the id is still 7. Code that reads the id must check the flag first.
    selection_upkeep(empty, state);
    EXPECT_FALSE(state.selection_present);
    EXPECT_EQ(state.selected_module, 7u);
    // With modules available again, the cleared selection lands on the first node of the patch,
    // and the flag comes back with it.
    selection_upkeep(synth::presets::warm_poly(), state);
    EXPECT_TRUE(state.selection_present);
    EXPECT_EQ(state.selected_module, synth::presets::warm_poly().nodes.front().id.value);
}

// A session never holds a patch without modules, so the frame's upkeep runs
// here over one handed in, in the frame's order: the selection, then the gesture.
TEST(WorkbenchFrame, DeletingTheLastModuleClearsTheSelectionAndEndsItsGestureInThatFrame) {
    const synth::Patch empty;
    const fx::EffectDocument effects;
    const std::uint32_t last = synth::presets::warm_poly().nodes.front().id.value;
    // The two rows differ in who owns the gesture: the parameter belongs to the module that
    // vanished, while a global control belongs to no module and must outlive it.
    const HostTarget rows[] = {module_parameter(last), HostTarget::global(2)};
    for (const HostTarget& gesture : rows) {
        const bool module = gesture.kind() == synth_host::HostTargetKind::Parameter;
        SCOPED_TRACE(module ? "module parameter" : "global control");
        WorkbenchState state;
        state.selection_present = true;
        state.selected_module = last;
        state.active_gesture = gesture;
        WorkbenchOutput out;
        selection_upkeep(empty, state);
        // The result says whether a gesture was ended. It is true for the module parameter, with
        // one request queued, and false for the global control, whose gesture stays as it was.
        EXPECT_EQ(gesture_upkeep(empty, effects, false, true, state, out), module);
        EXPECT_FALSE(state.selection_present);
        if (module) {
            ASSERT_EQ(out.requests.size(), 1u);
            EXPECT_EQ(out.requests.front(), WorkbenchRequest(requests::EndGesture{gesture}));
            EXPECT_FALSE(state.active_gesture.has_value());
        } else {
            EXPECT_TRUE(out.requests.empty());
            EXPECT_EQ(state.active_gesture, gesture);
        }
        // The next frame has nothing more to end.
        EXPECT_FALSE(gesture_upkeep(empty, effects, false, true, state, out));
        // The same output is passed in again, so its requests add up: one stays one, which shows
        // that the second run queued nothing.
        EXPECT_EQ(out.requests.size(), module ? 1u : 0u);
    }
}

TEST(WorkbenchFrame, ASelectionChangeEndsAModuleGestureAndAGlobalDragSurvives) {
    struct Case {
        const char* what;
        HostTarget target;
        bool ends;
    };
    // Exists to read the two node ids for the table; each case below opens a workbench of its own.
    Workbench probe;
    const std::uint32_t first = first_node(probe.session());
    const std::uint32_t second = second_node(probe.session());
    // Two cases use an id, 4000000, that neither the patch nor the effect document holds. They
    // show that a gesture ends when its target does not exist, whatever the selection does.
    const Case cases[] = {
        {"module parameter of the old selection", module_parameter(first), true},
        {"global control", HostTarget::global(0), false},
        {"macro the patch lacks", HostTarget::macro(4000000), true},
        {"effect node the document lacks", HostTarget::output_effect({4000000, synth::EffectParameter::Level}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workbench w;
        w.frame();
        ASSERT_EQ(w.state.selected_module, first);
        w.state.active_gesture = c.target;
        // Set together with the gesture and after a frame drawn with the first module selected, so
        // the next frame sees an open gesture and a moved selection at once.
        w.state.selected_module = second;  // as a canvas click leaves it
        w.take_requests();
        w.frame();
        EXPECT_EQ(!w.state.active_gesture.has_value(), c.ends);
        EXPECT_EQ(count_of<requests::EndGesture>(w.take_requests()), c.ends ? 1u : 0u);
        w.frame();  // a gesture that fits stays open without a second request
        EXPECT_EQ(count_of<requests::EndGesture>(w.take_requests()), 0u);
    }
}

TEST(WorkbenchFrame, LosingTheWindowFocusEndsTheGesture) {
    Workbench w;
    w.frame();
    // A global control is used because its gesture survives ordinary frames, as the next frame
    // confirms. The focus event is then the one thing that can end it.
    w.state.active_gesture = HostTarget::global(3);
    w.frame();
    EXPECT_TRUE(w.state.active_gesture);
    w.take_requests();
    w.frame({gui::event::WindowFocused{false}});
    EXPECT_FALSE(w.state.active_gesture);
    const auto requests = w.take_requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), WorkbenchRequest(requests::EndGesture{HostTarget::global(3)}));
}

TEST(WorkbenchFrame, WhileEditsAreLockedTheBarsButtonsDoNothingAndAGestureEnds) {
    Workbench w;
    w.exposure = some_exposure();
    w.frame();
    w.state.active_gesture = HostTarget::global(1);
    // The lock arrives while a gesture is open, as it may in the middle of a drag. The next frame
    // must end it with a single request.
    w.locked = true;
    w.frame();
    EXPECT_FALSE(w.state.active_gesture);
    EXPECT_EQ(count_of<requests::EndGesture>(w.take_requests()), 1u);
    for (const std::string_view id : {"workbench-undo", "workbench-redo", "workbench-import-sound"}) {
        // Locked buttons still register, so click finds them and returns true. This assertion
        // shows that they were there to be clicked; the counts below show that the clicks had no
        // effect.
        ASSERT_TRUE(w.click(id)) << id;
    }
    const auto locked = w.take_requests();
    EXPECT_EQ(count_of<requests::UndoDesignEdit>(locked), 0u);
    EXPECT_EQ(count_of<requests::RedoDesignEdit>(locked), 0u);
    EXPECT_EQ(count_of<requests::OpenSoundImport>(locked), 0u);
    // Unlocked, each click queues its request once.
    w.locked = false;
    for (const std::string_view id : {"workbench-undo", "workbench-redo", "workbench-import-sound"}) {
        ASSERT_TRUE(w.click(id)) << id;
    }
    const auto unlocked = w.take_requests();
    EXPECT_EQ(count_of<requests::UndoDesignEdit>(unlocked), 1u);
    EXPECT_EQ(count_of<requests::RedoDesignEdit>(unlocked), 1u);
    EXPECT_EQ(count_of<requests::OpenSoundImport>(unlocked), 1u);
    // Without a history step the buttons stay disabled.
    w.can_undo = false;
    w.click("workbench-undo");
    // The workbench is unlocked at this point, so the missing history step alone keeps the button
    // from queueing anything.
    EXPECT_EQ(count_of<requests::UndoDesignEdit>(w.take_requests()), 0u);
}

TEST(WorkbenchFrame, RequestsComeOutInDrawingOrder) {
    Workbench w;
    // With the live-signal window open, each frame adds its own request, which gives this test
    // something to find at the end of the list.
    w.state.live_signals.open = true;
    w.frame();
    const auto* undo = w.element("workbench-undo");
    ASSERT_NE(undo, nullptr);
    const gui::Pos2 at = undo->interact_rect.center();
    // The press gets a frame of its own, so that the undo click completes in the same frame that
    // has to end the gesture.
    w.frame({Harness::move(at), Harness::press(at)});
    // A module gesture on a module that is not the selected one ends first.
    w.state.active_gesture = module_parameter(second_node(w.session()));
    w.take_requests();
    w.frame({Harness::release(at)});
    // Reads the release frame alone. The order shown is upkeep first, then the design bar, then
    // the live signals: a receiver working through the list closes the gesture before it undoes an
    // edit.
    const auto& requests = w.last_requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<requests::EndGesture>(requests[0]));
    EXPECT_TRUE(std::holds_alternative<requests::UndoDesignEdit>(requests[1]));
    EXPECT_TRUE(std::holds_alternative<requests::LiveSignals>(requests.back()));
}

TEST(WorkbenchFrame, TheLiveSignalProbeFollowsTheSelectionWhileThePanelIsOpen) {
    Workbench w;
    w.frame();
    EXPECT_EQ(count_of<requests::LiveSignals>(w.take_requests()), 0u);  // closed and unmarked
    w.state.live_signals.open = true;
    w.frame();
    w.frame();
    // Opening the window may have marked the state as changed. Clearing the mark makes sure that
    // the change reported below comes from the click on the module.
    w.state.live_signals.user_changed = false;
    w.take_requests();
    // A click on a module's box beside the live-signal window retargets the probe.
    const auto* window = w.element("signals-panel");
    ASSERT_NE(window, nullptr);
    // The window stays 6 points below the design bar.
    EXPECT_GE(window->rect.min.y, w.element("workbench-undo")->rect.max.y + 6.0f);
    const vale::workbench::ElementRecord* node = nullptr;
    // Takes a module box that starts to the right of the window, since the window would catch a
    // click on a box beneath it. If several qualify, the last one registered wins.
    for (const auto& entry : w.elements().entries()) {
        if (entry.name.starts_with("graph-node:") && entry.rect.min.x > window->rect.max.x) node = &entry;
    }
    ASSERT_NE(node, nullptr);
    // The prefix "graph-node:" has 11 characters, so the name "graph-node:5" leaves "5", which
    // becomes node id 5.
    const std::uint32_t second = static_cast<std::uint32_t>(std::stoul(node->name.substr(11)));
    ASSERT_NE(second, w.state.selected_module);
    const gui::Pos2 at{node->interact_rect.center().x, node->interact_rect.min.y + 6.0f};
    w.frame({Harness::move(at), Harness::press(at)});
    w.frame({Harness::release(at)});
    EXPECT_EQ(w.state.selected_module, second);
    // Selection and probe move in the same frame. The request at the end of that frame already
    // reports the change, so the probe does not lag a frame behind the inspector.
    EXPECT_EQ(w.state.live_signals.live.module, second);
    const auto& last = w.last_requests();
    ASSERT_FALSE(last.empty());
    const auto* live = std::get_if<requests::LiveSignals>(&last.back());
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->open);
    EXPECT_TRUE(live->changed);
    // Closed again: the frame that began open still reports, then none.
    w.state.live_signals.open = false;
    w.take_requests();
    w.frame();
    w.frame();
    EXPECT_EQ(count_of<requests::LiveSignals>(w.take_requests()), 0u);
}

TEST(WorkbenchFrame, TheFrameCounterAdvancesOnlyInAPassThatAskedToBeDiscarded) {
    Harness harness;
    sound_design::EditSession session = open_session(synth::presets::warm_poly());
    WorkbenchState state;
    bool discard = false;
    const auto run = [&] {
        harness.run_frame([&](gui::Context& ctx) {
            // Asks for a discard in the first pass alone. Without the check on pass_index the
            // second pass would ask again, and the frame would not settle after two.
            if (discard && ctx.pass_index() == 0) ctx.request_discard("measure first");
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                WorkbenchOutput output;
                draw_workbench(ui, plain_view(session), state, ui.available_rect().height(), output);
            });
        });
    };
    run();
    run();
    // Whatever the first frames added is taken as the baseline, so the checks below hold for
    // differences and not for a fixed count.
    const std::uint64_t settled = state.frame_counter;
    discard = true;
    run();
    // The discarded frame draws the workbench twice, yet the counter goes up by 1: the pass that
    // asked for the discard counts, the kept one does not.
    EXPECT_EQ(state.frame_counter, settled + 1);
    discard = false;
    run();
    EXPECT_EQ(state.frame_counter, settled + 1);
}

// ---- Geometry ----

TEST(WorkbenchFrame, TheEffectsStripHeightFromMemory) {
    struct Case {
        float stored;
        float strip;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Not-a-number, both infinities and a negative height fall back to 90. A finite positive
    // height is used as stored, 150 staying 150, but one below the minimum is raised, so 10
    // becomes 72.
    for (const Case c : {Case{nan, 90.0f}, Case{inf, 90.0f}, Case{-inf, 90.0f}, Case{-4.0f, 90.0f},
                         Case{150.0f, 150.0f}, Case{10.0f, 72.0f}}) {
        SCOPED_TRACE(c.stored);
        Workbench w;
        // Stored before the first frame, as a height kept from an earlier session would be, so the
        // very first layout has to cope with it.
        vale::workbench::memory_f32_set(w.ctx(), effects_height_memory(), c.stored);
        w.frame();
        w.frame();
        const auto* strip = w.element("workbench-output-effects-panel");
        ASSERT_NE(strip, nullptr);
        EXPECT_NEAR(strip->rect.height(), c.strip, 1.0f);
        // What is written back is what was drawn.
        const std::optional<float> kept = vale::workbench::memory_f32_get(w.ctx(), effects_height_memory());
        // The bad value must be replaced in memory as well. Otherwise a NaN would stay there and
        // be met again in later frames.
        ASSERT_TRUE(kept);
        EXPECT_TRUE(std::isfinite(*kept));
        EXPECT_NEAR(*kept, c.strip, 1.0f);
    }
}

TEST(WorkbenchFrame, AShortCircuitSharesItsHeightSeventyTwoToOneEighty) {
    Workbench w(synth::presets::warm_poly(), {1280.0f, 330.0f});
    w.frame();
    w.frame();
    const auto* strip = w.element("workbench-output-effects-panel");
    const auto* graph = w.element("workbench-circuit-body");
    ASSERT_TRUE(strip && graph);
    // Below 252 points, which is 72 plus 180, the strip and the graph cannot both have their
    // minimum. They shrink in the same proportion instead: 210 points would split into 60 and 150.
    ASSERT_LT(strip->rect.height() + graph->rect.height(), 252.0f);
    EXPECT_NEAR(strip->rect.height() / graph->rect.height(), 72.0f / 180.0f, 0.02f);
}

TEST(WorkbenchFrame, AtOneAndAHalfPixelsPerPointEveryPaneIsOnWholePixels) {
    Workbench w;
    w.harness().set_pixels_per_point(1.5f);
    w.frame();
    w.frame();
    for (const std::string_view id :
         {"workspace-circuit-pane", "workbench-circuit-body", "workbench-output-effects-panel",
          "workspace-monitor-pane", "workbench-inspector-panel"}) {
        const auto* pane = w.element(id);
        ASSERT_NE(pane, nullptr);
        for (const float v : {pane->rect.min.x, pane->rect.min.y, pane->rect.max.x, pane->rect.max.y}) {
            // At 1.5 pixels per point a bound lies on a whole pixel when 1.5 times its value is a
            // whole number, so 10 points (pixel 15) passes and 10.5 points (pixel 15.75) does not.
            EXPECT_NEAR(v * 1.5f, std::round(v * 1.5f), 1e-3f) << id << " bound " << v;
        }
    }
    // Each bound is rounded in pixels and turned back into points. 0.4 is pixel 0.6, which rounds
    // to 1 and gives 2/3; 0.2 is 0.3 and gives 0; 10.1 is 15.15 and 9.9 is 14.85, and both round
    // to 15, which is 10 points.
    EXPECT_EQ(snap_to_pixels({{0.4f, 0.2f}, {10.1f, 9.9f}}, 1.5f), (gui::Rect{{2.0f / 3.0f, 0.0f}, {10.0f, 10.0f}}));
}

// The host draws the editor frame after frame; once settled over the largest
// factory sound, a frame allocates nothing.
TEST(WorkbenchFrame, ASettledFrameOfTheLargestFactorySoundAllocatesNothing) {
    synth::Patch largest;
    for (const synth::presets::FactoryPatch& entry : synth::presets::factory_patches()) {
        synth::Patch patch = entry.build();
        // Size means the number of modules. The strict comparison keeps the first of several
        // equally large sounds.
        if (patch.nodes.size() > largest.nodes.size()) largest = std::move(patch);
    }
    const sound_design::EditSession session = open_session(largest);
    Harness h({1280.0f, 820.0f});
    vale::ui::setup_gui(h.ctx());
    WorkbenchState state;
    // Kept across frames so that its lists can reuse their storage. The Workbench class is not
    // used here, because it copies elements and requests in each frame and those copies would be
    // counted.
    WorkbenchOutput output;
    const auto ui = [&](gui::Context& c) {
        gui::CentralPanel().show(c, [&](gui::Ui& u) {
            WorkbenchView view = plain_view(session);
            view.can_undo = true;
            draw_workbench(u, view, state, u.available_rect().height(), output);
        });
    };
    // Four frames of warm-up let caches, buffers and layout memory grow to their size before
    // anything is counted.
    for (int i = 0; i < 4; ++i) h.run_frame(ui);
    // Makes sure that the workbench was really drawn; a frame that drew nothing would pass the
    // allocation check without proving anything.
    ASSERT_NE(output.elements.find("workbench-circuit-body"), nullptr);
    const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
    for (int i = 0; i < 3; ++i) h.run_frame(ui);
    // The counter belongs to this thread and runs on, so the difference is what the three frames
    // allocated between them.
    EXPECT_EQ(orrin::testing::thread_heap_counts().allocations - before, 0u);
}

// ---- The Design menu ----

TEST(DesignMenu, EveryEntryRegistersWhileOpenAndLockingDisablesOnlyTheSignalPath) {
    Workbench w;
    w.locked = true;
    w.frame();
    ASSERT_TRUE(w.click("workbench-menu-design"));
    // The pointer rests and nothing is clicked in these frames, so the menu has to stay open by
    // itself with its entries registered, locked or not.
    for (int i = 0; i < 3; ++i) {
        w.frame();
        for (const std::string_view id : {"signal-path", "workbench-signals-open", "workbench-language-menu"}) {
            EXPECT_NE(w.elements().find(id), nullptr) << id;
        }
    }
    // The locked signal-path row opens nothing and queues nothing.
    w.hover("signal-path");
    w.click("signal-path");
    EXPECT_EQ(count_of<requests::DesignEdit>(w.take_requests()), 0u);
    // The live-signals entry still opens the window and closes the menu.
    w.frame();
    // The click on the locked row may have left the menu open or closed. It is opened again only
    // if needed, since clicking the button of an open menu would close it.
    if (!w.elements().find("workbench-signals-open")) w.click("workbench-menu-design");
    ASSERT_TRUE(w.click("workbench-signals-open"));
    EXPECT_TRUE(w.state.live_signals.open);
    // The entry exists only while the menu is open, so its absence shows that the pick closed the
    // menu.
    EXPECT_EQ(w.elements().find("workbench-signals-open"), nullptr);
    EXPECT_GE(count_of<requests::LiveSignals>(w.take_requests()), 1u);
}

TEST(DesignMenu, ASignalPathPickQueuesOneDesignEditUnderItsLabel) {
    Workbench w;
    w.frame();
    ASSERT_TRUE(w.click("workbench-menu-design"));
    ASSERT_TRUE(w.hover("signal-path"));
    const vale::workbench::ElementRecord* pick = nullptr;
    for (const auto& entry : w.elements().entries()) {
        // The colon at the end matters: it matches the choices in the submenu but not the row
        // "signal-path" that opens it.
        if (entry.name.starts_with("signal-path:")) pick = &entry;
    }
    ASSERT_NE(pick, nullptr);
    // Drained after the menu was opened and hovered, so that the single DesignEdit below can only
    // come from the pick.
    w.take_requests();
    ASSERT_TRUE(w.click(pick->name));
    const auto requests = w.take_requests();
    ASSERT_EQ(count_of<requests::DesignEdit>(requests), 1u);
    for (const auto& r : requests) {
        if (const auto* edit = std::get_if<requests::DesignEdit>(&r)) {
            EXPECT_EQ(edit->label, "Signal path");
        }
    }
    EXPECT_EQ(w.elements().find("signal-path"), nullptr);  // the menu closed
}

TEST(DesignMenu, TheLanguageSubmenuTurnsTheBarChineseAndThePickedLanguageChangesNothing) {
    Workbench w;
    w.locked = true;  // the language menu works while edits are locked
    w.frame();
    // The language comes from the GUI context, and English is what it gives as long as nobody has
    // picked one.
    EXPECT_EQ(offered_language(w.ctx()), ulvar::kit::Language::English);  // nothing stored
    ASSERT_TRUE(w.click("workbench-menu-design"));
    ASSERT_TRUE(w.hover("workbench-language-menu"));
    ASSERT_NE(w.elements().find("workbench-language:en"), nullptr);
    ASSERT_NE(w.elements().find("workbench-language:zh-CN"), nullptr);
    // Inside the Design menu the language menu opens sideways.
    EXPECT_GE(w.element("workbench-language:en")->rect.min.x, w.element("workbench-language-menu")->rect.max.x - 1.0f);
    ASSERT_TRUE(w.click("workbench-language:zh-CN"));
    EXPECT_EQ(offered_language(w.ctx()), ulvar::kit::Language::ChineseSimplified);
    const gui::FullOutput& chinese = w.frame();
    EXPECT_TRUE(painted(chinese, "设计"));
    EXPECT_TRUE(painted(chinese, "撤销"));
    EXPECT_TRUE(painted(chinese, "重做"));
    // The English label must be gone as well, which rules out a bar that draws both languages or
    // mixes them.
    EXPECT_FALSE(painted(chinese, "Undo"));
    EXPECT_EQ(w.elements().find("workbench-language:zh-CN"), nullptr);  // the menu closed

    // Picking the selected language again stores it and asks for no repaint.
    ASSERT_TRUE(w.click("workbench-menu-design"));
    ASSERT_TRUE(w.hover("workbench-language-menu"));
    const auto* entry = w.element("workbench-language:zh-CN");
    ASSERT_NE(entry, nullptr);
    const gui::Pos2 at = entry->interact_rect.center();
    // Done by hand instead of with click(), because click() draws one more frame after the
    // release, and the output of the release frame itself is checked here.
    w.frame({Harness::move(at), Harness::press(at)});
    const gui::FullOutput& picked = w.frame({Harness::release(at)});
    // A delay of 0 would ask for another frame at once. No delay or a later one is fine, since
    // picking the language already in use changes nothing on screen.
    EXPECT_FALSE(picked.repaint_delay.has_value() && *picked.repaint_delay == 0.0);
    EXPECT_EQ(offered_language(w.ctx()), ulvar::kit::Language::ChineseSimplified);
    EXPECT_TRUE(painted(w.frame(), "撤销"));
}

// ---- The inspector pane ----

TEST(InspectorPane, TheModulePagesShowWithoutHostExposureAndTheTabAppliesWhenItReturns) {
    Workbench w;
    // The stored tab asks for host automation while there is no exposure to show. The pane must
    // show the module pages and leave the stored choice alone.
    w.state.host_automation.tab = InspectorTab::HostAutomation;
    w.frame();
    w.frame();
    EXPECT_EQ(w.elements().find("host-automation-panel"), nullptr);
    EXPECT_EQ(w.elements().find("workbench-inspector-tab:host-automation"), nullptr);
    EXPECT_NE(w.elements().find("workbench-inspector"), nullptr);
    EXPECT_EQ(w.state.host_automation.tab, InspectorTab::HostAutomation);
    EXPECT_FALSE(w.state.host_automation.initialised);

    // No click is needed: once the exposure is there, the stored tab takes effect in the next
    // frame. The element "workbench-inspector" stays registered on both kinds of page.
    w.exposure = some_exposure();
    w.frame();
    EXPECT_NE(w.elements().find("host-automation-panel"), nullptr);
    EXPECT_NE(w.elements().find("workbench-inspector"), nullptr);
    EXPECT_TRUE(w.state.host_automation.initialised);
    // The parameters tab brings the module pages back.
    ASSERT_TRUE(w.click("workbench-inspector-tab:parameters"));
    EXPECT_EQ(w.state.host_automation.tab, InspectorTab::Parameters);
    EXPECT_EQ(w.elements().find("host-automation-panel"), nullptr);
    EXPECT_NE(w.elements().find("workbench-inspector"), nullptr);
}

TEST(InspectorPane, WithEditsLockedThePanelDrawsFromAResetState) {
    Workbench w;
    w.exposure = some_exposure();
    w.state.host_automation.tab = InspectorTab::HostAutomation;
    w.frame();
    ASSERT_TRUE(w.state.host_automation.initialised);
    // A pending choice the document does not hold survives an unlocked frame
    // and is dropped by the reset of a locked one.
    w.state.host_automation.pending.insert(HostTarget::macro(1));
    w.frame();
    EXPECT_EQ(w.state.host_automation.pending.size(), 1u);
    w.locked = true;
    w.frame();
    EXPECT_TRUE(w.state.host_automation.pending.empty());
    EXPECT_FALSE(w.state.host_automation.host_changed);
    // The reset covers the panel's working state but not the tab, so a lock does not throw the
    // user back to the parameters page.
    EXPECT_EQ(w.state.host_automation.tab, InspectorTab::HostAutomation);
    EXPECT_NE(w.elements().find("host-automation-panel"), nullptr);
    const auto* content = w.element("workbench-inspector");
    const auto* pane = w.element("workbench-inspector-panel");
    ASSERT_TRUE(content && pane);
    // The hit rectangle lies inside the pane.
    EXPECT_GE(content->interact_rect.min.y, pane->rect.min.y - 0.01f);
    // The scrolled content may be taller than the pane, but the part that takes clicks must not
    // reach over its neighbours. The 0.01 allows for rounding.
    EXPECT_LE(content->interact_rect.max.y, pane->rect.max.y + 0.01f);
}

// ---- The watch entry ----

class WatchEntry : public ::testing::Test {
protected:
    Harness harness{{400.0f, 300.0f}};
    vale::views::LiveSignalsState signals;
    vale::workbench::NamedElementList elements;

    // Draws nothing but the watch entry of one parameter, and clears the elements first, so the
    // list describes the module and parameter given to the latest call.
    const gui::FullOutput& frame(std::vector<gui::Event> events, std::uint32_t module, synth::ParameterId parameter) {
        return harness.run_frame(std::move(events), [&](gui::Context& ctx) {
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                elements.clear();
                const ulvar::kit::Catalog catalog = vale::workbench::app_catalog(ctx);
                watch_menu_entry(ui, signals, module, parameter, catalog, elements);
            });
        });
    }
    // Module and parameter text both go into the id, for example "workbench-watch:5:" followed by
    // the text of the parameter, so entries of two modules with the same parameter stay apart.
    std::string id_of(std::uint32_t module, synth::ParameterId parameter) {
        return "workbench-watch:" + std::to_string(module) + ":" + std::string(parameter.text().view());
    }
    void click(std::uint32_t module, synth::ParameterId parameter) {
        // Draws the entry for this parameter first, because the list may still hold the entry of
        // another one. The function returns void so that ASSERT can be used in it.
        frame({}, module, parameter);
        const auto* found = elements.find(id_of(module, parameter));
        ASSERT_NE(found, nullptr);
        const gui::Pos2 at = found->interact_rect.center();
        frame({Harness::move(at), Harness::press(at)}, module, parameter);
        frame({Harness::release(at)}, module, parameter);
    }
};

TEST_F(WatchEntry, TheLabelFollowsTheListAndANinthIsRefusedWithThePanelsText) {
    const synth::ParameterId cutoff = synth::ParameterId(synth::ParameterCode::Cutoff);
    EXPECT_TRUE(painted(frame({}, 5, cutoff), "Watch live signal"));
    ASSERT_NE(elements.find(id_of(5, cutoff)), nullptr);
    click(5, cutoff);
    EXPECT_TRUE(vale::views::is_watched(signals, 5, cutoff));
    EXPECT_TRUE(painted(frame({}, 5, cutoff), "Unwatch live signal"));
    // Eight watched in all, then a ninth.
    for (std::uint32_t module = 10; module < 17; ++module) click(module, cutoff);
    // Module 5 from above plus modules 10 to 16 make eight, which is the limit.
    ASSERT_EQ(signals.live.watched.size(), 8u);
    click(30, cutoff);
    EXPECT_EQ(signals.live.watched.size(), 8u);
    EXPECT_FALSE(vale::views::is_watched(signals, 30, cutoff));
    // The refusal is not silent: the list stays at eight and the reason is put into the notice
    // that the live-signal state carries.
    EXPECT_EQ(signals.notice, "Eight parameters are watched. Remove one before adding another.");
    // Unwatching one of the eight always works.
    click(5, cutoff);
    EXPECT_FALSE(vale::views::is_watched(signals, 5, cutoff));
    EXPECT_EQ(signals.live.watched.size(), 7u);
}

// The inspector's rows: a slider drag opens a module-parameter gesture that
// ends with the release; the row's "…" opens the watch entry.
const vale::workbench::ElementRecord* first_with_prefix(const vale::workbench::NamedElementList& list,
                                                        std::string_view prefix) {
    // Returns the first match in the order of registration, or null. The record belongs to the
    // list and is gone after the next frame, so copy what is needed before drawing again.
    for (const auto& entry : list.entries()) {
        if (entry.name.starts_with(prefix)) return &entry;
    }
    return nullptr;
}

TEST(InspectorPane, ASliderDragOpensAModuleGestureThatEndsWithTheRelease) {
    Workbench w;
    w.frame();
    w.frame();
    const auto* slider = first_with_prefix(w.elements(), "slider:");
    ASSERT_NE(slider, nullptr);
    // The press lands 4 points inside the left edge and the pointer then travels to the middle and
    // 10 points further, one frame for each step, so the slider sees a real drag and not a jump.
    const gui::Pos2 from{slider->interact_rect.min.x + 4.0f, slider->interact_rect.center().y};
    const gui::Pos2 to{slider->interact_rect.center().x, from.y};
    w.frame({Harness::move(from), Harness::press(from)});
    w.frame({Harness::move(to)});
    w.frame({Harness::move({to.x + 10.0f, to.y})});
    ASSERT_TRUE(w.state.active_gesture);
    EXPECT_EQ(w.state.active_gesture->kind(), synth_host::HostTargetKind::Parameter);
    // The gesture must belong to the selected module, because the upkeep would otherwise end it in
    // the next frame while the button is still down.
    EXPECT_EQ(w.state.active_gesture->parameter_key().node.value, w.state.selected_module);
    // Copied before the release clears the optional, to compare it with the target of the end
    // request.
    const HostTarget open = *w.state.active_gesture;
    EXPECT_GE(count_of<requests::ParameterEdit>(w.take_requests()), 1u);
    w.frame({Harness::release({to.x + 10.0f, to.y})});
    w.frame();
    EXPECT_FALSE(w.state.active_gesture);
    const auto requests = w.take_requests();
    // Exactly one end for the one gesture. The extra frame after the release would reveal a second
    // request from the upkeep.
    ASSERT_EQ(count_of<requests::EndGesture>(requests), 1u);
    for (const auto& r : requests) {
        if (const auto* end = std::get_if<requests::EndGesture>(&r)) {
            EXPECT_EQ(end->target, open);
        }
    }
}

TEST(InspectorPane, TheRowsActionsButtonOpensTheWatchEntry) {
    Workbench w;
    w.frame();
    w.frame();
    const auto* actions = first_with_prefix(w.elements(), "parameter-actions:");
    ASSERT_NE(actions, nullptr);
    // The part after the prefix is the same in both ids, so the watch entry of this very row can
    // be found. The string is built before the click, whose frames replace the record.
    const std::string watch = "workbench-watch:" + actions->name.substr(std::string_view("parameter-actions:").size());
    ASSERT_TRUE(w.click(actions->name));
    ASSERT_NE(w.elements().find(watch), nullptr);
    ASSERT_TRUE(w.click(watch));
    EXPECT_EQ(w.state.live_signals.live.watched.size(), 1u);
    // Watching a parameter from the inspector also opens the live-signal window, so the user sees
    // the signal without a second step.
    EXPECT_TRUE(w.state.live_signals.open);
    EXPECT_EQ(w.elements().find(watch), nullptr);  // the menu closed
    // Esc closes a menu opened again without a pick.
    actions = w.element(actions->name);
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(w.click(actions->name));
    ASSERT_NE(w.elements().find(watch), nullptr);
    w.frame({Harness::key(gui::Key::Escape)});
    w.frame();
    EXPECT_EQ(w.elements().find(watch), nullptr);
    // The entry would have toggled the parameter off if Esc had counted as a pick, so an unchanged
    // list shows that the menu was merely closed.
    EXPECT_EQ(w.state.live_signals.live.watched.size(), 1u);
}

// ---- Pixels ----

// The design bar in English and Chinese, with and without the choose-sound
// button, as the CPU renderer draws it (the workspace gets no height).
TEST(WorkbenchGolden, TheDesignBarInBothLanguagesWithAndWithoutChooseSound) {
    constexpr gui::Vec2 kScreen{760.0f, 44.0f};
    gui::testing::Drawing drawing{"workbench_design_bar",
                                  orrin::testing::build_path(ORRIN_PLUGIN_GOLDENS),
                                  1.0f,
                                  gui::text_library_versions(),
                                  {}};
    for (const auto language : {ulvar::kit::Language::English, ulvar::kit::Language::ChineseSimplified}) {
        for (const bool exposed : {false, true}) {
            // A new workbench for each cell, so that no layout memory or language carries over
            // from the cell before.
            Workbench w(synth::presets::warm_poly(), kScreen);
            vale::ui::setup_gui(w.ctx());
            vale::ui::set_interface_language(w.ctx(), language);
            if (exposed) w.exposure = some_exposure();
            // Undo stays enabled and redo is disabled, so both looks of a history button are part
            // of the drawing.
            w.can_redo = false;
            gui::TexturesDelta textures;
            const gui::FullOutput* out = nullptr;
            for (int i = 0; i < 3; ++i) {
                out = &w.frame();
                // Texture updates arrive in steps, and glyphs sent in an early frame are not sent
                // again. The last frame's shapes need the updates of all three frames, or their
                // text would be drawn from an incomplete texture.
                for (const auto& set : out->textures_delta.set) textures.set.push_back(set);
            }
            // The loops give four cells in a fixed order: English without and with the
            // choose-sound button, then Chinese without and with it. Changing the loops changes
            // the layout of the stored picture.
            drawing.cells.push_back(gui::testing::frame_cell(kScreen, 1.0f, out->shapes, std::move(textures)));
        }
    }
    EXPECT_EQ(raster::testing::check_raster(drawing), "");
}

}  // namespace
}  // namespace orrin::plugin::panels::frame
