/*
 * Paints single glyphs into a shape buffer and checks the recorded shapes: how many there are,
 * their order, sizes and colours. No pixels are drawn. The tests build a sheet with its own buffer
 * and painter, call one painter function and then pick out the shapes of one type in the order
 * they were painted. Helpers that only compute points, levels or colours are called directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/vale/workbench/graph/paint/glyphs.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
using gui::Color32;
using gui::Pos2;
using gui::Rect;

constexpr Color32 kTeal = Color32::rgb(0x2D, 0xD4, 0xBF);
// A clip rectangle far larger than the glyphs, so that clipping plays no part in the counts.
const Rect kAll{{-1e6f, -1e6f}, {1e6f, 1e6f}};

struct Sheet {
    // Declared before the painter, whose initialiser uses it: members are initialised in the order
    // of their declaration.
    gui::ShapeBuffer buffer;
    gui::Painter painter{buffer, gui::LayerId::background(), kAll};
    template <class T>
    std::vector<const T*> of() const {
        // The pointers lead into the buffer's own shapes, so collect them after the painting is
        // done and use them while the sheet is alive.
        std::vector<const T*> out;
        for (const auto& s : buffer.shapes) {
            if (const auto* t = std::get_if<T>(&s.shape.kind)) out.push_back(t);
        }
        return out;
    }
};

Rect sized(float w, float h) { return {{10.0f, 10.0f}, {10.0f + w, 10.0f + h}}; }

TEST(GraphGlyphs, TheBackdropNeedsRoomAndTheUnitDelayNeedsItsInset) {
    // Both limits are inclusive and must hold together: 32 × 20 is drawn, one unit less on either
    // side is not. A NaN width counts as too small.
    for (const auto& [w, h, drawn] : {std::tuple{31.0f, 20.0f, false}, std::tuple{32.0f, 19.0f, false},
                                      std::tuple{32.0f, 20.0f, true}, std::tuple{NAN, 20.0f, false}}) {
        Sheet s;
        EXPECT_EQ(paint_glyph_background(s.painter, sized(w, h), true), drawn) << w << " × " << h;
        EXPECT_EQ(s.buffer.shapes.empty(), !drawn);
    }
    {
        Sheet s;
        // A width of 14 is refused and leaves the buffer untouched; 15, below, is the first whole
        // width that draws.
        EXPECT_FALSE(paint_glyph_unit_delay(s.painter, sized(14.0f, 30.0f), kTeal, true));
        EXPECT_TRUE(s.buffer.shapes.empty());
    }
    Sheet s;
    EXPECT_TRUE(paint_glyph_unit_delay(s.painter, sized(15.0f, 30.0f), kTeal, false));
    const auto bars = s.of<gui::RectShape>();
    ASSERT_EQ(bars.size(), 4u);
    // Taller samples first, each more opaque than the next.
    for (std::size_t i = 1; i < bars.size(); ++i) {
        // y grows downwards, so a larger top edge means a shorter bar.
        EXPECT_GT(bars[i]->rect.min.y, bars[i - 1]->rect.min.y);
        EXPECT_LT(bars[i]->fill.a, bars[i - 1]->fill.a);
    }
    EXPECT_TRUE(s.of<gui::TextShape>().empty());  // no label below 48 × 22
}

TEST(GraphGlyphs, TheOutputMeterLightsItsFixedLevelsWhileStopped) {
    const auto levels = output_meter_levels(0.0f);
    // Of eight segments, 0.78 covers 6.24 and 0.66 covers 5.28, which light 6 and 5.
    EXPECT_FLOAT_EQ(levels[0], 0.78f);
    EXPECT_FLOAT_EQ(levels[1], 0.66f);
    // An unlit segment has the accent colour faded to 0.14, so whatever differs from that is lit,
    // amber included.
    const auto lit = [](const std::array<Color32, 8>& row) {
        return std::ranges::count_if(row, [](Color32 c) { return c != glyph_fade(kTeal, 0.14f); });
    };
    EXPECT_EQ(lit(meter_row_colours(levels[0], kTeal)), 6);
    EXPECT_EQ(lit(meter_row_colours(levels[1], kTeal)), 5);
    const auto full = meter_row_colours(1.0f, kTeal);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(full[k], kTeal) << k;
    EXPECT_EQ(full[6], kMeterAmber);
    EXPECT_EQ(full[7], kMeterAmber);
    // The pulse never reaches segment 7.
    for (const float phase : {0.25f, 0.75f}) {
        for (const float level : output_meter_levels(phase)) EXPECT_LE(level, 0.86f);
    }

    Sheet s;
    paint_glyph_output(s.painter, sized(120.0f, 40.0f), kTeal, 0.0f);
    // Two levels of eight segments each. At this phase 11 are lit, so the count shows that the
    // unlit ones are painted too.
    EXPECT_EQ(s.of<gui::RectShape>().size(), 16u);
}

TEST(GraphGlyphs, MarkerShapesAndTheFilledPolyline) {
    const Rect r{{0.0f, 0.0f}, {100.0f, 50.0f}};
    std::vector<Pos2> points{{-1.0f, -1.0f}};  // replaced, not appended to
    // The lambda returns a reference to the shared vector, which the next call overwrites. That is
    // why the sine below is copied before other points are computed.
    const auto marker = [&](std::uint8_t shape) -> const std::vector<Pos2>& {
        port_marker_points_into(points, r, shape);
        return points;
    };
    EXPECT_EQ(marker(1).size(), 4u);
    EXPECT_EQ(marker(2).size(), 7u);
    EXPECT_EQ(marker(3).size(), 4u);
    const std::vector<Pos2> sine = marker(0);
    // 33 points make 32 steps over one cycle, so index 8 is the first quarter. With the middle at
    // 25 and a swing of 17, the top lies at y = 8.
    ASSERT_EQ(sine.size(), 33u);
    EXPECT_FLOAT_EQ(sine[0].x, 4.0f);
    EXPECT_FLOAT_EQ(sine[8].y, 25.0f - 17.0f);  // a quarter cycle: the top
    EXPECT_FLOAT_EQ(sine[32].x, 96.0f);
    filter_mode1_points_into(points, r);
    EXPECT_EQ(points.size(), 29u);
    generic_glyph_points_into(points, r, synth::NodeKindCode::Envelope);
    EXPECT_EQ(points.size(), 25u);

    {
        Sheet s;
        // A single point has no segment, so neither the fill nor the glow that is asked for may
        // appear.
        const std::vector<Pos2> one{{1.0f, 1.0f}};
        paint_glyph_polyline(s.painter, one, kTeal, true, 40.0f, 1.65f);
        EXPECT_TRUE(s.buffer.shapes.empty());
    }
    Sheet plain;
    paint_port_marker(plain.painter, r, 1, kTeal, false);
    EXPECT_EQ(plain.of<gui::Mesh>().size(), 1u);
    EXPECT_EQ(plain.of<gui::PathShape>().size(), 1u);
    Sheet lit;
    paint_port_marker(lit.painter, r, 1, kTeal, true);
    const auto paths = lit.of<gui::PathShape>();
    ASSERT_EQ(paths.size(), 2u);  // the glow, then the line
    // The glow is painted first, so it lies beneath the line; its width is 2.4 × 1.65 = 3.96.
    EXPECT_FLOAT_EQ(paths[0]->stroke.width, 2.4f * 1.65f);
    EXPECT_EQ(paths[0]->stroke.color, glyph_fade(kTeal, 0.2f));
    // The fill fades from 0.24 to 0.01 between its first two vertices.
    EXPECT_EQ(lit.of<gui::Mesh>()[0]->vertices[0].color, glyph_fade(kTeal, 0.24f));
    EXPECT_EQ(lit.of<gui::Mesh>()[0]->vertices[1].color, glyph_fade(kTeal, 0.01f));
}

TEST(GraphGlyphs, TheProductMarkAndTheKindNames) {
    Sheet s;
    paint_product_mark_at(s.painter, {{0.0f, 0.0f}, kProductMarkSize});
    const auto square = s.of<gui::RectShape>();
    ASSERT_EQ(square.size(), 1u);
    EXPECT_EQ(square[0]->rect, (Rect{{2.0f, 0.0f}, {28.0f, 26.0f}}));
    EXPECT_EQ(square[0]->fill, Color32::rgb(0x19, 0x35, 0x3C));
    const auto line = s.of<gui::PathShape>();
    ASSERT_EQ(line.size(), 1u);
    ASSERT_EQ(line[0]->points.size(), 6u);
    // The mark is laid out on a grid of 64 units and scaled to a square of 26 that starts at x =
    // 2, so 12 units give 2 + 4.875 = 6.875.
    EXPECT_FLOAT_EQ(line[0]->points[0].x, 2.0f + 12.0f * 26.0f / 64.0f);
    EXPECT_FLOAT_EQ(line[0]->stroke.width, 4.2f * 26.0f / 64.0f);
    EXPECT_EQ(s.of<gui::CircleShape>().size(), 2u);

    EXPECT_EQ(module_kind_key(synth::NodeKindCode::Granular), "granular");
    EXPECT_EQ(module_kind_key(synth::NodeKindCode::Performance), "performance");
}

}  // namespace
}  // namespace orrin::vale::workbench
