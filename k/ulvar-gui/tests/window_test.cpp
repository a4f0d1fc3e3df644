/*
 * Runs windows through simulated frames and pointer events, and checks where they end up, how they
 * stack and when they close. Tool stands for the calling code: it owns the open flag and the
 * defaults, and records the rect and whether the content ran after each frame. The tests derive
 * their pointer positions from that rect, so a frame has to run before a position can be computed.
 * Each test runs two frames before its first check, and placement then carries over between frames
 * in the harness's context.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"

namespace orrin::ulvar::gui {
namespace {

using testing::Harness;

using testing::access_node;

// Plain state around one window, mutable between frames: a test changes pos to offer a different
// default, and the window clears open through the pointer it is given. The strings are borrowed,
// so they must outlive the Tool; the tests pass literals.
struct Tool {
    const char* id;
    const char* title;
    Pos2 pos;
    Vec2 size;
    bool open = true;
    std::optional<Rect> rect{};
    bool content_ran = false;
    void show(Context& ctx) {
        // Reset first, so that a frame in which the window skips its content leaves this false
        // instead of keeping the last frame's value.
        content_ran = false;
        const auto r = Window(id_of(id), title).default_pos(pos).default_size(size).open(&open).show(ctx, [&](Ui& ui) {
            content_ran = true;
            ui.allocate_space({40, 20});
        });
        // An empty result from show() means no window this frame, and the old rect is dropped with
        // it.
        rect = r ? std::optional<Rect>(r->response.rect) : std::nullopt;
    }
    // Where the title bar and the close control are, for the window's margin and bar height.
    Pos2 title_bar() const { return {rect->min.x + 30, rect->min.y + 15}; }
    // Like title_bar(), this dereferences rect and may be called only after a frame that showed
    // the window. For a window from {40, 30} to {620, 490} it gives {605, 45}.
    Pos2 close() const { return {rect->max.x - 15, rect->min.y + 15}; }
};

TEST(Windows, ToolWindowsShowAtTheirDefaultsWithTheirTitles) {
    const Tool tools[] = {{"connections-window", "Connections", {40, 30}, {580, 460}},
                          {"patch-json-inspector", "Document", {120, 60}, {760, 560}}};
    // A copy, because show() writes to the Tool and the array is const. The fresh harness for each
    // tool keeps one window's remembered place from reaching the next.
    for (Tool t : tools) {
        SCOPED_TRACE(t.title);
        Harness h;
        const FullOutput* out = nullptr;
        for (int i = 0; i < 2; ++i) out = &h.run_frame([&](Context& ctx) { t.show(ctx); });
        ASSERT_TRUE(t.rect);
        EXPECT_EQ(*t.rect, (Rect{t.pos, t.pos + t.size}));
        const AccessNode* n = access_node(*out, id_of(t.id));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->role, Role::Window);
        EXPECT_EQ(n->name, t.title);
    }
}

TEST(Windows, RememberedPlaceWinsOverDefaultsAndTheScreenHoldsIt) {
    Harness h({1000, 650});
    Tool t{"w", "Macros", {900, 600}, {300, 200}};
    for (int i = 0; i < 2; ++i) h.run_frame([&](Context& ctx) { t.show(ctx); });
    // The defaults ask for {900, 600} to {1200, 800}, which is 200 too far right and 150 too far
    // down on a 1000 by 650 screen. The window is shifted by that much and keeps its size.
    EXPECT_EQ(*t.rect, (Rect{{700, 450}, {1000, 650}}));  // pulled inside the screen
    t.pos = {100, 100};
    h.run_frame([&](Context& ctx) { t.show(ctx); });
    EXPECT_EQ(t.rect->min, (Pos2{700, 450}));  // a default only
    // Moved by its title bar; a changed default does not move it back.
    const Pos2 grab = t.title_bar();
    // Press, move and release each get a frame of their own, so the drag is seen as it would be
    // from a real pointer. The release repeats the last position and adds no further movement.
    h.run_frame({Harness::press(grab)}, [&](Context& ctx) { t.show(ctx); });
    h.run_frame({Harness::move(grab - Vec2{200, 100})}, [&](Context& ctx) { t.show(ctx); });
    h.run_frame({Harness::release(grab - Vec2{200, 100})}, [&](Context& ctx) { t.show(ctx); });
    t.pos = {10, 10};
    h.run_frame([&](Context& ctx) { t.show(ctx); });
    // {700, 450} less the drag of {200, 100}.
    EXPECT_EQ(t.rect->min, (Pos2{500, 350}));
    // Resized at its corner, within the minimum size.
    const Pos2 corner = t.rect->max - Vec2{2, 2};
    h.run_frame({Harness::press(corner)}, [&](Context& ctx) { t.show(ctx); });
    // Pulling the corner by 400 both ways would turn a 300 by 200 window inside out, so the size
    // that remains is the minimum.
    h.run_frame({Harness::move(corner - Vec2{400, 400})}, [&](Context& ctx) { t.show(ctx); });
    h.run_frame({Harness::release(corner - Vec2{400, 400})}, [&](Context& ctx) { t.show(ctx); });
    h.run_frame([&](Context& ctx) { t.show(ctx); });
    EXPECT_EQ(t.rect->width(), 96.0f);
    EXPECT_EQ(t.rect->height(), 32.0f);
    // The left and top edges move the window as they resize it.
    for (const auto& [edge, by] : {std::pair{Pos2{t.rect->min.x + 1, t.rect->center().y}, Vec2{-100, 0}},
                                   std::pair{Pos2{t.rect->center().x - 40, t.rect->min.y + 1}, Vec2{0, -50}}}) {
        // Both edge points are taken before either drag, from the rect {500, 350} to {596, 382}.
        // The top point is {508, 351}, which still lies on the top edge after the left edge has
        // gone out to 400.
        h.run_frame({Harness::press(edge)}, [&](Context& ctx) { t.show(ctx); });
        h.run_frame({Harness::move(edge + by)}, [&](Context& ctx) { t.show(ctx); });
        h.run_frame({Harness::release(edge + by)}, [&](Context& ctx) { t.show(ctx); });
    }
    h.run_frame([&](Context& ctx) { t.show(ctx); });
    // The right and bottom edges have stayed at 596 and 382; only the dragged sides moved, by 100
    // and by 50.
    EXPECT_EQ(*t.rect, (Rect{{400, 300}, {596, 382}}));
}

TEST(Windows, WithoutASizeTheyFollowTheirContent) {
    Harness h;
    float wide = 40;
    std::optional<Rect> rect;
    const auto show = [&](Context& ctx) {
        rect = Window(id_of("auto"), "Tuning")
                   .default_pos({50, 50})
                   .show(ctx,
                         [&](Ui& ui) {
                             // Reads wide by reference, so assigning it between frames changes the
                             // content without a new callback.
                             ui.allocate_space({wide, 20});
                         })
                   ->response.rect;
    };
    for (int i = 0; i < 2; ++i) h.run_frame(show);
    const float first = rect->width();
    // Only a lower bound, because something other than this narrow content may set the width. At
    // 300 below, the content decides it and the sum is exact.
    EXPECT_GE(first, 40.0f + 12.0f);  // the content and the margins
    wide = 300;
    for (int i = 0; i < 2; ++i) h.run_frame(show);
    EXPECT_EQ(rect->width(), 300.0f + 12.0f);
    wide = 40;
    for (int i = 0; i < 2; ++i) h.run_frame(show);
    // Shrinks back as well: having once been wide does not hold the window open.
    EXPECT_EQ(rect->width(), first);
}

TEST(Windows, TheCloseControlClearsTheFlagAndNothingShowsAfter) {
    Harness h;
    Tool t{"w", "Connections", {40, 30}, {580, 460}};
    for (int i = 0; i < 2; ++i) h.run_frame([&](Context& ctx) { t.show(ctx); });
    const Pos2 close = t.close();
    // Press and release in one frame make a complete click. The flag is cleared within that frame,
    // and the frame after it is the first to start with open already false.
    h.run_frame({Harness::press(close), Harness::release(close)}, [&](Context& ctx) { t.show(ctx); });
    EXPECT_FALSE(t.open);
    const FullOutput& out = h.run_frame([&](Context& ctx) { t.show(ctx); });
    EXPECT_FALSE(t.rect);
    EXPECT_FALSE(t.content_ran);
    EXPECT_TRUE(out.shapes.empty());
}

// B is shown after A and starts on top. The click at {120, 120} is inside A, which begins at {100,
// 100}, but outside B, which begins at {200, 150}, so it can reach the lower window.
TEST(Windows, APressRaisesTheLowerOfTwoOverlappingWindows) {
    Harness h;
    Tool a{"a", "A", {100, 100}, {300, 200}}, b{"b", "B", {200, 150}, {300, 200}};
    const auto both = [&](Context& ctx) {
        a.show(ctx);
        b.show(ctx);
    };
    for (int i = 0; i < 2; ++i) h.run_frame(both);
    const LayerId la{Order::Middle, id_of("a")}, lb{Order::Middle, id_of("b")};
    ASSERT_TRUE(h.ctx().layer_above(lb, la));
    h.run_frame({Harness::press({120, 120}), Harness::release({120, 120})}, both);
    h.run_frame(both);
    EXPECT_TRUE(h.ctx().layer_above(la, lb));
    // {250, 200} lies in both rects, so the answer depends on stacking alone.
    EXPECT_EQ(h.ctx().layer_under({250, 200}), la);  // the overlap now belongs to A
}

}  // namespace
}  // namespace orrin::ulvar::gui
