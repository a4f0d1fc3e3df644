/*
 * Checks the node graph's colours, cable and fit geometry, painting and labels against numbers
 * worked by hand. The painting tests run a draw call through `painted`, which hands back the
 * emitted shapes, and then pick shapes by index, so they pin the painting order as well as the
 * values. The last test compares whole sample drawings with their references. No state passes from
 * one test to the next.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/ulvar/data_kit/testing/drawings.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"

namespace orrin::ulvar::data_kit {
namespace {

using gui::Color32;
using gui::Pos2;
using gui::Rect;

// Runs `draw` on a painter over its own buffer and copies the shapes out before that buffer goes
// away. What the buffer stores beside each shape is dropped, so a test sees the shapes alone.
template <class F>
std::vector<gui::Shape> painted(F&& draw) {
    gui::ShapeBuffer buffer;
    gui::Painter p(buffer, gui::LayerId::background(), Rect{{-1000, -1000}, {1000, 1000}});
    draw(p);
    std::vector<gui::Shape> out;
    for (auto& s : buffer.shapes) out.push_back(s.shape);
    return out;
}

TEST(NodeGraph, BlendAndStyle) {
    // The weight is the second colour's share out of 255, rounded by adding 127 before dividing.
    // Green: (16 × 0 + 239 × 100 + 127) / 255 = 94.
    EXPECT_EQ(blend_by_255(Color32::rgb(0, 100, 255), Color32::rgb(255, 0, 0), 16), Color32::rgb(16, 94, 239));
    // Alpha is blended like the other channels, and weight 255 gives the second colour exactly.
    EXPECT_EQ(blend_by_255(Color32{10, 10, 10, 0}, Color32::rgb(10, 10, 10), 255), Color32::rgb(10, 10, 10));
    const Color32 panel = Color32::grey(30), text = Color32::grey(230), weak = Color32::grey(140),
                  border = Color32::grey(60), selection = Color32::rgb(0, 92, 128);
    const NodeGraphStyle s = node_graph::style_from_colours(panel, text, weak, border, selection);
    EXPECT_EQ(s.canvas, panel);
    EXPECT_EQ(s.node_fill, Color32::grey(43));  // (16 × 230 + 239 × 30 + 127) / 255
    // The selected fill starts from the node fill, not from the panel, so a change to the first
    // blend moves both.
    EXPECT_EQ(s.node_fill_selected, blend_by_255(s.node_fill, selection, 14));
    EXPECT_EQ(s.label_colour, blend_by_255(weak, text, 160));
    EXPECT_EQ(s.border_colour, blend_by_255(border, text, 20));
    EXPECT_EQ(s.highlight_colour, blend_by_255(selection, text, 64));

    gui::Style style = gui::Style::dark();
    style.visuals.override_text_color = Color32::rgb(1, 2, 3);
    // An override colour wins over the widget colours; the context below, where the test sets
    // none, takes the noninteractive foreground stroke.
    EXPECT_EQ(node_graph::style_of(style).text_colour, Color32::rgb(1, 2, 3));
    gui::Context ctx;
    const auto current = ctx.style();
    EXPECT_EQ(node_graph::style(ctx).text_colour, current->visuals.widgets.noninteractive.fg_stroke.color);
}

TEST(NodeGraph, CableHandlesAndBackwardsLoops) {
    // Point 8 (t = 0.25) of a horizontal wire shows the handle: 45 for 40 apart, 180 for 1,000.
    auto c = node_graph::cable_curve({0, 0}, {40, 0});
    EXPECT_EQ(c.front(), (Pos2{0, 0}));
    EXPECT_EQ(c.back(), (Pos2{40, 0}));
    // The factors are the cubic Bézier weights at t = 0.25. The start is at x = 0, so its term
    // drops out; the second handle lies at 40 − 45 = −5. The sum is about 18.9.
    EXPECT_NEAR(c[8].x, 0.421875f * 45 + 0.140625f * -5 + 0.015625f * 40, 1e-4f);
    c = node_graph::cable_curve({0, 0}, {1000, 0});
    EXPECT_NEAR(c[8].x, 0.421875f * 180 + 0.140625f * 820 + 0.015625f * 1000, 1e-3f);
    // Backwards: out to the right of the start, in from the left of the end.
    c = node_graph::cable_curve({100, 0}, {0, 50});
    // With point 8 at t = 0.25, points 4 and 28 are at t = 0.125 and 0.875, close enough to the
    // ends for the handles to push them past 100 and below 0.
    EXPECT_GT(c[4].x, 100.0f);
    EXPECT_LT(c[28].x, 0.0f);
}

TEST(NodeGraph, ResampleFitAndPorts) {
    const std::vector<Pos2> two{{0, 0}, {8, 16}};
    const auto dense = node_graph::resample_route(two);
    // A stretch is cut into 8 steps whatever its length, plus the starting point: 8 + 1 = 9. Point
    // 3 is 3/8 of the way to (8, 16), which is (3, 6).
    ASSERT_EQ(dense.size(), 9u);
    EXPECT_EQ(dense[3], (Pos2{3, 6}));
    EXPECT_EQ(dense.back(), two.back());
    EXPECT_EQ(node_graph::resample_route(std::vector<Pos2>{{5, 5}}), (std::vector<Pos2>{{5, 5}}));
    // Two stretches share their corner, which appears once: 2 × 8 + 1 = 17.
    EXPECT_EQ(node_graph::resample_route(std::vector<Pos2>{{0, 0}, {8, 0}, {8, 8}}).size(), 17u);

    auto fit = node_graph::fit_to_view({{100, 50}, {500, 450}}, {{10, 20}, {20, 30}});
    ASSERT_TRUE(fit);
    // Content of 10 in a view of 400 could grow far more, but the scale stops at 2. The content is
    // then 20 wide, so centring leaves (400 − 20) / 2 = 190, less the content's own corner times
    // 2. The offset is relative to the view's corner: its (100, 50) does not enter.
    EXPECT_EQ(fit->scale, 2.0f);
    EXPECT_EQ(fit->offset, (gui::Vec2{190 - 20, 190 - 40}));
    // A margin of 36 in all comes off each side length: (236 − 36) / 100 = 2 across, while the
    // height would allow 4.
    fit = node_graph::fit_to_view({{0, 0}, {236, 436}}, {{0, 0}, {100, 100}});
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->scale, 2.0f);
    fit = node_graph::fit_to_view({{0, 0}, {136, 436}}, {{0, 0}, {1000, 100}});
    // The tighter axis decides: (136 − 36) / 1000 = 0.1 across against 4 down.
    EXPECT_FLOAT_EQ(fit->scale, 0.1f);
    // No fit is given when the margin uses up the whole width, when the content has no width, or
    // when the view is not finite.
    EXPECT_FALSE(node_graph::fit_to_view({{0, 0}, {36, 400}}, {{0, 0}, {10, 10}}));
    EXPECT_FALSE(node_graph::fit_to_view({{0, 0}, {400, 400}}, {{5, 5}, {5, 9}}));
    EXPECT_FALSE(node_graph::fit_to_view({{0, 0}, {INFINITY, 400}}, {{0, 0}, {10, 10}}));

    const node_graph::NodeMetrics m{20, 30, 10};
    const Rect node{{100, 100}, {200, 200}};
    // Top: 100 + 30 × 0.5 + 1 × 20 × 0.5 = 125, and the height is 20 × 0.5 = 10. Across, the box
    // reaches 2 outside the node's edge and 10 × 0.5 + 2 = 7 inside it.
    EXPECT_EQ(node_graph::port_rect(m, node, 1, node_graph::PortSide::Left, 0.5f), (Rect{{98, 125}, {107, 135}}));
    // At scale 3 the extra reach is 4, not six times the 2 above: 200 + 4 on the outside and 200 −
    // (10 × 3 + 4) = 166 on the inside.
    EXPECT_EQ(node_graph::port_rect(m, node, 0, node_graph::PortSide::Right, 3.0f), (Rect{{166, 190}, {204, 250}}));
}

TEST(NodeGraph, BodiesWiresAndUnderlines) {
    const NodeGraphStyle s = node_graph::style_from_colours(Color32::grey(30), Color32::grey(230), Color32::grey(140),
                                                            Color32::grey(60), Color32::rgb(0, 92, 128));
    for (const auto& [height, radius] : {std::pair{10.0f, 2}, {30.0f, 2}, {100.0f, 4}}) {
        const auto shapes = painted([&](gui::Painter& p) {
            node_graph::paint_node_body(p, {{0, 0}, {50, height}}, false, s, 0);
        });
        // The fill comes first and the border second, so the border lies on top; the indexes below
        // depend on it.
        ASSERT_EQ(shapes.size(), 2u);
        EXPECT_EQ(std::get<gui::RectShape>(shapes[0].kind).corner_radius, gui::CornerRadius::same(radius));
        EXPECT_EQ(std::get<gui::RectShape>(shapes[1].kind).stroke, (gui::Stroke{1.0f, s.border_colour}));
    }
    // The width of a selected border does not follow the emphasis in proportion: 0.2 gives 1.5 and
    // 0.5 gives 1.75.
    for (const auto& [emphasis, width] : {std::pair{0.2f, 1.5f}, {0.5f, 1.75f}}) {
        const auto shapes = painted([&](gui::Painter& p) {
            node_graph::paint_node_body(p, {{0, 0}, {50, 40}}, true, s, emphasis);
        });
        EXPECT_EQ(std::get<gui::RectShape>(shapes[0].kind).fill, s.node_fill_selected);
        EXPECT_EQ(std::get<gui::RectShape>(shapes[1].kind).stroke, (gui::Stroke{width, s.highlight_colour}));
    }

    const std::vector<Pos2> five{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    const gui::Stroke stroke{1.0f, Color32::grey(200)};
    auto shapes = painted([&](gui::Painter& p) { node_graph::dashed_polyline(p, five, stroke, false); });
    // Five points make four stretches but three shapes, and the third starts at (3, 0), so one
    // stretch before it is the gap.
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(std::get<gui::LineSegmentShape>(shapes[2].kind).a, (Pos2{3, 0}));
    EXPECT_EQ(painted([&](gui::Painter& p) { node_graph::dashed_polyline(p, five, stroke, true); }).size(), 4u);
    // A single point has no stretch to draw.
    EXPECT_TRUE(painted([&](gui::Painter& p) {
                    node_graph::dashed_polyline(p, std::span(five).first(1), stroke, false);
                }).empty());

    shapes = painted([&](gui::Painter& p) { node_graph::stroke_polyline(p, five, {0.0f, Color32::grey(200)}); });
    // A stroke of width 0 becomes the empty stroke, colour included, yet the path is still
    // emitted.
    EXPECT_EQ(std::get<gui::PathShape>(shapes[0].kind).stroke, gui::Stroke{});

    shapes = painted([&](gui::Painter& p) { node_graph::paint_drag_wire(p, five, {9, 9}); });
    ASSERT_EQ(shapes.size(), 3u);
    // The wide dark path has to come first so that it lies under the rest of the wire; the end dot
    // is painted last.
    EXPECT_EQ(std::get<gui::PathShape>(shapes[0].kind).stroke, (gui::Stroke{6.0f, Color32{0, 0, 0, 170}}));
    EXPECT_EQ(std::get<gui::CircleShape>(shapes[2].kind).radius, 5.0f);

    EXPECT_TRUE(painted([&](gui::Painter& p) {
                    node_graph::paint_underline(p, {{0, 0}, {47.9f, 10}}, Color32::grey(200));
                }).empty());
    // The line starts at width 48, inset by 8 at both ends: 8 to 40, along the bottom edge.
    shapes = painted([&](gui::Painter& p) { node_graph::paint_underline(p, {{0, 0}, {48, 10}}, Color32::grey(200)); });
    const auto& line = std::get<gui::LineSegmentShape>(shapes.at(0).kind);
    EXPECT_EQ(line.a, (Pos2{8, 10}));
    EXPECT_EQ(line.b, (Pos2{40, 10}));
    // The colour is premultiplied: 200 × 166 / 255 ≈ 130.
    EXPECT_EQ(line.stroke, (gui::Stroke{0.75f, Color32{130, 130, 130, 166}}));

    // Both points coincide, so the stretch has length 0 and the result is the plain distance to
    // that point.
    EXPECT_FLOAT_EQ(node_graph::distance_to_polyline(std::vector<Pos2>{{3, 4}, {3, 4}}, {0, 0}), 5.0f);
    EXPECT_FLOAT_EQ(node_graph::distance_to_polyline(five, {2.5f, 2}), 2.0f);
    // The nearest point is clamped to the end of the line: (0, 0) is 5 away, while the endless
    // line through the points would be 4 away.
    EXPECT_FLOAT_EQ(node_graph::distance_to_polyline(five, {-3, 4}), 5.0f);
}

TEST(NodeGraph, FitLabelPicksTheLargestThatFits) {
    gui::Context ctx;
    kit::install_fonts(ctx);
    // No frame of the context runs here, so the test starts the font frame itself, after the fonts
    // are installed.
    ctx.fonts().begin_frame(1.0f);
    const Color32 ink = Color32::grey(220);
    EXPECT_EQ(node_graph::fit_label(ctx, "Reverb", "Rv", {{0, 0}, {7, 40}}, ink), nullptr);
    // Blank texts, and an ellipsis with no short name, give no label even with ample room.
    EXPECT_EQ(node_graph::fit_label(ctx, "   ", "  ", {{0, 0}, {200, 80}}, ink), nullptr);
    EXPECT_EQ(node_graph::fit_label(ctx, "\u2026", "", {{0, 0}, {200, 80}}, ink), nullptr);

    const auto big = node_graph::fit_label(ctx, "Reverb", "Rv", {{0, 0}, {120, 80}}, ink);
    const auto small = node_graph::fit_label(ctx, "Reverb", "Rv", {{0, 0}, {80, 30}}, ink);
    ASSERT_TRUE(big && small);
    EXPECT_FALSE(big->elided);
    EXPECT_GT(big->height(), small->height());  // 13 against 12
    // A long name in a narrow box falls back to the short one, unshortened.
    const auto short_one = node_graph::fit_label(ctx, "Stereo harmonic tremolo", "Trem", {{0, 0}, {50, 18}}, ink);
    ASSERT_TRUE(short_one);
    EXPECT_FALSE(short_one->elided);
    // One glyph for each letter of "Trem" shows that the short name was chosen.
    EXPECT_EQ(short_one->glyphs.size(), 4u);
    // Nothing fits whole: the long text, shortened.
    const auto cut = node_graph::fit_label(ctx, "Stereo harmonic tremolo", "", {{0, 0}, {80, 18}}, ink);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->elided);
    // The box is 80 wide and the text may use 80 − 8 = 72 of it.
    EXPECT_LE(cut->width(), 72.0f);
}

TEST(NodeGraph, SampleGolden) {
    // An empty string means a match; otherwise the returned text appears in the failure beside the
    // drawing's name.
    for (const auto& d : testing::node_graph_drawings()) EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
}

}  // namespace
}  // namespace orrin::ulvar::data_kit
