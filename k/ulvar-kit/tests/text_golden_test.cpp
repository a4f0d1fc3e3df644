// Text drawn by the reference renderer must equal its golden PNGs: byte for
// byte with the FreeType and HarfBuzz versions the goldens record, nearly
// with others. ORRIN_UPDATE_GOLDENS=1 rewrites them for review.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/testing/golden.hpp"
#include "orrin/ulvar/kit/testing/drawings.hpp"

namespace orrin::ulvar::kit {
namespace {

TEST(TextGolden, WeightsScriptsAndElisionAtFiveSizes) {
    for (const auto& d : testing::text_sheet_drawings()) EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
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
