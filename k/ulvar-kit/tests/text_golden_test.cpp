// Text drawn by the reference renderer must equal its golden PNGs: byte for
// byte with the FreeType and HarfBuzz versions the goldens record, nearly
// with others. ORRIN_UPDATE_GOLDENS=1 rewrites them for review.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/golden.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::kit {
namespace {

TEST(TextGolden, WeightsScriptsAndElisionAtFiveSizes) {
    for (const float ppp : {1.0f, 2.0f}) {
        gui::Context ctx;
        install_fonts(ctx);
        gui::Fonts& fonts = ctx.fonts();
        fonts.begin_frame(ppp);
        const auto style = ctx.style();
        const gui::FontFamily body = style->text_styles.at(gui::TextStyle::Body).family;
        const gui::FontFamily button = style->text_styles.at(gui::TextStyle::Button).family;
        const gui::FontFamily heading = style->text_styles.at(gui::TextStyle::Heading).family;

        gui::ShapeBuffer buffer;
        const gui::Rect screen{{0, 0}, {4000, 1000}};
        gui::Painter p(buffer, gui::LayerId::background(), screen, &fonts);
        const gui::ShapeIdx background = p.add_placeholder();
        const gui::Color32 ink{232, 234, 240, 255};
        float y = 4.0f, width = 0.0f;
        for (const float size : {10.5f, 12.0f, 13.0f, 15.5f, 22.0f}) {
            float x = 4.0f, row = 0.0f;
            auto put = [&](std::shared_ptr<const gui::Galley> g) {
                paint_galley(p, g, ink, {x, y});
                x += std::ceil(g->width()) + 8.0f;
                row = std::max(row, g->height());
            };
            put(fonts.layout_no_wrap("Menu settings 0123", {size, body}));
            put(fonts.layout_no_wrap("Menu settings 0123", {size, button}));
            put(fonts.layout_no_wrap("Menu settings 0123", {size, heading}));
            put(fonts.layout_no_wrap("Настройки звука", {size, body}));
            put(fonts.layout_no_wrap("设置 音色 ⏵", {size, body}));
            put(layout_wrapped_text(p, "An elided row of a longer label", {size, body}, 6.0f * size).galley);
            width = std::max(width, x);
            y += std::ceil(row) + 4.0f;
        }
        p.set(background, gui::Shape{gui::RectShape{{{0, 0}, {width, y}}, {}, {30, 32, 38, 255}, {}}});

        gui::TexturesDelta delta;
        delta.set.push_back(*fonts.take_atlas_delta());
        gui::testing::TextureStore store;
        gui::testing::Surface target(static_cast<std::uint64_t>(width * ppp), static_cast<std::uint64_t>(y * ppp));
        gui::testing::render(store, target, gui::tessellate(buffer.shapes, ppp), delta, ppp);
        const std::string name = "text_sheet_" + std::to_string(static_cast<int>(ppp)) + "x";
        EXPECT_EQ(gui::testing::compare_golden(ORRIN_KIT_GOLDENS, name, target,
                                               std::filesystem::current_path() / "golden-failures",
                                               gui::text_library_versions()),
                  "");
    }
}

TEST(TextGolden, OtherLibraryVersionsPassWithinTheTolerance) {
    const auto dir = std::filesystem::temp_directory_path() / "orrin-kit-golden-versions";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    gui::testing::Surface s(100, 20, {10, 20, 30, 255});
    ASSERT_TRUE(gui::testing::write_png(dir / "sheet.png", s, "FreeType 1.0.0, HarfBuzz 1.0.0"));
    EXPECT_EQ(gui::testing::png_versions(dir / "sheet.png"), "FreeType 1.0.0, HarfBuzz 1.0.0");
    s.at(3, 4) = {12, 20, 30, 255};  // 1 pixel of 2000 by 2: passes with other versions only
    EXPECT_EQ(gui::testing::compare_golden(dir, "sheet", s, dir / "out", "FreeType 2.0.0, HarfBuzz 1.0.0"), "");
    EXPECT_NE(gui::testing::compare_golden(dir, "sheet", s, dir / "out", "FreeType 1.0.0, HarfBuzz 1.0.0"), "");
    s.at(3, 4) = {13, 20, 30, 255};  // by 3
    EXPECT_NE(gui::testing::compare_golden(dir, "sheet", s, dir / "out", "FreeType 2.0.0, HarfBuzz 1.0.0"), "");
    s.at(3, 4) = {12, 20, 30, 255};
    s.at(5, 6) = {12, 20, 30, 255};
    s.at(7, 8) = {12, 20, 30, 255};  // 3 pixels of 2000: over 0.1 %
    EXPECT_NE(gui::testing::compare_golden(dir, "sheet", s, dir / "out", "FreeType 2.0.0, HarfBuzz 1.0.0"), "");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orrin::ulvar::kit
