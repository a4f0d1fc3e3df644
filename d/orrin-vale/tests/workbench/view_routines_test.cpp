// The small routines of the neighbouring panels: endpoint texts, the macro
// row's height, the waveform polyline, the response grids, the bounds check.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/view_routines.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;

TEST(ViewRoutines, EndpointTextNamesThePortOrAsks) {
    const synth::Patch patch = synth::presets::warm_poly();
    const ulvar::kit::Catalog english;
    const synth::NodeSpec& first = patch.nodes.front();
    // The name of the first input is read below, which would be out of range for a node without
    // inputs.
    ASSERT_FALSE(first.kind.inputs().empty());
    EXPECT_EQ(endpoint_text(english, patch, first.id.value, 0, true),
              "#" + std::to_string(first.id.value) + " " + translate_port_name(english, first.kind.inputs()[0].name));
    // Two ways to miss: node 999 is not in the patch, and port 250 is not on a node that is. Both
    // keep the number and put a question mark in place of the name.
    EXPECT_EQ(endpoint_text(english, patch, 999, 0, true), "#999 ?");
    EXPECT_EQ(endpoint_text(english, patch, first.id.value, 250, false), "#" + std::to_string(first.id.value) + " ?");
}

TEST(ViewRoutines, MacroRowHeightAndWidth) {
    // The height is held between 38 and 46: 60 comes down to 46, 20 goes up to 38 and 40 passes
    // through. NaN compares false with both limits, so it needs its own path to end at 38.
    EXPECT_EQ(macro_row_height(60.0f), 46.0f);
    EXPECT_EQ(macro_row_height(20.0f), 38.0f);
    EXPECT_EQ(macro_row_height(40.0f), 40.0f);
    EXPECT_EQ(macro_row_height(std::numeric_limits<float>::quiet_NaN()), 38.0f);

    // Cells wider than the free width keep their width; the contents get the height.
    testing::PanelFixture fixture;
    float given = 0.0f, used_width = 0.0f, spacing = 0.0f;
    std::function<void(gui::Ui&, PanelOutput&)> panel = [&](gui::Ui& ui, PanelOutput&) {
        ui.vertical([&](gui::Ui& strip) {
            strip.set_max_height(60.0f);
            macro_strip_row(strip, 100.0f, 300.0f, [&](gui::Ui& row, float height) {
                given = height;
                spacing = row.spacing().item_spacing.x;
            });
            used_width = strip.min_rect().width();
        });
    };
    fixture.frame({}, panel);
    // The strip allows 60, so the row passes on its upper limit of 46.
    EXPECT_EQ(given, 46.0f);
    EXPECT_EQ(spacing, 14.0f);
    EXPECT_GE(used_width, 300.0f);
}

TEST(ViewRoutines, WaveformPolylineSamplesByIndex) {
    // The plot is 512 wide and 80 high with its middle at y 60. The 513 points thus stand one unit
    // apart, and the range from -4 to 4 gives 10 units of height per 1.0.
    const gui::Rect plot{{10.0f, 20.0f}, {522.0f, 100.0f}};
    const float four[] = {4.0f, 1.0f, -2.0f, -4.0f};
    const auto points = waveform_polyline(four, plot);
    ASSERT_EQ(points.size(), 513u);
    for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(points[i].y, 20.0f) << i;  // +4 is the top edge
    // Four samples over 512 steps give 128 points each, so point 128 is the first on sample 1, at
    // 60 - 10 = 50. Point 512 works out at index 4, one past the end, and must be held on sample
    // 3.
    EXPECT_EQ(points[128].y, 60.0f - 80.0f * 1.0f / 8.0f);
    EXPECT_EQ(points[512].y, 100.0f);  // sample 3, −4: the bottom edge
    EXPECT_EQ(points[0].x, 10.0f);
    EXPECT_EQ(points[512].x, 522.0f);
    EXPECT_EQ(points[256].x, 266.0f);

    const float one[] = {0.5f};
    const auto flat = waveform_polyline(one, plot);
    for (const gui::Pos2 p : flat) EXPECT_EQ(p.y, flat[0].y);
}

TEST(ViewRoutines, GridsEndExactlyAtTheirTop) {
    const auto grid = response_grid();
    EXPECT_EQ(grid.size(), 257u);
    EXPECT_EQ(grid.front(), 0.0);
    EXPECT_EQ(grid.back(), 1.0);
    // 257 points make 256 equal steps, so point 64 is 64/256, exactly 0.25.
    EXPECT_EQ(grid[64], 0.25);
    const auto loop = loop_response_frequencies(8000.0);
    EXPECT_EQ(loop.size(), 513u);
    EXPECT_EQ(loop.back(), 8000.0);
    // The 513 points leave 512 steps of 15.625 each.
    EXPECT_EQ(loop[1], 8000.0 / 512.0);
    EXPECT_EQ(loop_response_frequencies(21600.0).back(), 21600.0);

    constexpr double inf = std::numeric_limits<double>::infinity();
    // The bad value stands in a different place each time, with NaN and both infinities covered.
    EXPECT_TRUE(bounds_not_finite(0, 1, NAN, 1));
    EXPECT_TRUE(bounds_not_finite(0, inf, 0, 1));
    EXPECT_TRUE(bounds_not_finite(-inf, 1, 0, 1));
    EXPECT_FALSE(bounds_not_finite(-1, 1, -1, 1));
    EXPECT_EQ(positive_duration_note(), "positive duration below nominal display resolution");
}

}  // namespace
}  // namespace orrin::vale::workbench
