/*
 * Drives the input-sequence plug-in, which splits a frame's events over several passes so that an
 * event matching a rule is the last one its pass sees. Events after the match are held back and
 * arrive in the next pass, which may be another pass of the same frame or a later frame brought by
 * a repaint request. The helpers record what each pass received and drain whatever is still held.
 * The tests cover rule matching, modifiers, repeated hook calls, reinstalling, discarded passes,
 * floods and allocations.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/input_sequence/ordering.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::Event;
using gui::Key;
using gui::Modifiers;
using gui::PointerButton;
using gui::testing::Harness;

const OrderingRule kPrimary = rule::PointerPress{PointerButton::Primary};

// Each pass's events and modifiers, over one frame with the given events and
// the frames without events that the plug-in's repaint requests bring.
struct Passes {
    // Both lists grow together, so the same index refers to the same pass in each.
    std::vector<std::vector<Event>> events;
    std::vector<Modifiers> modifiers;
};

// Records inside the UI callback, so a pass that is later discarded would be counted too. Tests
// that need events to remain held call the harness directly, because this helper drains them.
Passes run(Harness& h, std::vector<Event> events) {
    Passes seen;
    const auto ui = [&](gui::Context& ctx) {
        seen.events.push_back(ctx.input([](const gui::InputState& in) { return in.events; }));
        seen.modifiers.push_back(ctx.modifiers());
    };
    const gui::FullOutput* out = &h.run_frame(std::move(events), ui);
    // A repaint delay of zero asks for another frame at once, here a sign that events may still be
    // waiting. The limit of 16 extra frames keeps a plug-in that never stops asking from hanging
    // the test.
    for (int i = 0; i < 16 && out->repaint_delay == 0.0; ++i) out = &h.run_frame({}, ui);
    return seen;
}

// What a frame without input receives: the events the plug-in still held.
std::vector<Event> events_still_held(Harness& h) {
    // Joins the passes into one list, so it tells which events were held and in what order, but
    // not how they were split. Calling it empties the backlog.
    std::vector<Event> out;
    for (const auto& pass : run(h, {}).events) out.insert(out.end(), pass.begin(), pass.end());
    return out;
}

Event key(Key k, Modifiers m = {}) { return Harness::key(k, m); }

TEST(OrderedInput, WithoutRulesEverythingPassesAtOnce) {
    Harness h;
    install_input_sequence(h.ctx(), {});
    const std::vector<Event> events = {Harness::press({1, 1}), Harness::release({1, 1}), Harness::press({1, 1})};
    const Passes p = run(h, events);
    ASSERT_EQ(p.events.size(), 1u);
    EXPECT_EQ(p.events[0], events);
    EXPECT_TRUE(events_still_held(h).empty());
}

TEST(OrderedInput, EachMatchingEventEndsItsPass) {
    const Event move1 = Harness::move({1, 1}), move2 = Harness::move({2, 2});
    const Event press = Harness::press({1, 1}), release = Harness::release({1, 1});
    const Event secondary = Harness::press({1, 1}, PointerButton::Secondary);
    struct Case {
        const char* name;
        std::vector<OrderingRule> rules;
        std::vector<Event> frame;
        std::vector<std::vector<Event>> passes;
    };
    const Modifiers ctrl = Modifiers::ctrl_key();
    const Modifiers command{false, false, false, false, true};
    // Sets the command flag along with two others. The save rule still matches, so extra modifiers
    // do not block a rule that has the one it needs, whereas the plain rule below refuses a press
    // made with Ctrl.
    const Modifiers ctrl_shift{false, true, true, false, true};
    const OrderingRule save = rule::Shortcut{command, Key::S};
    const OrderingRule plain_s = rule::Shortcut{{}, Key::S};
    const std::vector<Case> cases = {
        {"move, press, release, move", {kPrimary}, {move1, press, release, move2}, {{move1, press}, {release, move2}}},
        {"two presses", {kPrimary}, {press, release, press, release}, {{press}, {release, press}, {release}}},
        {"secondary press", {kPrimary}, {secondary, move1}, {{secondary, move1}}},
        {"key press, any modifiers",
         {rule::KeyPress{Key::Enter}},
         {key(Key::Enter, ctrl), key(Key::A)},
         {{key(Key::Enter, ctrl)}, {key(Key::A)}}},
        {"shortcut with command held",
         {save},
         {key(Key::S, command), key(Key::A)},
         {{key(Key::S, command)}, {key(Key::A)}}},
        {"shortcut with ctrl and command",
         {save},
         {key(Key::S, ctrl_shift), key(Key::A)},
         {{key(Key::S, ctrl_shift)}, {key(Key::A)}}},
        {"shortcut without command", {save}, {key(Key::S), key(Key::A)}, {{key(Key::S), key(Key::A)}}},
        {"plain rule, ctrl held", {plain_s}, {key(Key::S, ctrl), key(Key::A)}, {{key(Key::S, ctrl), key(Key::A)}}},
        {"releases never match",
         {rule::KeyPress{Key::S}},
         {Harness::key(Key::S, {}, false), key(Key::A)},
         {{Harness::key(Key::S, {}, false), key(Key::A)}}},
        {"repeats match",
         {rule::KeyPress{Key::S}},
         {Harness::key(Key::S, {}, true, true), key(Key::A)},
         {{Harness::key(Key::S, {}, true, true)}, {key(Key::A)}}},
    };
    for (const Case& c : cases) {
        // A new harness for each case keeps events held by one from leaking into the next.
        Harness h;
        install_input_sequence(h.ctx(), c.rules);
        EXPECT_EQ(run(h, c.frame).events, c.passes) << c.name;
    }
}

TEST(OrderedInput, ABacklogShowsTheModifiersOfTheLastReleasedEvent) {
    Harness h;
    install_input_sequence(h.ctx(), {kPrimary});
    const Modifiers shift = Modifiers::shift_key(), ctrl = Modifiers::ctrl_key();
    // The frame's modifiers are Shift (its first key event); the press that
    // ends the first pass carries Ctrl.
    const Passes p = run(h, {key(Key::A, shift), Harness::press({1, 1}, PointerButton::Primary, ctrl),
                             Harness::release({1, 1}, PointerButton::Primary, {}), gui::event::Text{"x"}});
    ASSERT_EQ(p.modifiers.size(), 2u);
    EXPECT_EQ(p.modifiers[0], ctrl);
    // The second pass holds the release and the text. Text carries no modifiers, so the release's
    // empty set is the last one known and replaces both Shift and Ctrl.
    EXPECT_EQ(p.modifiers[1], Modifiers{});
}

TEST(OrderedInput, TheHookTakesAPassOnce) {
    Harness h;
    install_input_sequence(h.ctx(), {kPrimary});
    gui::RawInput again;
    again.events = {Harness::press({1, 1})};
    again.modifiers.alt = true;
    // The plug-in has already handled this pass when the callback runs, so a second call must do
    // nothing. If it acted again, it could cut or replace the events in the second input,
    // overwrite its Alt flag, or hand out the held release too early.
    h.run_frame({Harness::press({1, 1}), Harness::release({1, 1})},
                [&](gui::Context& ctx) { ctx.plugin<InputSequence>()->lock()->input_hook(ctx, again); });
    EXPECT_EQ(again.events, std::vector<Event>{Harness::press({1, 1})});
    EXPECT_TRUE(again.modifiers.alt);
    EXPECT_EQ(events_still_held(h), std::vector<Event>{Harness::release({1, 1})});
}

TEST(OrderedInput, InstallingEqualRulesAgainChangesNothing) {
    Harness h;
    install_input_sequence(h.ctx(), {kPrimary});
    // One frame only, so the release is still held when the rules are installed again. Replacing
    // the plug-in at that point would lose it.
    h.run_frame({Harness::press({1, 1}), Harness::release({1, 1})}, [](gui::Context&) {});
    install_input_sequence(h.ctx(), {kPrimary});
    auto plugin = h.ctx().plugin<InputSequence>();
    ASSERT_TRUE(plugin);
    {
        // The inner block gives the lock up before the next frames run the plug-in again.
        const auto locked = plugin->lock();
        EXPECT_EQ(locked->rules(), std::vector<OrderingRule>{kPrimary});
        EXPECT_EQ(locked->debug_name(), "Ulvar ordered input");
    }
    EXPECT_EQ(events_still_held(h), std::vector<Event>{Harness::release({1, 1})});
}

TEST(OrderedInput, AClickWhosePressPassIsDiscardedStillCounts) {
    Harness h;
    install_input_sequence(h.ctx(), {kPrimary});
    int clicks = 0;
    std::vector<std::size_t> events;
    const gui::FullOutput& out =
        h.run_frame({Harness::press({5, 5}), Harness::release({5, 5})}, [&](gui::Context& ctx) {
            events.push_back(ctx.input([](const gui::InputState& in) { return in.events.size(); }));
            if (ctx.input(
                    [](const gui::InputState& in) { return in.pointer.button_clicked(PointerButton::Primary); })) {
                ++clicks;
            }
            // Throws away the pass that saw the press, and the release then arrives in the second
            // pass of the same frame. The click is counted there, so pointer state must carry over
            // from the discarded pass.
            if (ctx.pass_index() == 0) ctx.request_discard("align menu row widths");
        });
    EXPECT_EQ(out.passes, 2u);
    EXPECT_EQ(events, (std::vector<std::size_t>{1, 1}));  // the press, then the release
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(events_still_held(h).empty());
}

TEST(OrderedInput, AFloodIsReleasedWholeInTheNextPass) {
    Harness h;
    install_input_sequence(h.ctx(), {kPrimary});
    std::vector<Event> flood;
    // Makes 600 events. Ending a pass at each press would take 301 passes, far more than the
    // helper's frames allow; instead the first press comes alone and the other 599 events follow
    // together, although 299 of them are presses.
    for (int i = 0; i < 300; ++i) {
        flood.push_back(Harness::press({1, static_cast<float>(i)}));
        flood.push_back(Harness::release({1, static_cast<float>(i)}));
    }
    const Passes p = run(h, flood);
    ASSERT_EQ(p.events.size(), 2u);
    EXPECT_EQ(p.events[0], std::vector<Event>{flood[0]});
    EXPECT_EQ(p.events[1], std::vector<Event>(flood.begin() + 1, flood.end()));
}

TEST(OrderedInput, SteadyPassesAllocateNothing) {
    gui::Context ctx;
    install_input_sequence(ctx, {kPrimary});
    gui::RawInput raw;
    gui::FullOutput out;
    const auto ui = [](gui::Context&) {};
    // The first runs let reused buffers reach their size. The guard is created after them, so it
    // counts only the steady pass.
    for (int i = 0; i < 3; ++i) ctx.run(raw, ui, out);
    orrin::testing::AllocationGuard guard;
    ctx.run(raw, ui, out);
    EXPECT_EQ(guard.counts().allocations, 0u);
}

}  // namespace
}  // namespace orrin::ulvar::kit
