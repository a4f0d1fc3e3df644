/*
 * Runs scroll areas, a grid and a collapsing header through whole frames of a test harness and
 * checks the rectangles, offsets and accessibility nodes that come out. The content is declared
 * again on each frame, and captured variables keep what the latest run produced. Scroll offsets
 * and open states live in the context between frames, so a test sends its events in one frame and
 * reads their effect after a later one.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::ulvar::gui {
namespace {

using testing::Harness;

// The delta is in points, so a test can expect the offset to move by exactly the number it sends.
Event wheel(Vec2 points, Modifiers m = {}) { return event::Wheel{points, MouseWheelUnit::Point, m}; }

// A row of slots 50 points wide in an area at the top left of the screen.
struct Slots {
    // Kept across frames; a test replaces it to choose the axes and limits before its first frame.
    ScrollArea area = ScrollArea::horizontal();
    int count = 40;
    float height = 20;
    // Index of the slot to centre on both axes. -1 matches no slot, so no request is made; any
    // other index repeats the request on each frame until it is reset.
    int centre = -1;
    // Screen rectangles, with the scroll offset already applied, so they compare directly with
    // out.inner_rect.
    std::vector<Rect> slots;
    ScrollAreaOutput<std::monostate> out;
    void show(Context& ctx) {
        // Emptied on each run, so that slots[i] is slot i of the latest run and not of an older
        // frame.
        slots.clear();
        Ui ui(ctx, id_of("root"), LayerId::background(), {{0, 0}, {1000, 600}});
        out = area.show(ui, [&](Ui& inner) {
            inner.horizontal([&](Ui& row) {
                // Without a gap, slot i starts exactly 50 * i points into the content, which the
                // expected offsets rely on.
                row.set_item_spacing({0, 0});
                for (int i = 0; i < count; ++i) {
                    slots.push_back(row.allocate_exact_size({50, height}, Sense::hover()).rect);
                    // The request needs the slot's rectangle, so it can only follow the
                    // allocation.
                    if (i == centre) row.scroll_to_rect(slots.back(), Align::Center, Align::Center);
                }
            });
        });
    }
};

TEST(ScrollAreas, HorizontalAreasScrollWithShiftAndTheWheelAndCentreASlot) {
    Harness h({1000, 600});
    Slots s;
    s.area = ScrollArea::horizontal();
    s.area.max_width(400);
    const auto frame = [&](std::vector<Event> events = {}) { h.run_frame(events, [&](Context& c) { s.show(c); }); };
    // The checks read the second frame, when the content has already been laid out once.
    frame();
    frame();
    EXPECT_EQ(s.out.inner_rect.width(), 400.0f);
    // 40 slots of 50 points. With 400 of the 2000 points in view, the offset has room to go from 0
    // to 1600.
    EXPECT_EQ(s.out.content_width, 2000.0f);
    const Pos2 inside = s.out.inner_rect.center();
    // The pointer has to be over the area for the wheel to reach it. Shift turns the vertical
    // delta sideways, and the sign flips: -120 moves the offset by +120.
    frame({Harness::move(inside), wheel({0, -120}, Modifiers::shift_key())});
    frame();
    EXPECT_EQ(s.out.offset_x, 120.0f);
    frame({wheel({0, -120})});  // a plain wheel scrolls nothing sideways
    frame();
    EXPECT_EQ(s.out.offset_x, 120.0f);
    s.centre = 20;
    // One frame makes the request; the next, with the request withdrawn, shows where it left the
    // area.
    frame();
    s.centre = -1;
    frame();
    // Slot 20 starts at 1000, and 175 points must stay free on its left to centre 50 points in
    // 400, so the offset is 825.
    EXPECT_EQ(s.out.offset_x, 20 * 50 - (400 - 50) / 2);
    EXPECT_EQ(s.slots[20].center().x, s.out.inner_rect.center().x);
}

// The content is 2000 by 1000 points, larger than the limits in all three cases, so both axes have
// to scroll. The minimum scrolled size then wins over a smaller maximum (30 becomes 64) but does
// not hold back a larger one (300 stays 300).
TEST(ScrollAreas, TwoAxisAreasKeepTheirMinimumScrolledSize) {
    const struct {
        const char* name;
        float max, min_scrolled;
        Vec2 size;
    } cases[] = {
        {"64 × 64 while overflowing both ways", 30, 64, {64, 64}},
        {"no minimum", 30, 0, {30, 30}},
        {"limited by the maximum", 300, 64, {300, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, so that no scroll state or size carries over from the case
        // before.
        Harness h({1000, 600});
        Slots s;
        s.height = 1000;
        s.area = ScrollArea::both();
        s.area.max_width(c.max)
            .max_height(c.max)
            .min_scrolled_width(c.min_scrolled)
            .min_scrolled_height(c.min_scrolled);
        for (int i = 0; i < 2; ++i) h.run_frame([&](Context& ctx) { s.show(ctx); });
        EXPECT_EQ(s.out.inner_rect.width(), c.size.x);
        EXPECT_EQ(s.out.inner_rect.height(), c.size.y);
        EXPECT_TRUE(s.out.inner_rect.finite());
    }
    // Centred on both axes.
    Harness h({1000, 600});
    Slots s;
    s.area = ScrollArea::both();
    s.area.max_width(200).max_height(200);
    // Slot 6 starts at 300, so centring it in 200 points needs an offset of 300 - 75 = 225. That
    // is below the largest offset, 500 - 200 = 300, so the end of the content does not get in the
    // way.
    s.count = 10;  // 500 × 100
    s.height = 100;
    for (int i = 0; i < 2; ++i) h.run_frame([&](Context& ctx) { s.show(ctx); });
    s.centre = 6;
    for (int i = 0; i < 2; ++i) h.run_frame([&](Context& ctx) { s.show(ctx); });
    EXPECT_EQ(s.slots[6].center().x, s.out.inner_rect.center().x);
    EXPECT_EQ(s.out.offset, 0.0f);  // the slot is the content's whole height: no room to centre it
}

// Each row takes 22 points plus a gap of 3, a step of 25. The callback gets a half-open range of
// row indices and lays out only those rows, so the cost of a frame does not grow with the length
// of the list.
TEST(ScrollAreas, ShowRowsCallsOnlyTheVisibleRowsOfAHundredThousand) {
    constexpr std::size_t kRows = 100000;
    Harness h({1000, 600});
    const Id id = id_of("rows");
    std::size_t calls = 0, first = 0, end = 0;
    std::vector<Rect> rects;
    ScrollAreaOutput<std::monostate> out;
    const auto show = [&](Context& ctx) {
        Ui ui(ctx, id_of("root"), LayerId::background(), {{0, 0}, {1000, 600}});
        ui.set_item_spacing({8, 3});
        out = ScrollArea::vertical().id(id).max_height(190).show_rows(
            ui, 22, kRows, [&](Ui& rows, std::size_t from, std::size_t to) {
                ++calls;
                first = from;
                end = to;
                rects.clear();
                for (std::size_t i = from; i < to; ++i) rects.push_back(rows.allocate_space({300, 22}));
            });
    };
    // The offsets are the start, a point inside a row (row 493 starts at 12325, so 12345.5 cuts
    // it) and a value far beyond the end, which has to be limited to the content.
    for (const float offset : {0.0f, 12345.5f, 1e9f}) {
        SCOPED_TRACE(offset);
        // Writes the state under the area's own id before the frame, which stands in for scrolling
        // there.
        h.ctx().memory().update<ScrollState>(id, [&](ScrollState& s) { s.offset = offset; });
        calls = 0;
        h.run_frame(show);
        EXPECT_EQ(calls, 1u);
        // There is no gap after the last row, hence the 3 taken off: 2499997 points, still exact
        // in a float.
        EXPECT_EQ(out.content_height, kRows * 25.0f - 3.0f);
        EXPECT_LE(end - first, 190 / 25 + 2u);  // the visible rows plus one
        ASSERT_FALSE(rects.empty());
        // The rows meet the viewport, each where the whole list puts it.
        const float top = out.inner_rect.min.y - out.offset;
        // first counts from the start of the whole list, so this fails if rows are placed relative
        // to the first visible one.
        EXPECT_EQ(rects.front().min.y, top + static_cast<float>(first) * 25.0f);
        EXPECT_LE(rects.front().min.y, out.inner_rect.min.y);
        EXPECT_GE(rects.back().max.y, std::min(out.inner_rect.max.y, top + out.content_height));
    }
    EXPECT_EQ(end, kRows);  // the last offset reached the end
}

// Column widths are known only once all the rows have been laid out, so the first pass is
// discarded and a second one places the cells with the measured widths. The user never sees the
// unaligned pass.
TEST(Grids, ColumnsAlignFromTheFirstVisibleFrameWithStripesAndAMinimumWidth) {
    Harness h({600, 400});
    std::vector<std::vector<Rect>> cells;
    const char* texts[3][3] = {{"a", "bb", "c"}, {"a much longer cell", "x", "y"}, {"z", "w", "a wide last cell"}};
    const auto show = [&](Context& ctx) {
        // Runs once per pass. Without the reset, the cells of the discarded pass would stay in
        // front and be the ones checked.
        cells.assign(3, {});
        CentralPanel().show(ctx, [&](Ui& ui) {
            Grid(id_of("grid")).striped(true).min_col_width(54).spacing({6, 4}).show(ui, [&](Grid::Rows& g) {
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 3; ++c)
                        g.cell([&](Ui& cell) { cells[r].push_back(label(cell, texts[r][c]).rect); });
                    g.end_row();
                }
            });
        });
    };
    const FullOutput& out = h.run_frame(show);
    ASSERT_EQ(out.discards.size(), 1u);
    EXPECT_EQ(out.discards[0].reason, "align grid columns");
    EXPECT_EQ(out.passes, 2u);
    for (int c = 0; c < 3; ++c) {
        for (int r = 1; r < 3; ++r) EXPECT_EQ(cells[r][c].min.x, cells[0][c].min.x) << r << " " << c;
    }
    EXPECT_EQ(cells[0][1].min.x - cells[0][0].min.x, cells[1][0].width() + 6);  // the widest cell
    // The texts of the middle column are narrower than 54 points, so the minimum sets its width:
    // 54 plus the gap of 6.
    EXPECT_EQ(cells[0][2].min.x - cells[0][1].min.x, 54 + 6);                   // the minimum
    int stripes = 0;
    const Color32 faint = Style::dark().visuals.faint_bg_color;
    for (const auto& s : out.shapes) {
        const auto* r = std::get_if<RectShape>(&s.shape.kind);
        // Other rectangles may be in the output too; the faint fill picks out the stripes. It is
        // taken from the dark style, which a context uses while the desktop reports no theme.
        if (r == nullptr || r->fill != faint) continue;
        ++stripes;
        EXPECT_LE(r->rect.min.y, cells[1][0].min.y);  // the middle row
        EXPECT_GE(r->rect.max.y, cells[1][0].max.y);
    }
    EXPECT_EQ(stripes, 1);
    // Settled: no more discards.
    EXPECT_TRUE(h.run_frame(show).discards.empty());
}

TEST(CollapsingHeaders, ClicksAndKeysOpenAndCloseTheBody) {
    const Id id = id_of("precision");
    const struct {
        const char* name;
        bool default_open;
        // A function of the header's rectangle, because the place to click is known only after the
        // first frame. The lambdas capture nothing, so they convert to plain function pointers.
        std::vector<Event> (*events)(Rect header);
        bool open;
    } cases[] = {
        {"closed by default", false, [](Rect) { return std::vector<Event>{}; }, false},
        {"open by default", true, [](Rect) { return std::vector<Event>{}; }, true},
        {"a click opens", false,
         [](Rect r) {
             return std::vector<Event>{Harness::press(r.center()), Harness::release(r.center())};
         },
         true},
        {"a click closes", true,
         [](Rect r) {
             return std::vector<Event>{Harness::press(r.center()), Harness::release(r.center())};
         },
         false},
        {"Enter on the focused header", false, [](Rect) { return std::vector<Event>{Harness::key(Key::Enter)}; }, true},
        {"Escape changes nothing", true, [](Rect) { return std::vector<Event>{Harness::key(Key::Escape)}; }, true},
    };
    // Each case takes three frames: one to lay out the header, one to deliver the events and one
    // to observe the settled state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({400, 300});
        int body_runs = 0;
        CollapsingResponse<std::monostate> r;
        const auto show = [&](Context& ctx) {
            Ui ui(ctx, id_of("root"), LayerId::background(), {{0, 0}, {400, 300}});
            r = CollapsingHeader("Precision").id(id).default_open(c.default_open).show(ui, [&](Ui& body) {
                ++body_runs;
                label(body, "Update every (frames)");
            });
        };
        h.run_frame(show);
        // The key cases need the header focused, since a key has no position to aim with.
        h.ctx().request_focus(id);
        h.run_frame(c.events(r.header.rect), show);
        // Reset so that only runs of the last frame count. A closed header must not run its body
        // at all.
        body_runs = 0;
        const FullOutput& out = h.run_frame(show);
        EXPECT_EQ(r.open, c.open);
        EXPECT_EQ(body_runs, c.open ? 1 : 0);
        // The body's result is optional, and is empty when the body did not run.
        EXPECT_EQ(r.body.has_value(), c.open);
        const auto n = std::find_if(out.platform.accessibility.begin(), out.platform.accessibility.end(),
                                    [&](const AccessNode& a) { return a.id == id; });
        // An assertion that stops the test, as the iterator is dereferenced below.
        ASSERT_NE(n, out.platform.accessibility.end());
        EXPECT_EQ(n->role, Role::Disclosure);
        EXPECT_EQ(n->name, "Precision");
        EXPECT_EQ(n->value, c.open ? "open" : "closed");
    }
}

}  // namespace
}  // namespace orrin::ulvar::gui
