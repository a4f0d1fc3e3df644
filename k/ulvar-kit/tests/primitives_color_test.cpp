/*
 * Checks colour blending, the control palette and the painted shapes of the kit against exact
 * expected values. Colours are premultiplied bytes, so the tests fix rounding and alpha handling
 * to the last unit. Painting tests send a draw callback through a helper that collects the shapes
 * in a buffer, then take out the expected shape kind and compare its geometry, stroke and colour.
 * The last test applies the menu style to a stock style and compares it with a copy taken before.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::Color32;
using gui::CornerRadius;
using gui::Rect;

const Color32 kWhite = Color32::rgb(255, 255, 255);

TEST(KitColor, MixClampsRoundsHalfAwayAndPremultipliesOnceMore) {
    const Color32 a = Color32::rgb(10, 20, 30);
    const Color32 b = Color32::rgb(21, 40, 255);
    // Factors outside 0 to 1 act as the nearest end, so -3 gives the first colour and 7 the
    // second.
    EXPECT_EQ(mix_color(a, b, -3.0f), a);
    EXPECT_EQ(mix_color(a, b, 7.0f), b);
    EXPECT_EQ(mix_color(a, b, 0.5f), Color32::rgb(16, 30, 143));  // 15.5 → 16, 142.5 → 143
    // A blended alpha of 0 gives all zero bytes whatever the channels.
    EXPECT_EQ(mix_color(Color32{200, 100, 50, 0}, Color32{90, 90, 90, 0}, 0.3f), Color32{});
    // A translucent input is read as stored and premultiplied again.
    const Color32 translucent{100, 100, 100, 128};
    // Even a factor of 0 is no plain copy for a translucent colour: its stored channels are taken
    // as unmultiplied and multiplied by alpha again, so repeated mixing darkens it further.
    EXPECT_EQ(mix_color(translucent, translucent, 0.0f), gui::from_rgba_unmultiplied(100, 100, 100, 128));
    EXPECT_NE(mix_color(translucent, translucent, 0.0f), translucent);
}

TEST(KitColor, TintAndScale) {
    EXPECT_EQ(tint_color(Color32{}, false, 0.5f), Color32{});
    // True moves toward black, so 10 percent takes 100 to 90 and 200 to 180. False moves toward
    // white, so half way takes 100 to 177.5, rounded to 178.
    EXPECT_EQ(tint_color(Color32::rgb(100, 200, 0), true, 0.1f), Color32::rgb(90, 180, 0));
    EXPECT_EQ(tint_color(Color32::rgb(100, 200, 0), false, 0.5f), Color32::rgb(178, 228, 128));
    EXPECT_EQ(tint_color(Color32::rgb(100, 200, 0), false, 2.0f), Color32::rgb(255, 255, 255));  // not clamped
    EXPECT_EQ(tint_color(Color32{100, 100, 100, 128}, true, 0.0f), gui::from_rgba_unmultiplied(100, 100, 100, 128));
    // Alpha is scaled like the other channels, which keeps the colour premultiplied. 255 * 0.45 is
    // 114.75 and rounds to 115, while 1 * 0.45 rounds to 0.
    EXPECT_EQ(scale_color(Color32{200, 100, 1, 255}, 0.45f), (Color32{90, 45, 0, 115}));
}

TEST(KitColor, ControlPaletteTable) {
    for (const bool dark : {true, false}) {
        const Theme t = dark ? Theme::dark_palette() : Theme::light_palette();
        // Picks the dark theme's value or the light theme's, so one table serves both.
        const auto d = [dark](float dv, float lv) { return dark ? dv : lv; };
        // The dark theme fills danger buttons with a colour of their own instead of the theme's
        // danger colour. Both the fill and its hover tint are built from it.
        const Color32 danger_fill = dark ? Color32::rgb(0xC4, 0x26, 0x22) : t.danger;
        const Color32 secondary_outline = dark ? Color32{24, 24, 24, 24} : mix_color(t.border, t.text, 0.08f);
        const Color32 secondary_fill = dark ? mix_color(t.raised, t.secondary, 0.42f) : t.raised;
        const Color32 secondary_hover = dark ? mix_color(t.raised, t.secondary, 0.88f) : t.secondary;
        struct Row {
            ControlVariant variant;
            bool selected;
            ControlColors want;
        };
        // clang-format off
        const std::vector<Row> rows = {
            {ControlVariant::Primary, false, {std::nullopt, t.accent, tint_color(t.accent, true, d(0.10f, 0.08f)), t.on_accent}},
            {ControlVariant::Secondary, false, {secondary_outline, secondary_fill, secondary_hover, t.text}},
            {ControlVariant::Secondary, true, {scale_color(t.accent, d(0.60f, 0.45f)), t.accent_tint, t.accent_tint, t.accent_strong}},
            {ControlVariant::Quiet, false, {std::nullopt, Color32{}, t.secondary, t.text}},
            {ControlVariant::Quiet, true, {scale_color(t.accent, d(0.45f, 0.35f)), t.accent_tint, t.accent_tint, t.accent_strong}},
            {ControlVariant::DangerSoft, false, {std::nullopt, mix_color(t.raised, t.danger, d(0.14f, 0.08f)), mix_color(t.raised, t.danger, d(0.22f, 0.14f)), t.danger}},
            {ControlVariant::Danger, false, {std::nullopt, danger_fill, tint_color(danger_fill, true, 0.08f), kWhite}},
        };
        // clang-format on
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "dark " << dark << " variant " << static_cast<int>(row.variant));
            EXPECT_EQ(control_palette(t, row.variant, row.selected), row.want);
        }
        // These variants have no selected look, so the flag must not change their colours.
        for (const ControlVariant v : {ControlVariant::Primary, ControlVariant::DangerSoft, ControlVariant::Danger}) {
            EXPECT_EQ(control_palette(t, v, true), control_palette(t, v, false));
        }
    }
    // The secondary dark fill is the theme colours' blend, worked out once by hand.
    const Theme dark = Theme::dark_palette();
    // Red is 29 * 0.58 + 38 * 0.42 = 32.78, so 33; green and blue come to 36 and 47 in the same
    // way. Literal numbers catch a change to the theme colours that the table above, built from
    // the theme itself, would follow.
    EXPECT_EQ(control_palette(dark, ControlVariant::Secondary, false).fill,
              Color32::rgb(static_cast<std::uint8_t>(std::round(0x1D * 0.58f + 0x26 * 0.42f)),
                           static_cast<std::uint8_t>(std::round(0x20 * 0.58f + 0x2A * 0.42f)),
                           static_cast<std::uint8_t>(std::round(0x2A * 0.58f + 0x36 * 0.42f))));
}

// The wide clip rectangle leaves room around every shape drawn here, including shadows and rings
// that reach past their rectangle. The explicit move is needed because returning a member of a
// local object would otherwise copy it.
std::vector<gui::ClippedShape> paint(auto&& draw) {
    gui::ShapeBuffer buffer;
    gui::Painter p(buffer, gui::LayerId::background(), Rect{{-1000, -1000}, {1000, 1000}});
    draw(p);
    return std::move(buffer.shapes);
}

// Throws if the index is missing or the shape is of another kind, which fails the test instead of
// reading the wrong type. The reference points into the vector passed in, so that vector must
// outlive it.
template <class T>
const T& only(const std::vector<gui::ClippedShape>& shapes, std::size_t i = 0) {
    return std::get<T>(shapes.at(i).shape.kind);
}

TEST(KitPaint, ShadowIsGuardedAndGrowsWithTheSpread) {
    const Rect r{{10, 10}, {50, 30}};
    const gui::Shadow s{{2, 3}, 6, 3, Color32{0, 0, 0, 60}};
    // A rectangle only one unit wide or high casts no shadow, and neither does a fully transparent
    // colour.
    EXPECT_TRUE(paint([&](auto& p) { paint_shadow(p, Rect{{0, 0}, {40, 1}}, {}, s); }).empty());
    EXPECT_TRUE(paint([&](auto& p) { paint_shadow(p, Rect{{0, 0}, {1, 40}}, {}, s); }).empty());
    EXPECT_TRUE(paint([&](auto& p) { paint_shadow(p, r, {}, gui::Shadow{{2, 3}, 6, 3, Color32{}}); }).empty());
    const auto shapes = paint([&](auto& p) { paint_shadow(p, r, CornerRadius{254, 4, 0, 252}, s); });
    ASSERT_EQ(shapes.size(), 1u);
    const auto& rect = only<gui::RectShape>(shapes);
    // The spread of 3 grows the rectangle to 7, 7 and 53, 33; the offset of 2, 3 then moves it to
    // 9, 10 and 55, 36.
    EXPECT_EQ(rect.rect, (Rect{{9, 10}, {55, 36}}));
    // Each radius grows by the spread and stops at 255, the limit of a byte: 254 + 3 would wrap to
    // 1 without that.
    EXPECT_EQ(rect.corner_radius, (CornerRadius{255, 7, 3, 255}));
    EXPECT_EQ(rect.fill, s.color);
    EXPECT_EQ(rect.stroke, gui::Stroke{});
    EXPECT_EQ(rect.blur, 6.0f);
}

TEST(KitPaint, FocusRingHaloAndRing) {
    const Rect r{{10, 10}, {50, 30}};
    const Color32 c = Color32::rgb(80, 90, 240);
    const auto shapes = paint([&](auto& p) { paint_focus_ring(p, r, CornerRadius{254, 253, 6, 0}, c); });
    ASSERT_EQ(shapes.size(), 2u);
    const auto& halo = only<gui::RectShape>(shapes, 0);
    // The halo's path lies 1.5 outside the control and its 3-wide stroke is drawn outward from
    // there, so it reaches 4.5 past the edge. Its radii grow by 2, again stopping at 255. The ring
    // itself is drawn inward and stays within the control.
    EXPECT_EQ(halo.rect, (Rect{{8.5f, 8.5f}, {51.5f, 31.5f}}));
    EXPECT_EQ(halo.corner_radius, (CornerRadius{255, 255, 8, 2}));
    EXPECT_EQ(halo.stroke, (gui::Stroke{3.0f, gui::from_rgba_unmultiplied(80, 90, 240, 44)}));
    EXPECT_EQ(halo.stroke_kind, gui::StrokeKind::Outside);
    EXPECT_EQ(halo.fill, Color32{});
    const auto& ring = only<gui::RectShape>(shapes, 1);
    EXPECT_EQ(ring.rect, r);
    EXPECT_EQ(ring.stroke, (gui::Stroke{1.5f, c}));
    EXPECT_EQ(ring.stroke_kind, gui::StrokeKind::Inside);
}

TEST(KitPaint, TopHighlight) {
    const Color32 white{88, 88, 88, 88};
    EXPECT_TRUE(paint([&](auto& p) { paint_top_highlight(p, Rect{{0, 0}, {4, 30}}, {}, white); }).empty());
    EXPECT_TRUE(paint([&](auto& p) { paint_top_highlight(p, Rect{{0, 0}, {40, 3}}, {}, white); }).empty());
    EXPECT_TRUE(paint([&](auto& p) {
                    // Radii of 200 leave no straight edge on a rectangle 100 wide, so there is
                    // nowhere to put the line.
                    paint_top_highlight(p, Rect{{0, 0}, {100, 30}}, CornerRadius::same(200), white);
                }).empty());
    EXPECT_TRUE(paint([&](auto& p) { paint_top_highlight(p, Rect{{0, 0}, {100, 30}}, {}, Color32{}); }).empty());
    auto shapes = paint([&](auto& p) {
        paint_top_highlight(p, Rect{{10, 5}, {60, 25}}, CornerRadius{6, 1, 0, 0}, white);
    });
    ASSERT_EQ(shapes.size(), 1u);
    const auto& line = only<gui::LineSegmentShape>(shapes);
    // The line starts after the left radius, at 10 + 6, and lies one unit below the top. On the
    // right the radius is only 1, yet the line ends 2 before the edge at 60.
    EXPECT_EQ(line.a, (gui::Pos2{16, 6}));
    EXPECT_EQ(line.b, (gui::Pos2{58, 6}));
    EXPECT_EQ(line.stroke, (gui::Stroke{1.0f, gui::from_rgba_unmultiplied(255, 255, 255, 48)}));
    shapes = paint([&](auto& p) { paint_top_highlight(p, Rect{{10, 5}, {60, 25}}, {}, Color32{1, 1, 1, 1}); });
    EXPECT_EQ(only<gui::LineSegmentShape>(shapes).stroke.color.a, 1);
}

TEST(KitPaint, GradientRows) {
    const Color32 top = Color32::rgb(200, 0, 0);
    const Color32 bottom = Color32::rgb(0, 0, 200);
    EXPECT_TRUE(paint([&](auto& p) {
                    paint_gradient_round_rect(p, Rect{{0, 0}, {0.5f, 30}}, {}, top, bottom);
                }).empty());
    auto shapes = paint([&](auto& p) {
        paint_gradient_round_rect(p, Rect{{0, 0}, {40, 30}}, CornerRadius::same(5), top, top);
    });
    // Equal colours need no gradient, so a plain rounded rectangle replaces the mesh.
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(only<gui::RectShape>(shapes).fill, top);

    // A square with radii past half its side is a disc: two arcs meeting once.
    shapes = paint([&](auto& p) {
        paint_gradient_round_rect(p, Rect{{0, 0}, {20, 20}}, CornerRadius::same(40), top, bottom);
    });
    ASSERT_EQ(shapes.size(), 1u);
    const auto& disc = only<gui::Mesh>(shapes);
    // Every row has a left and a right vertex, so 34 vertices are 17 rows, and the 16 bands
    // between them take two triangles each. Nine rows for each arc would make 18, but the centre
    // row is shared. Vertices 16 and 17 are that row, half way down, where the colour is half of
    // each end.
    EXPECT_EQ(disc.vertices.size(), 34u);
    EXPECT_EQ(disc.indices.size(), 16u * 6u);
    EXPECT_EQ(disc.vertices.front().pos, (gui::Pos2{10, 0}));
    EXPECT_EQ(disc.vertices.front().color, top);
    EXPECT_EQ(disc.vertices.back().color, bottom);
    EXPECT_NEAR(disc.vertices[16].pos.x, 0.0f, 1e-4f);  // the centre row spans the diameter
    EXPECT_NEAR(disc.vertices[17].pos.x, 20.0f, 1e-4f);
    EXPECT_EQ(disc.vertices[16].color, (Color32{100, 0, 100, 255}));

    // Square corners: a top row, 31 middle rows and a bottom row, at most 49 in all.
    shapes = paint([&](auto& p) { paint_gradient_round_rect(p, Rect{{0, 0}, {40, 64}}, {}, top, bottom); });
    EXPECT_EQ(only<gui::Mesh>(shapes).vertices.size(), 66u);
    shapes = paint([&](auto& p) {
        paint_gradient_round_rect(p, Rect{{0, 0}, {40, 64}}, CornerRadius::same(8), top, bottom);
    });
    const auto& face = only<gui::Mesh>(shapes);
    // 49 rows of two vertices, the most a face can have.
    EXPECT_EQ(face.vertices.size(), 98u);
    // The first band's two triangles join vertices of the first two rows: 0 is top left, 2 and 3
    // are the left and right ends of the next row.
    EXPECT_EQ(face.indices[0], 0u);
    EXPECT_EQ(face.indices[2], 3u);
    EXPECT_EQ(face.indices[5], 2u);
}

TEST(KitPaint, CornerInsetAndRowDedup) {
    EXPECT_FLOAT_EQ(corner_inset(0, 20, 5, 0), 5.0f);
    EXPECT_FLOAT_EQ(corner_inset(5, 20, 5, 0), 0.0f);
    // One unit above the bottom edge with a bottom radius of 4, the point is 3 from the arc's
    // centre, so the inset is 4 - sqrt(16 - 9), about 1.35.
    EXPECT_FLOAT_EQ(corner_inset(20, 1, 0, 4), 4.0f - std::sqrt(7.0f));
    // A radius this small counts as a square corner; otherwise the inset at the edge would be 0.2.
    EXPECT_FLOAT_EQ(corner_inset(0, 20, 0.2f, 0), 0.0f);
    std::vector<float> rows{3.0f, 1.0f, 1.04f, 2.0f, 1.09f, 3.0f};
    gradient_row_dedup(rows);
    // The input need not be sorted. 1.04 is dropped as too close to 1.0, 1.09 stays, and the two
    // equal rows at 3.0 become one.
    EXPECT_EQ(rows, (std::vector<float>{1.0f, 1.09f, 2.0f, 3.0f}));
}

TEST(KitPaint, MenuStyle) {
    for (const bool dark : {true, false}) {
        const Theme t = dark ? Theme::dark_palette() : Theme::light_palette();
        gui::Style s = dark ? gui::Style::dark() : gui::Style::light();
        // Kept to show what the menu style must leave alone: the horizontal item spacing, the
        // noninteractive widgets and the panel fill.
        const gui::Style before = s;
        apply_menu_style(s, t);
        EXPECT_EQ(s.spacing.item_spacing, (gui::Vec2{before.spacing.item_spacing.x, 2.0f}));
        EXPECT_EQ(s.spacing.button_padding, (gui::Vec2{8, 4}));
        EXPECT_EQ(s.spacing.interact_size.y, 28.0f);
        EXPECT_EQ(s.spacing.menu_width, 232.0f);
        EXPECT_EQ(s.visuals.menu_corner_radius, CornerRadius::same(10));
        EXPECT_EQ(s.visuals.window_fill, t.raised);
        EXPECT_EQ(s.visuals.window_stroke, (gui::Stroke{1.0f, t.border}));
        EXPECT_EQ(s.visuals.popup_shadow, dark ? (gui::Shadow{{0, 14}, 34, 0, Color32{0, 0, 0, 145}})
                                               : (gui::Shadow{{0, 10}, 28, 0, Color32{0, 0, 0, 38}}));
        EXPECT_EQ(s.visuals.widgets.open.bg_stroke, gui::Stroke{});
        EXPECT_EQ(s.visuals.widgets.inactive.weak_fill, Color32{});
        EXPECT_EQ(s.visuals.widgets.hovered.weak_fill, t.accent_tint);
        EXPECT_EQ(s.visuals.widgets.hovered.corner_radius, CornerRadius::same(6));
        EXPECT_EQ(s.visuals.widgets.noninteractive, before.visuals.widgets.noninteractive);
        EXPECT_EQ(s.visuals.panel_fill, before.visuals.panel_fill);
    }
}

}  // namespace
}  // namespace orrin::ulvar::kit
