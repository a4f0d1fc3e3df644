/*
 * Drives one drag value through scripted frames and checks what a drag, typed text, the arrow keys
 * and the rounding do to a bound double. Fixture rebuilds the widget in each frame from its own
 * fields, so a test changes a field, sends events and reads the value or the response afterwards.
 * Positions come from the last response, so one frame must run before the first press. Between
 * frames, the precise value of a drag and the text of an edit are kept in the context's memory
 * under the widget's id.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/drag_value.hpp"

namespace orrin::ulvar::gui {
namespace {

using testing::Harness;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One drag value at the top left of a 400 × 300 screen, with a button below
// it to take focus.
struct Fixture {
    Harness h{{400, 300}};
    double value = 0.0;
    double speed = 0.01;
    int decimals = kMaxDecimals;
    // Infinite bounds clamp nothing, so a test that leaves them alone sees the bare arithmetic of
    // speed and rounding.
    double min = -kInf, max = kInf;
    bool update_while_editing = true;
    Response r, other;
    std::vector<Response> frames;
    // Fixed by the test instead of derived from the layout, so that focus, stored values and the
    // edit state can be asked for from outside the frame.
    const Id id = id_of("dv");

    // Runs one pass and keeps a copy of its response. The copies in `frames` let a test count
    // reports that last a single frame, which `r` alone would lose at the next call.
    void frame(std::vector<Event> events = {}) {
        h.run_frame(std::move(events), [&](Context& ctx) {
            Ui ui(ctx, id_of("root"), LayerId::background(), {{0, 0}, {400, 300}});
            r = DragValue(value)
                    .id(id)
                    .speed(speed)
                    .max_decimals(decimals)
                    .range(min, max)
                    .update_while_editing(update_while_editing)
                    .show(ui);
            other = button(ui, "Other");
        });
        frames.push_back(r);
    }
    Pos2 at() const { return r.rect.center(); }
    // The precise value of a running drag. An edit's text lies under the same id as a std::string,
    // and the type keeps the two apart.
    std::optional<double> stored() { return h.ctx().memory().get_temp<double>(id); }
    // Press, one motion of `by` (which starts the drag), release.
    void drag(Vec2 by) {
        const Pos2 p = at();
        frame({Harness::press(p)});
        frame({Harness::move(p + by)});
        frame({Harness::release(p + by)});
    }
    // Press and release share one frame, so there is no motion and no time for a drag. The empty
    // frame after it lets the click take effect before a test looks at the edit or the focus.
    void click() {
        frame({Harness::press(at()), Harness::release(at())});
        frame();
    }
};

// Up counts as positive although y grows downwards: {30, -10} gives 30 - (-10) = 40 points, times
// 0.01 is 0.4, so 1.0 becomes 1.4. With Shift the same 40 points add 0.04. For {-20, 5} it is -25
// points, or -0.25.
TEST(DragValue, DragChangesByRightMinusDownTimesSpeedAndShiftDividesItByTen) {
    const struct {
        const char* name;
        Modifiers held;
        Vec2 by;
        double expected;
    } cases[] = {
        {"30 right and 10 up", {}, {30, -10}, 1.4},
        {"with Shift", Modifiers::shift_key(), {30, -10}, 1.04},
        {"left and down decrease", {}, {-20, 5}, 0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.value = 1.0;
        f.frame();
        f.h.hold(c.held);
        f.drag(c.by);
        EXPECT_DOUBLE_EQ(f.value, c.expected);
        EXPECT_FALSE(f.stored().has_value());  // kept only while the drag lasts
    }
}

TEST(DragValue, ShowsTheRoundedValueWhileKeepingThePreciseOne) {
    Fixture f;
    // One point is worth 0.001 and no decimals are shown, so a slow drag moves the precise value
    // long before the visible one.
    f.speed = 0.001;
    f.decimals = 0;
    f.frame();
    Pos2 p = f.at();
    f.frame({Harness::press(p)});
    // Held past a click's duration, the press becomes a drag without motion.
    for (int i = 0; i < 9; ++i) f.frame();
    ASSERT_TRUE(f.r.dragged);
    for (int i = 0; i < 2; ++i) {
        p = p + Vec2{1, 0};
        f.frame({Harness::move(p)});
    }
    // Two points make 0.002, which rounds to 0 for the caller, while the stored value keeps the
    // 0.002. Without it, slow motions would each be rounded away.
    EXPECT_EQ(f.value, 0.0);
    ASSERT_TRUE(f.stored().has_value());
    EXPECT_NEAR(*f.stored(), 0.002, 1e-12);
    // 998 more points bring the precise value to 0.002 + 0.998 = 1.0, and the rounded value
    // follows.
    p = p + Vec2{998, 0};
    f.frame({Harness::move(p)});
    EXPECT_EQ(f.value, 1.0);
    f.frame({Harness::release(p)});
    EXPECT_EQ(f.value, 1.0);
}

TEST(DragValue, StaysInsideItsRangeAndBadRangesClampNothing) {
    const struct {
        const char* name;
        double start, min, max;
        Vec2 by;
        double expected;
    } cases[] = {
        {"past the maximum", 0.5, 0.0, 1.0, {300, 0}, 1.0},
        {"past the minimum", 0.5, 0.0, 1.0, {-300, 0}, 0.0},
        {"a NaN bound clamps nothing", 0.5, kNan, 1.0, {300, 0}, 3.5},
        {"a minimum above the maximum clamps nothing", 0.5, 2.0, 1.0, {-300, 0}, -2.5},
        {"a NaN value is not written", kNan, 0.0, 1.0, {300, 0}, kNan},
        {"an infinite value is not written", kInf, 0.0, 1.0, {-300, 0}, kInf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.value = c.start;
        f.min = c.min;
        f.max = c.max;
        f.frame();
        const Pos2 p = f.at();
        f.frame({Harness::press(p)});
        for (int i = 1; i <= 3; ++i) {
            // Moves in thirds, so clamping is tested during the drag and not only at its end. From
            // 0.5 each 100 points add 1.0: 1.5, 2.5 and 3.5 unclamped, or 1.0 at each step with a
            // maximum of 1. The third step already reaches the release point.
            f.frame({Harness::move(p + Vec2{c.by.x * i / 3, 0})});
            // The bounds are tested only where they apply. A NaN bound or start would fail either
            // comparison, and an infinite start is left as it was.
            if (!std::isnan(c.min) && c.min <= c.max && std::isfinite(c.start)) {
                EXPECT_GE(f.value, c.min);
                EXPECT_LE(f.value, c.max);
            }
        }
        f.frame({Harness::release(p + c.by)});
        // NaN is unequal to itself, so this result needs its own test.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(f.value));
        } else {
            EXPECT_DOUBLE_EQ(f.value, c.expected);
        }
        // A NaN or infinite value must not spoil the layout of the widget that shows it.
        EXPECT_TRUE(f.r.rect.finite());
    }
}

TEST(DragValue, AClickOpensTheEditAndTheParserDecidesWhenItEnds) {
    const struct {
        const char* name;
        std::vector<Event> typed;
        std::vector<Event> end;
        // Off in the rows whose text is a number, or the value would change while typing and fail
        // the check below. It is on for "abc" and for the long paste, which must leave the value
        // alone even with live updates.
        bool update_while_editing;
        double expected;
    } cases[] = {
        {"refused text, focus moves on", {Harness::text("abc")}, {Harness::key(Key::Tab)}, true, 1.25},
        {"a number, focus moves on", {Harness::text("2.5")}, {Harness::key(Key::Tab)}, false, 2.5},
        {"a number and Enter", {Harness::text("-4")}, {Harness::key(Key::Enter)}, false, -4.0},
        {"a press elsewhere",
         {Harness::text("7")},
         {Harness::press({300, 250}), Harness::release({300, 250})},
         false,
         7.0},
        {"Escape drops the text", {Harness::text("9")}, {Harness::key(Key::Escape)}, false, 1.25},
        {"a 100,000-digit paste is no finite number",
         {event::Paste{std::string(100000, '7')}},
         {Harness::key(Key::Enter)},
         true,
         1.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.value = 1.25;
        f.update_while_editing = c.update_while_editing;
        f.frame();
        f.click();
        ASSERT_TRUE(DragValue::is_editing(f.h.ctx(), f.id));
        EXPECT_EQ(f.h.ctx().memory().get_temp<std::string>(f.id), "1.25");  // the formatter's text
        EXPECT_TRUE(f.h.ctx().has_focus(f.id));
        f.frame(c.typed);  // replaces the text, all of it selected
        EXPECT_EQ(f.value, 1.25) << "unchanged while typing";
        // The ending event gets one more empty frame before the value and the edit state are read.
        f.frame(c.end);
        f.frame();
        EXPECT_EQ(f.value, c.expected);
        EXPECT_FALSE(DragValue::is_editing(f.h.ctx(), f.id));
    }
    // Forgetting the control's memory discards a half-typed text.
    {
        Fixture f;
        f.value = 1.25;
        f.update_while_editing = false;
        f.frame();
        f.click();
        f.frame({Harness::text("8")});
        // With live updates off, the "8" exists only in the widget's memory. Forgetting it before
        // the edit ends leaves nothing to write, so 1.25 stays through the next two frames.
        DragValue::forget(f.h.ctx(), f.id);
        f.frame();
        f.frame();
        EXPECT_FALSE(DragValue::is_editing(f.h.ctx(), f.id));
        EXPECT_EQ(f.value, 1.25);
    }
    // Updating while editing: a parsed number reaches the value at once.
    Fixture f;
    f.frame();
    f.click();
    f.frame({Harness::text("3")});
    EXPECT_EQ(f.value, 3.0);
    EXPECT_TRUE(f.r.changed);
}

TEST(DragValue, ReportsFocusAndDragEachInExactlyOneFrame) {
    Fixture f;
    f.value = 0.5;
    f.frame();
    f.drag({20, 0});
    f.click();
    f.frame({Harness::text("1")});
    f.frame({Harness::key(Key::Tab)});
    f.frame();
    f.frame();
    // Summed over all recorded frames: a report that came twice would give 2, and one that was
    // missed 0. The drag must not take focus, or the click would make `gained` 2. The two empty
    // frames at the end would show a late repeat.
    int gained = 0, lost = 0, started = 0, stopped = 0;
    for (const Response& r : f.frames) {
        gained += r.gained_focus;
        lost += r.lost_focus;
        started += r.drag_started;
        stopped += r.drag_stopped;
    }
    EXPECT_EQ(gained, 1);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(stopped, 1);
    // The drag left 0.5 + 20 × 0.01 = 0.7, and the typed 1 replaces it.
    EXPECT_EQ(f.value, 1.0);
}

TEST(DragValue, ArrowKeysStepTheFocusedValue) {
    Fixture f;
    f.value = 1.0;
    f.speed = 0.5;
    f.frame();
    f.h.ctx().request_focus(f.id);
    // Presses in one frame each count: +0.5, +0.5 and -0.5 take 1.0 to 1.5. The two downward steps
    // of the next frame then give 0.5.
    f.frame({Harness::key(Key::ArrowRight), Harness::key(Key::ArrowUp), Harness::key(Key::ArrowLeft)});
    EXPECT_EQ(f.value, 1.5);
    f.frame({Harness::key(Key::ArrowDown), Harness::key(Key::ArrowDown)});
    EXPECT_EQ(f.value, 0.5);
    EXPECT_TRUE(f.h.ctx().has_focus(f.id));  // the arrows did not move focus
}

TEST(DragValue, RoundingAndTheDefaultTexts) {
    const struct {
        // The radius is how far the result may move to reach a shorter number: 1.26 with radius
        // 0.5 becomes 1.0, and radius 0 changes nothing. The decimals apply as well and may move
        // it further, as when 0.002 becomes 0 with none.
        double value, radius;
        int decimals;
        double expected;
    } rounding[] = {
        {1.2345, 0.01, 24, 1.23}, {1.2345, 0.0, 24, 1.2345},  {1.26, 0.5, 24, 1.0},
        {0.002, 0.0005, 0, 0.0},  {2.5e300, 1.0, 3, 2.5e300}, {-0.126, 0.001, 2, -0.13},
    };
    for (const auto& c : rounding) EXPECT_DOUBLE_EQ(round_dragged(c.value, c.radius, c.decimals), c.expected);
    EXPECT_TRUE(std::isnan(round_dragged(kNan, 1.0, 2)));

    // One string serves all the calls, so the function must replace its content. Appending would
    // give "0.1-2.5" at the second.
    std::string text;
    for (const auto& [v, t] : std::vector<std::pair<double, std::string>>{
             {0.1, "0.1"}, {-2.5, "-2.5"}, {1500, "1500"}, {kNan, "nan"}, {-kInf, "-inf"}}) {
        shortest_number(v, text);
        EXPECT_EQ(text, t);
    }
    EXPECT_EQ(parse_number(" 2.5 "), 2.5);
    EXPECT_EQ(parse_number("+3"), 3.0);
    EXPECT_EQ(parse_number("1e3"), 1000.0);
    // The whole text must be a number: "2.5x" is refused, not read as 2.5.
    for (const char* refused : {"", "abc", "2.5x", "--1", " "}) EXPECT_FALSE(parse_number(refused)) << refused;
    EXPECT_FALSE(parse_number(std::string(100000, '9') + "x"));
}

}  // namespace
}  // namespace orrin::ulvar::gui
