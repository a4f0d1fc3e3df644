/*
 * Feeds raw events through the input layer and checks what the user interface code then sees:
 * matched and consumed keys, clicks, zoom, scrolling and the screen size. Most tests run frames on
 * a Harness and copy values out of the input state from inside the frame function, then compare
 * them once the frame is over. The modifier matching and the cleaning of raw input are called
 * directly, without a frame.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/input.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"

namespace orrin::ulvar::gui {
namespace {

using testing::Harness;

TEST(Modifiers, LogicalMatch) {
    const Modifiers none{}, ctrl = Modifiers::ctrl_key(), shift = Modifiers::shift_key(), alt = Modifiers::alt_key();
    // Built by position because no key sets this flag alone here: the last field is the logical
    // Command, which ctrl_key() sets together with Ctrl.
    const Modifiers command_only{false, false, false, false, true};
    const Modifiers mac{false, false, false, true, false};
    const Modifiers mac_ctrl{false, true, false, true, false};
    struct Case {
        // The two sides are not interchangeable. Extra Shift or Alt in `held` is ignored, so Shift
        // satisfies a requirement of nothing, but nothing does not satisfy Shift. Extra Ctrl or
        // Command does spoil the match. Held Ctrl satisfies a required Command, while Command
        // alone does not satisfy a required Ctrl.
        Modifiers held, required;
        bool match;
    };
    const Case cases[] = {
        {none, none, true},
        {shift, none, true},
        {alt, none, true},
        {ctrl, none, false},
        {command_only, none, false},
        {none, shift, false},
        {Modifiers{true, false, true, false, false}, shift, true},
        {ctrl, command_only, true},
        {command_only, command_only, true},
        {none, command_only, false},
        {command_only, ctrl, false},
        {ctrl, ctrl, true},
        {mac, mac, true},
        {mac_ctrl, mac, false},
        {mac_ctrl, mac_ctrl, true},
        {ctrl, mac, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].held.matches_logically(cases[i].required), cases[i].match) << "case " << i;
    }
}

TEST(Input, ConsumingAKeyTakesMatchingPressesAndRepeatsOnly) {
    Harness h;
    const auto esc = [](Modifiers m, bool repeat = false) { return Harness::key(Key::Escape, m, true, repeat); };
    std::vector<bool> removed;
    std::size_t left = 0;
    h.run_frame(
        {esc(Modifiers::ctrl_key()), esc(Modifiers::shift_key()), esc({}, true), Harness::key(Key::Escape, {}, false)},
        [&](Context& ctx) {
            // The first call takes both the press with Shift and the repeat, since extra Shift
            // still matches a bare Escape. The second therefore finds nothing, and two of the four
            // events are left.
            removed.push_back(ctx.consume_key({}, Key::Escape));
            removed.push_back(ctx.consume_key({}, Key::Escape));
            left = ctx.input([](const InputState& in) { return in.events.size(); });
        });
    EXPECT_EQ(removed, (std::vector<bool>{true, false}));
    EXPECT_EQ(left, 2u);  // the press with Ctrl held and the release
}

TEST(Input, BadEventsAreDropped) {
    const float inf = std::numeric_limits<float>::infinity();
    RawInput raw;
    // One bad coordinate discards the whole rectangle. Nothing is put in its place, and the same
    // holds for the infinite time below.
    raw.screen_rect = Rect{{0, 0}, {std::nanf(""), 10}};
    raw.time = std::numeric_limits<double>::infinity();
    // Four of the thirteen events survive, in their old order. The refused texts are malformed
    // UTF-8: a lead byte without its continuation, a byte that never occurs, and an encoded
    // surrogate. A zoom factor must be finite and above zero, so 0 is dropped like NaN and minus
    // infinity.
    raw.events = {event::PointerMoved{{1, 2}},
                  event::PointerMoved{{inf, 2}},
                  event::Text{"ok"},
                  event::Text{"\xc3\x28"},
                  event::Wheel{{0, std::nanf("")}, MouseWheelUnit::Line, {}},
                  event::PointerButtonEvent{{-inf, 0}, PointerButton::Primary, true, {}},
                  event::Paste{"\xff"},
                  event::Ime{ImeKind::Commit, "\xed\xa0\x80"},
                  event::Wheel{{0, 1}, MouseWheelUnit::Line, {}},
                  event::Zoom{0.0f},
                  event::Zoom{std::nanf("")},
                  event::Zoom{-inf},
                  event::Zoom{1.5f}};
    sanitize(raw);
    EXPECT_FALSE(raw.screen_rect);
    EXPECT_FALSE(raw.time);
    const std::vector<Event> kept = {event::PointerMoved{{1, 2}}, event::Text{"ok"},
                                     event::Wheel{{0, 1}, MouseWheelUnit::Line, {}}, event::Zoom{1.5f}};
    EXPECT_EQ(raw.events, kept);
}

TEST(Input, ClicksAndPointerStateLastAcrossFrames) {
    Harness h;
    struct Seen {
        bool clicked = false;
        bool down = false;
        std::uint32_t count = 0;
    };
    std::vector<Seen> seen;
    const auto ui = [&](Context& ctx) {
        // Copies the few values out while the frame runs, because the pointer state moves on with
        // the next one.
        seen.push_back(ctx.input([](const InputState& in) {
            return Seen{in.pointer.button_clicked(PointerButton::Primary),
                        in.pointer.button_down(PointerButton::Primary), in.pointer.click_count};
        }));
    };
    const Pos2 p{100, 100};
    h.run_frame({Harness::move(p), Harness::press(p)}, ui);     // press in one frame,
    h.run_frame({Harness::release(p)}, ui);                     // release in the next: a click
    h.run_frame({Harness::press(p), Harness::release(p)}, ui);  // 0.1 s later: a double click
    // The pointer travels 20 points between press and release, so the release ends a drag and
    // counts as no click.
    h.run_frame({Harness::press(p), Harness::move({120, 100}), Harness::release({120, 100})}, ui);  // a drag
    // The entries are read by index below, so there must be exactly one for each frame.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[0].down);
    EXPECT_FALSE(seen[0].clicked);
    EXPECT_TRUE(seen[1].clicked);
    // The click count tells a single click from a double one: 1 here, and 2 for the click that
    // follows soon after at the same point.
    EXPECT_EQ(seen[1].count, 1u);
    EXPECT_TRUE(seen[2].clicked);
    EXPECT_EQ(seen[2].count, 2u);
    EXPECT_FALSE(seen[3].clicked);
}

TEST(Input, ZoomComesFromZoomEventsAndTheWheelWithCommandHeld) {
    const auto wheel = [](float y, Modifiers m = {}) { return Event{event::Wheel{{0, y}, MouseWheelUnit::Point, m}}; };
    const struct {
        const char* name;
        std::vector<Event> events;
        // The explicit factor covers zoom events only, while `zoom` includes the wheel too. With
        // Command held, 100 points of wheel give exp(0.5), about 1.65, and leave the explicit
        // factor at 1. Two zoom events multiply: 1.1 × 1.2 = 1.32 in both.
        float zoom, explicit_zoom;
        Vec2 scroll;
    } cases[] = {
        {"Command and the wheel zoom, not scroll", {wheel(100, Modifiers::command_key())}, std::exp(0.5f), 1.0f, {}},
        {"Ctrl is Command here", {wheel(-100, Modifiers::ctrl_key())}, std::exp(-0.5f), 1.0f, {}},
        {"two zoom events", {event::Zoom{1.1f}, event::Zoom{1.2f}}, 1.1f * 1.2f, 1.1f * 1.2f, {}},
        {"a plain wheel scrolls", {wheel(100)}, 1.0f, 1.0f, {0, 100}},
        {"Shift turns the wheel sideways", {wheel(30, Modifiers::shift_key())}, 1.0f, 1.0f, {30, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, so that no zoom or scroll carries over from the case
        // before.
        Harness h;
        InputState seen;
        h.run_frame(c.events, [&](Context& ctx) { seen = ctx.input([](const InputState& in) { return in; }); });
        EXPECT_FLOAT_EQ(seen.zoom_delta, c.zoom);
        EXPECT_FLOAT_EQ(seen.explicit_zoom_delta, c.explicit_zoom);
        EXPECT_EQ(seen.smooth_scroll_delta, c.scroll);
        EXPECT_FALSE(seen.multi_touch);
        // A frame without events must bring the factor back to 1. Otherwise code that multiplies
        // by it would go on zooming after the gesture.
        h.run_frame([&](Context& ctx) { seen = ctx.input([](const InputState& in) { return in; }); });
        EXPECT_EQ(seen.zoom_delta, 1.0f);  // per pass
    }
}

TEST(Input, FrameStateReadsBack) {
    Harness h({1000.3f, 650.01f});
    Rect screen;
    // Starts as true, so the false checked below must have come from the frame.
    bool maximized = true;
    h.run_frame([&](Context& ctx) {
        screen = ctx.screen_rect();
        maximized = ctx.input([](const InputState& in) { return in.maximized; });
    });
    // The size is snapped to binary fractions: 1000.3 reads back as 1000.3125, which is 1000 and
    // 5/16, and 650.01 as 650. Compare with the snapped size, not with the one that was passed in.
    EXPECT_EQ(screen, (Rect{{0, 0}, {1000.3125f, 650.0f}}));
    EXPECT_FALSE(maximized);  // not reported yet
}

}  // namespace
}  // namespace orrin::ulvar::gui
