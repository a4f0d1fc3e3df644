// The envelope and sequencer editors of the editor's inspector, over the real
// coordinator, processor and controller: a drag or a typed value is one edit
// the processor takes, and the page's Undo takes it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "hosted_pair.hpp"
#include "orrin/plugin/view/coordinator/port.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"

namespace orrin::plugin::coordinator {
namespace {

namespace gui = ulvar::gui;
namespace sd = sound_design;
using gui::testing::Harness;

// The fixture adds its two modules under these ids, and the element names and parameter lookups in
// the cases are built from them.
constexpr std::uint32_t kFunction = 60;
constexpr std::uint32_t kSteps = 61;

// The preset's module under another id, so both join the host's sound.
synth::NodeSpec renumbered(const synth::Patch& patch, std::uint32_t from, std::uint32_t to) {
    // Each node is copied, so the id can be changed without touching the preset, which the callers
    // pass as a temporary.
    for (synth::NodeSpec node : patch.nodes) {
        if (node.id.value != from) continue;
        node.id = synth::NodeId{to};
        return node;
    }
    // Reports the failure without stopping, as the function has to return a node; the caller then
    // goes on with an empty one.
    ADD_FAILURE() << "no module " << from;
    return {};
}

// Drives one editor page from input events to the processor's state. frame() feeds events to the
// page, until() alternates processor blocks and coordinator ticks so that edits get answered, and
// node() and value() read the outcome from the processor. An edit is therefore complete only after
// settled(); reading sooner may still give the old value.
struct EditorPage {
    EditorPage() : port(std::make_shared<CoordinatorPort>(controller, 1)) {
        pair.connect();
        ulvar::kit::install_fonts(harness.ctx());
        pair.processor.start(256);
        // The edits below need a session, so the page waits for one first. A constructor cannot
        // use the fatal ASSERT macros, so a failure here is recorded and construction goes on.
        EXPECT_TRUE(until([](ViewCoordinator& c) { return c.session && !c.busy(); }));
        const synth::NodeSpec function =
            renumbered(synth::presets::function_motion(synth::FunctionMode::OneShot), 5, kFunction);
        const synth::NodeSpec steps = renumbered(synth::presets::slew_sequence(synth::SlewMode::Linear), 7, kSteps);
        // Both modules travel in one command, so they arrive together as a single history step.
        EXPECT_TRUE(port->apply(HistoryCommand{command::SoundEdits{
            "Modules", {sd::SoundEdit{sd::edits::AddNode{function}}, sd::SoundEdit{sd::edits::AddNode{steps}}}}}));
        EXPECT_TRUE(until([](ViewCoordinator& c) { return c.session && !c.busy() && !c.pending && !c.uncertain; }));
        settle();
    }
    void frame(std::vector<gui::Event> events = {}) {
        harness.run_frame(std::move(events), [&](gui::Context& ctx) { port->ui(ctx); });
    }
    // Clicks and drags aim at rectangles recorded by an earlier frame, so a few empty frames let
    // the layout come to rest before the next lookup.
    void settle() {
        for (int i = 0; i < 3; ++i) frame();
    }
    // Checks the predicate, then runs one processor block and one tick, for at most 60 rounds. A
    // missing coordinator counts as not met. The predicate is not asked again after the last tick,
    // so a state reached only then still returns false.
    bool until(const std::function<bool(ViewCoordinator&)>& done) {
        for (int i = 0; i < 60; ++i) {
            bool met = false;
            owner->inspect([&](std::optional<ViewCoordinator>& c) { met = c && done(*c); });
            if (met) return true;
            // The host renders between the editor's ticks, taking what was handed over.
            (void)pair.processor.run(block);
            const auto ticked = port->tick();
            EXPECT_TRUE(ticked) << (ticked ? std::string() : ticked.error());
            port->frame_done();
        }
        return false;
    }
    // Every edit answered: nothing pending or in flight.
    bool settled() {
        const bool done =
            until([](ViewCoordinator& c) { return !c.busy() && !c.pending && !c.uncertain && !c.in_flight; });
        // Redraws even after a failed wait, so that element lookups match the coordinator's
        // present state.
        settle();
        return done;
    }
    // Gives 0 while there is no session, so compare revisions only once one exists.
    std::uint64_t revision() {
        std::uint64_t r = 0;
        owner->inspect(
            [&](std::optional<ViewCoordinator>& c) { r = c && c->session ? c->session->edits().revision() : 0; });
        return r;
    }
    // Searches the processor's own patch and not the editor's session, so a changed value shows
    // that the edit got through. value() looks the node up on every call, so no pointer is held
    // across an edit.
    const synth::NodeSpec* node(std::uint32_t id) {
        for (const synth::NodeSpec& n : pair.processor.owner().state().patch.nodes) {
            if (n.id.value == id) return &n;
        }
        return nullptr;
    }
    float value(std::uint32_t id, synth::ParameterId parameter) {
        const synth::NodeSpec* n = node(id);
        const auto stored = n ? n->parameters.get(parameter) : std::nullopt;
        // Stands for a missing module or a parameter with no stored value. If a parameter was
        // unset before an edit and undo unsets it again, both readings give this number and
        // compare equal.
        return stored ? static_cast<float>(stored->widened()) : -12345.0f;
    }
    const vale::workbench::ElementRecord* element(std::string_view name) { return port->page_elements().find(name); }
    bool click(std::string_view name) {
        const auto* e = element(name);
        if (e == nullptr) return false;
        // The position is copied before the frames below, which may renew the element records.
        const gui::Pos2 at = e->interact_rect.center();
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::release(at)});
        settle();
        return true;
    }
    bool drag(std::string_view name, gui::Vec2 by) {
        const auto* e = element(name);
        if (e == nullptr) return false;
        const gui::Pos2 at = e->interact_rect.center();
        frame({Harness::move(at), Harness::press(at)});
        // Moves in quarters of the way, so the page sees a drag in progress and not a jump. For
        // {30, -20} the offsets are {7.5, -5}, {15, -10}, {22.5, -15} and {30, -20}.
        for (const float t : {0.25f, 0.5f, 0.75f, 1.0f}) frame({Harness::move({at.x + t * by.x, at.y + t * by.y})});
        frame({Harness::release(at + by)});
        settle();
        return true;
    }
    // Wheels the inspector until the element shows in it, as a user scrolls.
    bool scroll_to(std::string_view name) {
        // Each round looks both elements up afresh, because the wheel moves them. An element
        // larger than the visible area never fits, and the function gives up with false after 20
        // rounds.
        for (int i = 0; i < 20; ++i) {
            const auto* e = element(name);
            const auto* pane = element("workbench-inspector");
            if (e == nullptr || pane == nullptr) return false;
            // The pane is cut to the window, since parts outside it cannot be seen or pointed at.
            // The size must match the one given to the harness.
            const gui::Rect shown = gui::rect_intersect(pane->interact_rect, {{0.0f, 0.0f}, {1280.0f, 820.0f}});
            if (shown.contains(e->rect.min) && shown.contains(e->rect.max)) return true;
            // Near the inspector's lower edge, over the innermost area that holds what is below.
            const float distance = shown.center().y - e->rect.center().y;
            // An element below the centre gives a negative distance, which scrolls down. One 400
            // points below gives -400, clamped to -60, so a single step cannot throw it far past
            // the view.
            frame({Harness::move({shown.center().x, shown.max.y - 4.0f}),
                   gui::event::Wheel{{0.0f, std::clamp(distance, -60.0f, 60.0f)}, gui::MouseWheelUnit::Point, {}}});
            settle();
        }
        return false;
    }
    bool type(std::string_view name, std::string_view text) {
        if (!click(name)) return false;
        gui::event::KeyEvent select{gui::Key::A, true, false, gui::Modifiers::ctrl_key()};
        gui::event::KeyEvent enter{gui::Key::Enter, true, false, {}};
        // The click has put the focus in the field. Ctrl+A comes ahead of the text in the same
        // frame, so the new text replaces the old one and is not added to it; Enter commits it in
        // the next frame.
        frame({select, Harness::text(std::string(text))});
        frame({enter});
        settle();
        return true;
    }

    // The order of these members matters, as they are initialised from top to bottom: the
    // controller is taken from the pair, and both the port and the owner need the controller.
    editor_fixture::HostedPair pair;
    processor_testing::Output block{256};
    std::shared_ptr<controller::ControllerShared> controller =
        controller::controller_shared(reinterpret_cast<vst::IEditController*>(pair.edit));
    std::shared_ptr<CoordinatorPort> port;
    std::shared_ptr<EditorOwner> owner = editor_owner(*controller);
    Harness harness{{1280.0f, 820.0f}};
};

std::string named(std::string_view pattern, std::uint32_t module) {
    std::string out(pattern);
    // Replaces the first "{}" only, so "sequencer:bar:{}:0:1" with 61 becomes
    // "sequencer:bar:61:0:1". The pattern must contain one, since replace throws when the position
    // is past the end.
    out.replace(out.find("{}"), 2, std::to_string(module));
    return out;
}

TEST(HostedEditorsPageConcurrent, EachEnvelopeAndSequencerEditIsOneProcessorEditAndUndoRestoresIt) {
    struct Case {
        std::string_view name;
        std::uint32_t module;
        synth::ParameterId parameter;
        std::function<bool(EditorPage&)> edit;
        std::function<bool(float before, float after)> changed;
    };
    using synth::ParameterCode;
    const Case cases[] = {
        {"envelope point drag",
         kFunction,
         {ParameterCode::SegmentTime, 0},
         [](EditorPage& p) {
             // Scrolling comes first, because a press at a point outside the visible pane would
             // miss the handle. The same holds for the other three cases.
             return p.scroll_to(named("mseg:{}:point", kFunction)) &&
                    p.drag(named("mseg:{}:point", kFunction), {30.0f, -20.0f});
         },
         [](float before, float after) { return after > before; }},
        {"envelope typed duration",
         kFunction,
         {ParameterCode::SegmentTime, 0},
         [](EditorPage& p) {
             return p.scroll_to(named("mseg:{}:exact-time", kFunction)) &&
                    p.type(named("mseg:{}:exact-time", kFunction), "250");
         },
         [](float, float after) { return after == 250.0f; }},
        {"sequencer bar drag",
         kSteps,
         {ParameterCode::Step02},
         [](EditorPage& p) {
             // Screen y grows downwards, so -15 drags the bar up and raises its value. The last
             // number in the name counts from zero, so 1 goes with Step02.
             return p.scroll_to(named("sequencer:bar:{}:0:1", kSteps)) &&
                    p.drag(named("sequencer:bar:{}:0:1", kSteps), {0.0f, -15.0f});
         },
         [](float before, float after) { return after > before; }},
        {"sequencer typed duty",
         kSteps,
         {ParameterCode::Duty},
         [](EditorPage& p) {
             return p.scroll_to(named("sequencer:run:{}:duty", kSteps)) &&
                    p.type(named("sequencer:run:{}:duty", kSteps), "0.25");
         },
         [](float, float after) { return after == 0.25f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // A new page for each case keeps the history and scroll position of one edit out of the
        // next.
        EditorPage p;
        // The constructor could only note a failed setup, so the case stops here if its module
        // never reached the processor.
        ASSERT_NE(p.node(c.module), nullptr);
        ASSERT_TRUE(p.click(named("graph-node:{}", c.module)));
        // Both readings are taken after the module is selected, so only the edit itself can
        // account for a difference.
        const std::uint64_t revision = p.revision();
        const float before = p.value(c.module, c.parameter);
        ASSERT_TRUE(c.edit(p));
        ASSERT_TRUE(p.settled());
        // The revision rises by exactly one, even for a drag made of four moves: the whole gesture
        // counts as one edit.
        EXPECT_EQ(p.revision(), revision + 1);
        EXPECT_TRUE(c.changed(before, p.value(c.module, c.parameter)))
            << before << " -> " << p.value(c.module, c.parameter);
        ASSERT_TRUE(p.click("workbench-undo"));
        ASSERT_TRUE(p.settled());
        // The float comparison is exact, as undo has to bring back the stored value itself and not
        // one close to it.
        EXPECT_EQ(p.value(c.module, c.parameter), before);
    }
}

}  // namespace
}  // namespace orrin::plugin::coordinator
