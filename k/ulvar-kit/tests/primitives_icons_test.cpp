/*
 * Checks the shapes that paint_icon and IconPen add to a gui::ShapeBuffer, without rendering any
 * pixels. One helper draws a whole icon and another runs a list of pen calls on an equal painter,
 * so the two results can be compared shape by shape. The pen tests pin down the geometry of lines,
 * corners, arcs and rectangles. The icon tests build on that: a table repeats many icons as pen
 * calls, and further checks cover the drawing bounds and the minimum sizes of small icons.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::Color32;
using gui::Pos2;
using gui::Rect;

// Opaque on purpose: a translucent colour gets no end caps, which would change the number of
// shapes.
const Color32 kInk = Color32::rgb(30, 40, 50);
constexpr float kPi = std::numbers::pi_v<float>;

// Copies the shapes out, so the result outlives the local buffer of the helper that calls this.
std::vector<gui::Shape> shapes_of(const gui::ShapeBuffer& buffer) {
    std::vector<gui::Shape> out;
    for (const auto& s : buffer.shapes) {
        out.push_back(s.shape);
    }
    return out;
}

// The default rectangle is 20 points wide and high, which makes one icon unit one point. Expected
// values can then be written in icon units.
std::vector<gui::Shape> icon_shapes(KitIcon icon, Rect rect = {{0, 0}, {20, 20}}, Color32 color = kInk) {
    gui::ShapeBuffer buffer;
    gui::Painter p(buffer, gui::LayerId::background(), Rect{{-100, -100}, {1000, 1000}});
    paint_icon(icon, p, rect, color);
    return shapes_of(buffer);
}

// Uses the same layer and clip rectangle as icon_shapes, so a difference between the two results
// comes from the drawing calls. The rectangle must be one that IconPen::create accepts, since the
// pen is used directly.
std::vector<gui::Shape> pen_shapes(const std::function<void(IconPen&)>& draw, Rect rect = {{0, 0}, {20, 20}},
                                   Color32 color = kInk) {
    gui::ShapeBuffer buffer;
    gui::Painter p(buffer, gui::LayerId::background(), Rect{{-100, -100}, {1000, 1000}});
    auto pen = IconPen::create(p, rect, color);
    draw(*pen);
    return shapes_of(buffer);
}

// Throws std::bad_variant_access when the shape is of another kind, which fails the test. The
// reference points into the shape passed in and is valid only as long as that shape is.
template <class T>
const T& as(const gui::Shape& s) {
    return std::get<T>(s.kind);
}

// These two take a vector by value so that the tests can pass braced point lists. The default
// radius here is the one used by table entries that name none.
void path(IconPen& pen, std::vector<Pos2> points, float radius = 0.38f) { pen.path_stroke(points, radius); }
void outline(IconPen& pen, std::vector<Pos2> points, float radius) { pen.outline(points, radius); }

TEST(KitIconPen, SquareCentredInTheRectangleOrNoPen) {
    gui::ShapeBuffer buffer;
    gui::Painter p(buffer, gui::LayerId::background(), Rect{{0, 0}, {100, 100}});
    // The rectangle is 30 by 20, so the square has a side of 20. Half of the spare 10 goes to the
    // left, giving x = 10 + 5 = 15, and 20 points over 20 units give a scale of 1.
    const auto pen = IconPen::create(p, Rect{{10, 30}, {40, 50}}, kInk);
    ASSERT_TRUE(pen);
    EXPECT_EQ(pen->origin(), (Pos2{15, 30}));
    EXPECT_EQ(pen->scale(), 1.0f);
    EXPECT_EQ(pen->stroke(), (gui::Stroke{1.42f, kInk}));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero, negative, infinite and undefined sizes give no pen, and paint_icon then draws nothing.
    for (const Rect r :
         {Rect{{0, 0}, {0, 20}}, Rect{{0, 0}, {-5, 20}}, Rect{{0, 0}, {inf, inf}}, Rect{{0, 0}, {nan, nan}}}) {
        EXPECT_FALSE(IconPen::create(p, r, kInk));
        EXPECT_TRUE(icon_shapes(KitIcon::Home, r).empty());
    }
    EXPECT_TRUE(IconPen::create(p, Rect{{0, 0}, {nan, 20}}, kInk));  // a width that is not a number: the height
    // Values beyond the set of icons are accepted by paint_icon and draw nothing.
    EXPECT_TRUE(icon_shapes(static_cast<KitIcon>(230)).empty());
    EXPECT_TRUE(icon_shapes(static_cast<KitIcon>(255)).empty());
}

TEST(KitIconPen, LineIsAStadiumWithAFloorOnItsHalfWidth) {
    auto shapes = pen_shapes([](IconPen& pen) { pen.line(2, 10, 18, 10, 1.42f); });
    ASSERT_EQ(shapes.size(), 1u);
    const auto& stadium = as<gui::PathShape>(shapes[0]);
    // Seven points run round each end. Points 0 to 6 surround the end at x = 18, with point 3 at
    // its tip, and points 7 to 13 surround the start, with point 10 at its tip. Half the width is
    // 0.71, hence 18.71 and 1.29.
    ASSERT_EQ(stadium.points.size(), 14u);
    EXPECT_TRUE(stadium.closed);
    EXPECT_EQ(stadium.fill, kInk);
    // The line is a filled outline, so the colour sits in the fill and the stroke stays empty.
    EXPECT_EQ(stadium.stroke, gui::Stroke{});
    EXPECT_NEAR(stadium.points[0].x, 18.0f, 1e-5f);  // end + w at θ − π/2
    EXPECT_NEAR(stadium.points[0].y, 9.29f, 1e-5f);
    EXPECT_NEAR(stadium.points[3].x, 18.71f, 1e-5f);
    EXPECT_NEAR(stadium.points[10].x, 1.29f, 1e-5f);

    // 2 points high: 1.42 × 0.5 × 0.1 = 0.071, floored at 0.45.
    shapes = pen_shapes([](IconPen& pen) { pen.line(0, 10, 20, 10, 1.42f); }, Rect{{0, 0}, {2, 2}});
    // Assigning to shapes ended the life of the earlier path, so a new reference is taken here.
    const auto& thin = as<gui::PathShape>(shapes[0]);
    // Points 0 and 6 lie on opposite sides of the same end, so their distance is the full width,
    // twice the floor of 0.45.
    EXPECT_NEAR(thin.points[6].y - thin.points[0].y, 0.9f, 1e-5f);
    // A line without length has no direction to build a stadium from and becomes a dot. At 2
    // points a unit is 0.1 points, so its centre at 5 lands on 0.5.
    shapes = pen_shapes([](IconPen& pen) { pen.line(5, 5, 5, 5, 1.42f); }, Rect{{0, 0}, {2, 2}});
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(as<gui::CircleShape>(shapes[0]).radius, 0.45f);
    EXPECT_EQ(as<gui::CircleShape>(shapes[0]).center, (Pos2{0.5f, 0.5f}));
}

TEST(KitIconPen, RoundedCorners) {
    // At 20 points an icon unit is one point: the path the pen adds holds the rounded points.
    const auto stroked = [](const std::vector<Pos2>& points, float radius) {
        // The lambda returns a copy of the points, made before the temporary vector of shapes is
        // destroyed.
        return as<gui::PathShape>(pen_shapes([&](IconPen& pen) { pen.path_stroke(points, radius); })[0]).points;
    };
    // Two points have no corner between them, so the radius has no effect.
    const std::vector<Pos2> two{{0, 0}, {10, 0}};
    EXPECT_EQ(stroked(two, 1.0f), two);
    // A radius as small as 0.02 leaves even a right angle sharp.
    const std::vector<Pos2> right_angle{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(stroked(right_angle, 0.02f), right_angle);
    // 179.8°: nearly straight, stays sharp.
    const float dy = std::tan(0.2f * kPi / 180.0f) * 10.0f;
    const std::vector<Pos2> straight{{0, 0}, {10, dy}, {20, 0}};
    EXPECT_EQ(stroked(straight, 1.0f), straight);

    auto rounded = stroked(right_angle, 1.0f);
    // The corner point is replaced by six points on an arc, and the two end points remain.
    ASSERT_EQ(rounded.size(), 8u);
    EXPECT_EQ(rounded.front(), right_angle.front());
    EXPECT_EQ(rounded.back(), right_angle.back());
    // On a right angle the arc begins one radius before the corner and ends one radius after it,
    // at (9, 0) and (10, 1).
    EXPECT_NEAR(rounded[1].x, 9.0f, 1e-5f);
    EXPECT_NEAR(rounded[1].y, 0.0f, 1e-5f);
    EXPECT_NEAR(rounded[6].x, 10.0f, 1e-5f);
    EXPECT_NEAR(rounded[6].y, 1.0f, 1e-5f);

    // Short legs: the tangent points stop at 45 % of the shorter one.
    rounded = stroked({{0, 0}, {2, 0}, {2, 1}}, 5.0f);
    // The legs are 2 and 1 long, so the limit is 0.45 × 1 whatever the radius asks for. The arc
    // runs from (1.55, 0) to (2, 0.45).
    EXPECT_NEAR(rounded[1].x, 2.0f - 0.45f, 1e-5f);
    EXPECT_NEAR(rounded[6].y, 0.45f, 1e-5f);

    // A closed triangle rounds every corner.
    const auto closed = pen_shapes([](IconPen& pen) { outline(pen, {{0, 0}, {10, 0}, {5, 8}}, 1.0f); });
    // Three corners of six points each. A closed path has no end points to keep, which is why this
    // is not 20.
    EXPECT_EQ(as<gui::PathShape>(closed[0]).points.size(), 18u);
}

TEST(KitIconPen, SegmentFloorsCapsAndRadiusClamp) {
    // Asking for 2 segments yields 6, seen as seven points. The floors differ by call: 4 segments
    // for circle, 8 for cubic and 12 for ellipse.
    auto shapes = pen_shapes([](IconPen& pen) { pen.arc(2, 10, 10, 5, 5, 0, kPi); });
    ASSERT_EQ(shapes.size(), 3u);  // the path and two caps
    EXPECT_EQ(as<gui::PathShape>(shapes[0]).points.size(), 7u);
    // A cap has half the stroke width as its radius, 1.42 / 2.
    EXPECT_EQ(as<gui::CircleShape>(shapes[1]).radius, 0.71f);
    shapes = pen_shapes([](IconPen& pen) { pen.circle(1, 10, 10, 5, 0, kPi); });
    EXPECT_EQ(as<gui::PathShape>(shapes[0]).points.size(), 5u);
    shapes = pen_shapes([](IconPen& pen) { pen.cubic(3, {3, 3}, {5, 3}, {8, 8}, {9, 9}); });
    EXPECT_EQ(as<gui::PathShape>(shapes[0]).points.size(), 9u);
    shapes = pen_shapes([](IconPen& pen) { pen.ellipse(6, 10, 10, 5, 3); });
    ASSERT_EQ(shapes.size(), 1u);
    // A full ellipse is closed, so the first point is not repeated: 12 segments need 12 points. It
    // has no ends and therefore no caps.
    EXPECT_EQ(as<gui::PathShape>(shapes[0]).points.size(), 12u);
    EXPECT_TRUE(as<gui::PathShape>(shapes[0]).closed);

    // Translucent icons get no caps; a transparent one strokes nothing.
    shapes = pen_shapes(
        [](IconPen& pen) {
            path(pen, {{3, 3}, {10, 10}, {17, 3}});
        },
        {{0, 0}, {20, 20}}, Color32{15, 20, 25, 128});
    // Only the path is left. A translucent cap lying over the end of the stroke would blend twice
    // and show as a darker spot.
    ASSERT_EQ(shapes.size(), 1u);
    shapes = pen_shapes([](IconPen& pen) { path(pen, {{3, 3}, {17, 3}}); }, {{0, 0}, {20, 20}}, Color32{});
    // The path is still added for a transparent colour, but with an empty stroke.
    EXPECT_EQ(as<gui::PathShape>(shapes[0]).stroke, gui::Stroke{});
    // One point makes no segment, so nothing is added.
    EXPECT_TRUE(pen_shapes([](IconPen& pen) { pen.stroke_points({{1, 1}}); }).empty());

    // 2.2 units at 1000 points is 110; 3 units would be 150 and stays at 127.
    shapes = pen_shapes([](IconPen& pen) { pen.round_rect(2, 2, 18, 18, 3); }, Rect{{0, 0}, {1000, 1000}});
    EXPECT_EQ(as<gui::RectShape>(shapes[0]).corner_radius, gui::CornerRadius::same(127));
    // With an inside stroke the border stays within the given rectangle.
    EXPECT_EQ(as<gui::RectShape>(shapes[0]).stroke_kind, gui::StrokeKind::Inside);
    shapes = pen_shapes([](IconPen& pen) { pen.fill_round_rect(2, 2, 18, 18, 2.2f); }, Rect{{0, 0}, {1000, 1000}});
    EXPECT_EQ(as<gui::RectShape>(shapes[0]).corner_radius, gui::CornerRadius::same(110));
}

// The icons the style is set by, as drawn out: the same pen calls give the same shapes.
TEST(KitIconSet, DrawnOutIconsHandThePenTheirPoints) {
    using Draw = std::function<void(IconPen&)>;
    // The inner drawing is captured by value because the returned function outlives the parameter.
    // The ring is drawn first, and that order counts when shapes are compared by index.
    const auto ring_and = [](Draw inner) {
        return Draw([inner](IconPen& pen) {
            pen.ring(10, 10, 7.2f);
            inner(pen);
        });
    };
    // Kept apart from the table entry, which captures it by reference. It has to stay alive while
    // the table is used.
    const auto speaker = [](IconPen& pen) {
        outline(pen, {{3.5f, 8}, {6.8f, 8}, {11, 4.5f}, {11, 15.5f}, {6.8f, 12}, {3.5f, 12}}, 0.45f);
    };
    // The order of the calls inside an entry matters as much as their values, because shape i of
    // the icon is compared with shape i of the entry.
    const std::vector<std::pair<KitIcon, Draw>> table = {
        {KitIcon::Home,
         [](IconPen& pen) {
             path(pen, {{3, 9.2f}, {10, 3}, {17, 9.2f}});
             path(pen,
                  {{5, 8}, {5, 16.8f}, {8.6f, 16.8f}, {8.6f, 12}, {11.4f, 12}, {11.4f, 16.8f}, {15, 16.8f}, {15, 8}});
         }},
        {KitIcon::Search,
         [](IconPen& pen) {
             pen.ring(8.6f, 8.6f, 5.1f);
             pen.line(12.3f, 12.3f, 17, 17, 1.42f);
         }},
        {KitIcon::ChevronLeft,
         [](IconPen& pen) {
             path(pen, {{12.2f, 5}, {7.2f, 10}, {12.2f, 15}});
         }},
        {KitIcon::ChevronRight,
         [](IconPen& pen) {
             path(pen, {{7.8f, 5}, {12.8f, 10}, {7.8f, 15}});
         }},
        {KitIcon::ChevronUp,
         [](IconPen& pen) {
             path(pen, {{5, 12.2f}, {10, 7.2f}, {15, 12.2f}});
         }},
        {KitIcon::ChevronDown,
         [](IconPen& pen) {
             path(pen, {{5, 7.8f}, {10, 12.8f}, {15, 7.8f}});
         }},
        {KitIcon::ArrowLeft,
         [](IconPen& pen) {
             // The shaft ends at (3.8, 10), the same point as the tip of the arrowhead.
             pen.line(16.5f, 10, 3.8f, 10, 1.42f);
             path(pen, {{8.6f, 5.2f}, {3.8f, 10}, {8.6f, 14.8f}});
         }},
        {KitIcon::ExternalLink,
         [](IconPen& pen) {
             path(pen, {{9.2f, 4.6f}, {3.6f, 4.6f}, {3.6f, 16.4f}, {15.4f, 16.4f}, {15.4f, 10.8f}}, 1.6f);
             path(pen, {{11.8f, 3.4f}, {16.6f, 3.4f}, {16.6f, 8.2f}});
             pen.line(9.6f, 10.4f, 16.4f, 3.6f, 1.42f);
         }},
        {KitIcon::MoreHorizontal,
         [](IconPen& pen) {
             for (const float x : {5.0f, 10.0f, 15.0f}) pen.dot(x, 10, 1.25f);
         }},
        {KitIcon::MoreVertical,
         [](IconPen& pen) {
             for (const float y : {5.0f, 10.0f, 15.0f}) pen.dot(10, y, 1.25f);
         }},
        {KitIcon::GripVertical,
         [](IconPen& pen) {
             // Goes down one column and then the other. Swapping the loops would give the same
             // picture but another order of shapes, and the comparison would fail.
             for (const float x : {7.6f, 12.4f})
                 for (const float y : {5.0f, 10.0f, 15.0f}) pen.dot(x, y, 1.05f);
         }},
        {KitIcon::GripHorizontal,
         [](IconPen& pen) {
             // Here the rows are the outer loop, the reverse of the vertical grip.
             for (const float y : {7.6f, 12.4f})
                 for (const float x : {5.0f, 10.0f, 15.0f}) pen.dot(x, y, 1.05f);
         }},
        {KitIcon::Compass, ring_and([](IconPen& pen) {
             // Opposite corners mirror each other through the centre (10, 10): 13.4 pairs with 6.6
             // and 11.3 with 8.7.
             outline(pen, {{13.4f, 6.6f}, {11.3f, 11.3f}, {6.6f, 13.4f}, {8.7f, 8.7f}}, 0.45f);
         })},
        {KitIcon::Folder,
         [](IconPen& pen) {
             outline(pen, {{2.8f, 4.2f}, {8, 4.2f}, {9.8f, 6.2f}, {17.2f, 6.2f}, {17.2f, 16.2f}, {2.8f, 16.2f}}, 1.4f);
         }},
        {KitIcon::Plus,
         [](IconPen& pen) {
             pen.line(10, 4, 10, 16, 1.42f);
             pen.line(4, 10, 16, 10, 1.42f);
         }},
        {KitIcon::Close,
         [](IconPen& pen) {
             pen.line(5, 5, 15, 15, 1.42f);
             pen.line(15, 5, 5, 15, 1.42f);
         }},
        {KitIcon::Trash,
         [](IconPen& pen) {
             pen.line(3.5f, 5.5f, 16.5f, 5.5f, 1.42f);
             path(pen, {{7.5f, 5.5f}, {7.5f, 3.4f}, {12.5f, 3.4f}, {12.5f, 5.5f}});
             path(pen, {{5.2f, 5.5f}, {6, 16.8f}, {14, 16.8f}, {14.8f, 5.5f}});
             pen.line(8.5f, 8.5f, 8.8f, 14, 1.42f);
             pen.line(11.5f, 8.5f, 11.2f, 14, 1.42f);
         }},
        {KitIcon::Play,
         [](IconPen& pen) {
             const std::vector<Pos2> pts{{6, 3.9f}, {16.2f, 10}, {6, 16.1f}};
             // The triangle is filled with rounded corners. The radius of 1.15 is checked again at
             // 10 points further down.
             pen.fill(pts, 1.15f);
         }},
        {KitIcon::Pause,
         [](IconPen& pen) {
             pen.fill_round_rect(5.5f, 4.5f, 8.5f, 15.5f, 1.2f);
             pen.fill_round_rect(11.5f, 4.5f, 14.5f, 15.5f, 1.2f);
         }},
        {KitIcon::Stop, [](IconPen& pen) { pen.fill_round_rect(5, 5, 15, 15, 2.2f); }},
        {KitIcon::Record,
         [](IconPen& pen) {
             // The dot comes before the ring, so this entry cannot use ring_and, which draws the
             // ring first.
             pen.dot(10, 10, 4.6f);
             pen.ring(10, 10, 7.2f);
         }},
        {KitIcon::Volume,
         [&](IconPen& pen) {
             speaker(pen);
             // Both arcs share the centre (11.5, 10) and open symmetrically to the right, 0.8
             // radians above and below the horizontal.
             pen.circle(8, 11.5f, 10, 3, -0.8f, 0.8f);
             pen.circle(10, 11.5f, 10, 5.3f, -0.8f, 0.8f);
         }},
        {KitIcon::Check,
         [](IconPen& pen) {
             path(pen, {{4, 10.2f}, {8, 14.2f}, {16, 6}});
         }},
        {KitIcon::Info, ring_and([](IconPen& pen) {
             pen.dot(10, 6.6f, 0.9f);
             pen.line(10, 9.4f, 10, 14, 1.42f);
         })},
        {KitIcon::Warning,
         [](IconPen& pen) {
             outline(pen, {{10, 2.9f}, {17.5f, 16.3f}, {2.5f, 16.3f}}, 1.45f);
             pen.line(10, 8.2f, 10, 12.1f, 1.42f);
             pen.dot(10, 14.3f, 0.85f);
         }},
        {KitIcon::CheckCircle, ring_and([](IconPen& pen) {
             path(pen, {{6.8f, 10.2f}, {9, 12.4f}, {13.4f, 7.8f}});
         })},
        {KitIcon::Bell,
         [](IconPen& pen) {
             // With y growing downwards, the angles from π to 2π trace the upper half. The arc
             // runs from (5.5, 8.5) to (14.5, 8.5), where the path below begins and ends.
             pen.circle(12, 10, 8.5f, 4.5f, kPi, 2 * kPi);
             path(pen, {{5.5f, 8.5f}, {5.5f, 12.5f}, {3.8f, 14.5f}, {16.2f, 14.5f}, {14.5f, 12.5f}, {14.5f, 8.5f}});
             // The lower half of a small circle, stopped 0.15 radians short of the horizontal at
             // both ends.
             pen.circle(8, 10, 14.6f, 1.8f, 0.15f, kPi - 0.15f);
         }},
        {KitIcon::User,
         [](IconPen& pen) {
             pen.ring(10, 6.4f, 3.2f);
             // The upper half of a circle around (10, 16.8) has its top at 10.6, one unit below
             // the lowest point of the head ring at 9.6.
             pen.circle(14, 10, 16.8f, 6.2f, kPi, 2 * kPi);
         }},
        {KitIcon::Settings,
         [](IconPen& pen) {
             std::vector<Pos2> pts;
             // Eight teeth, 45 degrees apart, with four points each: inner, outer, outer, inner.
             // For k = 0 the outer corners are close to (17.27, 8.94) and (17.27, 11.06). The
             // angles must keep rising within a tooth, or the outline would cross itself.
             for (int k = 0; k < 8; ++k) {
                 const float e = static_cast<float>(k) * kPi / 4;
                 pts.push_back({10 + 5.45f * std::cos(e - 0.215f), 10 + 5.45f * std::sin(e - 0.215f)});
                 pts.push_back({10 + 7.35f * std::cos(e - 0.145f), 10 + 7.35f * std::sin(e - 0.145f)});
                 pts.push_back({10 + 7.35f * std::cos(e + 0.145f), 10 + 7.35f * std::sin(e + 0.145f)});
                 pts.push_back({10 + 5.45f * std::cos(e + 0.215f), 10 + 5.45f * std::sin(e + 0.215f)});
             }
             // A failed assertion returns from this lambda only, so the test then goes on to
             // compare the shapes.
             ASSERT_EQ(pts.size(), 32u);
             pen.outline(pts, 0.42f);
             pen.ring(10, 10, 2.4f);
         }},
        {KitIcon::Loader,
         [](IconPen& pen) {
             // Spokes run outwards from radius 4 to 7.2. The first goes from (14, 10) to (17.2,
             // 10).
             for (int k = 0; k < 8; ++k) {
                 const float a = static_cast<float>(k) * kPi / 4;
                 pen.line(10 + 4 * std::cos(a), 10 + 4 * std::sin(a), 10 + 7.2f * std::cos(a), 10 + 7.2f * std::sin(a),
                          1.42f);
             }
         }},
        {KitIcon::Sun,
         [](IconPen& pen) {
             pen.ring(10, 10, 3.6f);
             // The rays start at 5.4, clear of the ring at 3.6. For k = 2 the ray points straight
             // down, from (10, 15.4) to (10, 17.4).
             for (int k = 0; k < 8; ++k) {
                 const float a = static_cast<float>(k) * kPi / 4;
                 pen.line(10 + 5.4f * std::cos(a), 10 + 5.4f * std::sin(a), 10 + 7.4f * std::cos(a),
                          10 + 7.4f * std::sin(a), 1.42f);
             }
         }},
        {KitIcon::Eye,
         [](IconPen& pen) {
             // Evaluates a cubic curve at t between 0 and 1. For the upper lid at t = 0.5 the
             // result is (10, 5.35).
             const auto bezier = [](Pos2 a, Pos2 b, Pos2 c, Pos2 d, float t) {
                 const float u = 1 - t;
                 return Pos2{u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
                             u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
             };
             std::vector<Pos2> pts;
             // Stops at 15/16, because the point at t = 1 is the first point of the lower lid.
             // Likewise the lower lid leaves out its end, which is where the upper one starts.
             // Repeating them would add edges without length to the closed outline.
             for (int k = 0; k < 16; ++k)
                 pts.push_back(bezier({2.2f, 10}, {6, 3.8f}, {14, 3.8f}, {17.8f, 10}, k / 16.0f));
             for (int k = 0; k < 16; ++k)
                 pts.push_back(bezier({17.8f, 10}, {14, 16.2f}, {6, 16.2f}, {2.2f, 10}, k / 16.0f));
             pen.outline(pts, 0.45f);
             pen.ring(10, 10, 2.35f);
         }},
    };
    for (const auto& [icon, draw] : table) {
        SCOPED_TRACE(static_cast<int>(icon));
        // The second rectangle is 48 by 33, so the square has a side of 33, a scale of 1.65 and
        // its origin at (10.5, 7). It catches coordinates that are right only at scale 1 and
        // origin 0.
        for (const Rect r : {Rect{{0, 0}, {20, 20}}, Rect{{3, 7}, {51, 40}}}) {
            const auto got = icon_shapes(icon, r);
            const auto want = pen_shapes(draw, r);
            // Asserted so that the loop cannot index past the end of the shorter list.
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i], want[i]) << "shape " << i;
            }
        }
    }
}

// Every point a shape is built from, with how far its outer edge may reach past it.
void for_each_point(const gui::Shape& s, const std::function<void(Pos2, float)>& f) {
    if (const auto* p = std::get_if<gui::PathShape>(&s.kind)) {
        // A filled 14-point path is a line's stadium: its points lie on the outer edge.
        const float edge = p->fill.a != 0 && p->points.size() == 14 ? 0.98f : 0.0f;
        // For a stroked path these are points of the centre line, so the half of the stroke
        // outside it is not counted.
        for (const Pos2 q : p->points) f(q, edge);
    } else if (const auto* c = std::get_if<gui::CircleShape>(&s.kind)) {
        // A circle without a stroke and with radius 0.71 is taken for an end cap. That value holds
        // only at 20 points, so this helper needs shapes drawn at the default size.
        const bool cap = c->stroke.width == 0.0f && c->radius == 0.71f;
        if (cap) {
            // The cap sits on the end of a stroke, so its centre is checked like any other point
            // of the centre line.
            f(c->center, 0.0f);
        } else {
            // The four outermost points are enough to bound the circle in x and y.
            for (const Pos2 d : {Pos2{1, 0}, Pos2{-1, 0}, Pos2{0, 1}, Pos2{0, -1}}) {
                f({c->center.x + d.x * c->radius, c->center.y + d.y * c->radius}, 0.0f);
            }
        }
    } else if (const auto* r = std::get_if<gui::RectShape>(&s.kind)) {
        f(r->rect.min, 0.0f);
        f(r->rect.max, 0.0f);
    } else {
        // A kind not handled above fails the test instead of passing unchecked.
        ADD_FAILURE() << "unexpected shape kind";
    }
}

TEST(KitIconSet, EveryIconDrawsInsideTheGrid) {
    // Walks the values from 0 up to the count, so it also covers icons that have no entry in the
    // table above.
    for (unsigned n = 0; n < kKitIconCount; ++n) {
        SCOPED_TRACE(n);
        const auto shapes = icon_shapes(static_cast<KitIcon>(n));
        EXPECT_FALSE(shapes.empty());
        for (const auto& s : shapes) {
            for_each_point(s, [](Pos2 p, float edge) {
                // The limits are 2.2 and 17.9 for most points. For the points of a stadium they
                // widen by 0.98, to 1.22 and 18.88, and 0.001 allows for rounding.
                EXPECT_GE(p.x, 2.2f - edge - 1e-3f);
                EXPECT_LE(p.x, 17.9f + edge + 1e-3f);
                EXPECT_GE(p.y, 2.2f - edge - 1e-3f);
                EXPECT_LE(p.y, 17.9f + edge + 1e-3f);
            });
        }
    }
}

TEST(KitIconSet, SmallSizesKeepDotsSpokesAndCorners) {
    for (const auto& s : icon_shapes(KitIcon::MoreHorizontal, Rect{{0, 0}, {8, 8}})) {
        // At 8 points a unit is 0.4 points, so a radius of 1.25 would shrink to 0.5. Dots stop at
        // 0.75.
        EXPECT_EQ(as<gui::CircleShape>(s).radius, 0.75f);
    }
    const auto spokes = icon_shapes(KitIcon::Loader, Rect{{0, 0}, {8, 8}});
    ASSERT_EQ(spokes.size(), 8u);
    for (const auto& s : spokes) {
        const auto& pts = as<gui::PathShape>(s).points;
        // Without the floor a spoke would be 1.42 × 0.4 = 0.568 points wide. Points 0 and 6 are on
        // opposite sides of one end, so their distance is the width.
        EXPECT_GE((pts[6] - pts[0]).length(), 0.9f - 1e-5f);
    }
    // Play at 10 points: each corner is an arc of radius 1.15 × 0.5 points.
    const auto play = icon_shapes(KitIcon::Play, Rect{{0, 0}, {10, 10}});
    ASSERT_EQ(play.size(), 1u);
    const auto& pts = as<gui::PathShape>(play[0]).points;
    // Three corners of six points, which keeps the highest index used below, 17, within range.
    ASSERT_EQ(pts.size(), 18u);
    for (int corner = 0; corner < 3; ++corner) {
        // The first, third and last point of one corner's arc. Three points that are not in line
        // determine a circle.
        const Pos2 a = pts[corner * 6], b = pts[corner * 6 + 2], c = pts[corner * 6 + 5];
        const float ab = (b - a).length(), bc = (c - b).length(), ca = (a - c).length();
        const float cross = std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        // The radius of the circle through a triangle's corners is the product of its sides
        // divided by four times its area. The cross product is twice the area, hence the factor 2.
        // The expected value is 1.15 × 0.5 = 0.575.
        EXPECT_NEAR(ab * bc * ca / (2 * cross), 0.575f, 2e-3f) << "corner " << corner;
    }
}

}  // namespace
}  // namespace orrin::ulvar::kit
