/*
 * Moves keyboard focus among three stacked widgets and checks where it rests after each frame.
 * Column is the frame function and declares the widgets anew each time, and focus_after runs one
 * frame with it and returns the focused id. The harness keeps the focus between calls, so the
 * steps of a test build on each other.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/testing/harness.hpp"

namespace orrin::ulvar::gui {
namespace {

using testing::Harness;

// Three focusable widgets in a column; A keeps arrows and Escape when asked.
struct Column {
    Id a = id_of("a"), b = id_of("b"), c = id_of("c");
    EventFilter a_filter;
    // Applies to one frame: focus_after clears it, or the request would be repeated and hold the
    // focus against later keys.
    std::optional<Id> request;
    bool show_b = true;
    // The order of these calls is the order in which Tab visits the widgets. The request comes
    // last, when the shown widgets are already known.
    void operator()(Context& ctx) const {
        ctx.interested_in_focus(a, {{0, 0}, {100, 20}});
        ctx.set_focus_lock_filter(a, a_filter);
        if (show_b) ctx.interested_in_focus(b, {{0, 30}, {100, 50}});
        ctx.interested_in_focus(c, {{0, 60}, {100, 80}});
        if (request) ctx.request_focus(*request);
    }
};

std::optional<Id> focus_after(Harness& h, Column& column, std::vector<Event> events) {
    h.run_frame(std::move(events), column);
    column.request.reset();
    return h.ctx().focused();
}

TEST(Focus, TabMovesThroughWidgetsInOrder) {
    Harness h;
    Column col;
    EXPECT_EQ(focus_after(h, col, {Harness::key(Key::Tab)}), col.a);
    EXPECT_EQ(focus_after(h, col, {Harness::key(Key::Tab)}), col.b);
    EXPECT_EQ(focus_after(h, col, {Harness::key(Key::Tab, Modifiers::shift_key())}), col.a);
    EXPECT_EQ(focus_after(h, col, {Harness::key(Key::Tab, Modifiers::shift_key())}), col.c);  // wraps
    // C is focused here, and B is its nearest neighbour above.
    EXPECT_EQ(focus_after(h, col, {Harness::key(Key::ArrowUp)}), col.b);
    EXPECT_EQ(focus_after(h, col, {Harness::key(Key::Escape)}), std::nullopt);
}

TEST(Focus, ARequestCancelsAQueuedTabMove) {
    Harness h;
    Column col;
    col.request = col.c;
    // Tab alone would focus A, as in the test above, so C shows that the request won.
    EXPECT_EQ(focus_after(h, col, {Harness::key(Key::Tab)}), col.c);
}

TEST(Focus, LockedKeysStayWithTheWidgetButTabStillMoves) {
    Harness h;
    Column col;
    // All three flags are set, and Tab still leaves A, so the lock cannot trap the keyboard.
    col.a_filter = {true, true, true};
    col.request = col.a;
    focus_after(h, col, {});
    focus_after(h, col, {});  // A, focused, shows its filter
    EXPECT_EQ(focus_after(h, col, {Harness::key(Key::ArrowDown)}), col.a);
    EXPECT_EQ(focus_after(h, col, {Harness::key(Key::ArrowRight)}), col.a);
    EXPECT_EQ(focus_after(h, col, {Harness::key(Key::Escape)}), col.a);
    EXPECT_EQ(focus_after(h, col, {Harness::key(Key::Tab)}), col.b);
    // The filter belonged to A: from B the arrows move again.
    EXPECT_EQ(focus_after(h, col, {Harness::key(Key::ArrowDown)}), col.c);
}

TEST(Focus, DropsWhenItsWidgetIsNotShown) {
    Harness h;
    Column col;
    col.request = col.b;
    EXPECT_EQ(focus_after(h, col, {}), col.b);
    col.show_b = false;
    // Focus is cleared at the end of the very frame that leaves B out, and no neighbour inherits
    // it.
    EXPECT_EQ(focus_after(h, col, {}), std::nullopt);
}

}  // namespace
}  // namespace orrin::ulvar::gui
