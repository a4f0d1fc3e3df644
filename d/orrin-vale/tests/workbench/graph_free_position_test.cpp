#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "orrin/vale/workbench/graph/paint/free_position.hpp"

namespace orrin::vale::workbench {
namespace {

using ulvar::gui::Pos2;
using ulvar::gui::Rect;
using ulvar::gui::Vec2;

const Vec2 kSize{300.0f, 100.0f};

TEST(FreeModulePosition, TheNearestClearCandidateWinsTheFirstFoundOnTies) {
    const Rect bounds{{0.0f, 0.0f}, {1000.0f, 800.0f}};
    // A box over the preferred point: below it (24 clear) is nearer than right of it.
    const std::vector<Rect> one{{{100.0f, 100.0f}, {400.0f, 200.0f}}};
    FreePosition p = find_free_module_position(one, kSize, bounds, Pos2{100.0f, 100.0f});
    EXPECT_EQ(p, (FreePosition{{0.0f, 224.0f}, true}));
    // Above it: 100 − 24 − 100 < 0 is limited to the top, where the row is
    // blocked, so x moves past the box.
    p = find_free_module_position(one, kSize, bounds, Pos2{450.0f, 0.0f});
    EXPECT_EQ(p, (FreePosition{{424.0f, 0.0f}, true}));
    // Equally near (0, 0) from (0, 224) and (424, 0) cannot tie here; two
    // equal candidates keep the first found: the bounds' top before any box's.
    const std::vector<Rect> far{{{700.0f, 0.0f}, {900.0f, 50.0f}}};
    EXPECT_EQ(find_free_module_position(far, kSize, bounds, std::nullopt).at, (Pos2{0.0f, 0.0f}));
    for (const Rect& box : one) EXPECT_FALSE(overlaps_with_margin({0.0f, 224.0f}, kSize, box));
}

TEST(FreeModulePosition, BoundsThatFitNothingAreWidenedRightOfEveryBox) {
    struct Case {
        const char* what;
        std::vector<Rect> boxes;
        Rect bounds;
        FreePosition expected;
    };
    const Case cases[] = {
        // A box reaching past the bounds: widened to its right + 24 + w + 24.
        {"wide box", {{{0.0f, 0.0f}, {1500.0f, 400.0f}}}, {{0.0f, 0.0f}, {1000.0f, 400.0f}}, {{1524.0f, 0.0f}, true}},
        // Bounds lower than the box: widened to the box's height.
        {"short bounds", {}, {{10.0f, 20.0f}, {1000.0f, 50.0f}}, {{10.0f, 20.0f}, true}},
        // Narrower than the box: the widened bounds take it at their left.
        {"narrow bounds", {}, {{0.0f, 0.0f}, {100.0f, 800.0f}}, {{0.0f, 0.0f}, true}},
        // Nothing at all fits (an infinite box): the widened x at the top.
        {"endless box",
         {{{0.0f, 0.0f}, {std::numeric_limits<float>::infinity(), 800.0f}}},
         {{0.0f, 0.0f}, {1000.0f, 800.0f}},
         {{std::numeric_limits<float>::infinity(), 0.0f}, true}},
    };
    for (const Case& c : cases) {
        const FreePosition p = find_free_module_position(c.boxes, kSize, c.bounds, std::nullopt);
        EXPECT_EQ(p, c.expected) << c.what;
        for (const Rect& box : c.boxes) EXPECT_FALSE(p.found && overlaps_with_margin(p.at, kSize, box)) << c.what;
    }
    // A full view of boxes with another one lower down at the right: the new
    // box goes right of the view, clear of the boxes of its rows only.
    std::vector<Rect> full;
    for (float x = 0.0f; x < 1000.0f; x += 320.0f) {
        for (float y = 0.0f; y < 800.0f; y += 120.0f) full.push_back({{x, y}, {x + 300.0f, y + 100.0f}});
    }
    full.push_back({{1100.0f, 600.0f}, {1400.0f, 700.0f}});
    const FreePosition p = find_free_module_position(full, kSize, {{0.0f, 0.0f}, {1000.0f, 800.0f}}, std::nullopt);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.at, (Pos2{1284.0f, 0.0f}));
    for (const Rect& box : full) EXPECT_FALSE(overlaps_with_margin(p.at, kSize, box));
}

TEST(FreeModulePosition, BrokenRectanglesStillGiveAPosition) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Rect> boxes{
        {{nan, 0.0f}, {100.0f, nan}}, {{0.0f, 0.0f}, {300.0f, 100.0f}}, {{nan, nan}, {nan, nan}}};
    const FreePosition p = find_free_module_position(boxes, kSize, {{0.0f, 0.0f}, {1000.0f, 800.0f}}, std::nullopt);
    EXPECT_TRUE(p.found);
    EXPECT_FALSE(overlaps_with_margin(p.at, kSize, boxes[1]));
    const FreePosition q = find_free_module_position(boxes, {nan, 10.0f}, {{nan, 0.0f}, {nan, nan}}, Pos2{nan, nan});
    EXPECT_FALSE(q.found);
}

}  // namespace
}  // namespace orrin::vale::workbench
