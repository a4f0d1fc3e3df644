// The shape sheet drawn by the reference renderer must equal its golden PNG
// byte for byte. ORRIN_UPDATE_GOLDENS=1 rewrites the goldens for review.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/golden.hpp"

namespace orrin::ulvar::gui {
namespace {

std::vector<ClippedShape> shape_sheet() {
    ShapeBuffer buffer;
    auto& shapes = buffer.shapes;
    const Rect screen{{0, 0}, {240, 160}};
    Painter p(buffer, LayerId::background(), screen);
    p.rect_filled(screen, {}, {28, 30, 36, 255});
    // Stroke kinds on one rectangle each.
    const StrokeKind kinds[] = {StrokeKind::Inside, StrokeKind::Middle, StrokeKind::Outside};
    for (int i = 0; i < 3; ++i) {
        const float x = 10 + 40.0f * static_cast<float>(i);
        p.rect(
            {{{x, 10}, {x + 30, 34}}, CornerRadius::same(6), {60, 64, 74, 255}, {3, {110, 160, 250, 255}}, kinds[i]});
    }
    // Per-corner radii, off the pixel grid.
    p.rect({{{130.5f, 10.25f}, {170.5f, 40.25f}},
            CornerRadius{0, 4, 9, 15},
            {200, 90, 60, 255},
            {1, {255, 255, 255, 255}},
            StrokeKind::Inside});
    // Shadows under cards: the dark menu shadow and a small one.
    Painter popup(buffer, {Order::Foreground, id_of("card")}, screen);
    popup.rect({{{184, 14}, {226, 44}}, CornerRadius::same(8), {0, 0, 0, 145}, {}, {}, 34});
    popup.rect({{{184, 0}, {226, 30}}, CornerRadius::same(8), {52, 56, 66, 255}, {1, {80, 84, 96, 255}}});
    p.rect({{{10, 50}, {50, 70}}, CornerRadius::same(5), {0, 0, 0, 64}, {}, {}, 4});
    p.rect({{{10, 48}, {50, 67}}, CornerRadius::same(5), {240, 240, 240, 255}, {}});
    // Icon strokes: 1.42 units at 14-point scale.
    const float w = 1.42f * 14.0f / 20.0f;
    p.path({{62, 50}, {69, 57}, {76, 50}}, false, {}, {w, {230, 230, 230, 255}});
    p.path({{84, 50}, {98, 50}, {98, 64}, {84, 64}}, true, {}, {w, {230, 230, 230, 255}});
    p.line_segment({106, 50}, {120, 64}, {w, {230, 230, 230, 255}});
    p.path({{130, 64}, {137, 50}, {144, 64}}, true, {90, 200, 120, 255}, {});
    // Circles: filled, ringed, hairline.
    p.circle({20, 95}, 10, {250, 200, 60, 255}, {});
    p.circle({50, 95}, 10, {}, {1.5f, {250, 200, 60, 255}});
    p.circle({80, 95}, 10.3f, {40, 120, 220, 255}, {0.5f, {255, 255, 255, 255}});
    p.circle({105, 95}, 3, {255, 255, 255, 255}, {});
    // Opacity: the same shapes at 45%.
    Painter faded = p;
    faded.set_opacity(0.45f);
    faded.rect({{{120, 82}, {170, 108}},
                CornerRadius::same(4),
                {60, 64, 74, 255},
                {1.5f, {110, 160, 250, 255}},
                StrokeKind::Inside});
    faded.circle({190, 95}, 10, {250, 200, 60, 255}, {1, {255, 255, 255, 255}});
    // A disc from full radii, and a hairline under one pixel.
    p.rect_filled({{10, 120}, {30, 140}}, CornerRadius::same(255), {220, 60, 140, 255});
    p.line_segment({40, 130.5f}, {200, 131}, {0.4f, {255, 255, 255, 255}});
    LayerOrder order;
    order.arrange(shapes);
    return std::move(shapes);
}

TEST(Golden, ShapeSheetAtOneAndTwoPixelsPerPoint) {
    const auto shapes = shape_sheet();
    for (const float ppp : {1.0f, 2.0f}) {
        auto store = gui::testing::white_font_store();
        gui::testing::Surface target(static_cast<std::uint64_t>(240 * ppp), static_cast<std::uint64_t>(160 * ppp));
        gui::testing::render(store, target, tessellate(shapes, ppp), {}, ppp);
        const std::string name = "shape_sheet_" + std::to_string(static_cast<int>(ppp)) + "x";
        EXPECT_EQ(gui::testing::compare_golden(ORRIN_GUI_GOLDENS, name, target,
                                               std::filesystem::current_path() / "golden-failures"),
                  "");
    }
}

TEST(Golden, AMismatchWritesTheActualAndADifference) {
    const auto dir = std::filesystem::temp_directory_path() / "orrin-gui-golden-mismatch";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    gui::testing::Surface s(4, 3, {10, 20, 30, 255});
    ASSERT_TRUE(gui::testing::write_png(dir / "sheet.png", s));
    EXPECT_EQ(gui::testing::compare_golden(dir, "sheet", s, dir / "out"), "");
    s.at(2, 1) = {11, 20, 30, 255};
    const std::string message = gui::testing::compare_golden(dir, "sheet", s, dir / "out");
    EXPECT_NE(message.find("1 pixels differ"), std::string::npos) << message;
    const auto actual = gui::testing::read_png(dir / "out" / "sheet.actual.png");
    const auto diff = gui::testing::read_png(dir / "out" / "sheet.diff.png");
    ASSERT_TRUE(actual && diff);
    EXPECT_EQ(actual->pixels, s.pixels);
    EXPECT_EQ(diff->at(2, 1), (Color32{255, 0, 255, 255}));
    EXPECT_NE(diff->at(0, 0), (Color32{255, 0, 255, 255}));
    std::filesystem::remove_all(dir);
}

TEST(Golden, PngRoundTripKeepsBytes) {
    gui::testing::Surface s(3, 2);
    s.pixels = {{1, 2, 3, 4}, {0, 0, 0, 0}, {255, 128, 7, 200}, {9, 9, 9, 9}, {10, 0, 0, 10}, {255, 255, 255, 255}};
    const auto path = std::filesystem::temp_directory_path() / "orrin-gui-png-round-trip.png";
    ASSERT_TRUE(gui::testing::write_png(path, s));
    const auto back = gui::testing::read_png(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, 3u);
    EXPECT_EQ(back->pixels, s.pixels);
}

}  // namespace
}  // namespace orrin::ulvar::gui
