// The shape sheet drawn by the reference renderer must equal its golden PNG
// byte for byte. ORRIN_UPDATE_GOLDENS=1 rewrites the goldens for review.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/testing/golden.hpp"
#include "orrin/ulvar/gui/testing/scenes.hpp"

namespace orrin::ulvar::gui {
namespace {

TEST(Golden, ShapeSheetAtOneAndTwoPixelsPerPoint) {
    // An empty string means that the drawing matched. Otherwise the text says what went wrong, and
    // the test output shows it.
    for (const auto& d : testing::shape_sheet_drawings()) EXPECT_EQ(testing::check_reference(d), "") << d.name;
}

TEST(Golden, AMismatchWritesTheActualAndADifference) {
    const auto dir = std::filesystem::temp_directory_path() / "orrin-gui-golden-mismatch";
    // Files left by an interrupted run could otherwise pass for the output of this one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    gui::testing::Surface s(4, 3, {10, 20, 30, 255});
    ASSERT_TRUE(gui::testing::write_png(dir / "sheet.png", s));
    EXPECT_EQ(gui::testing::compare_golden(dir, "sheet", s, dir / "out"), "");
    // One channel of one pixel changes by a single step, from 10 to 11, so this also shows that
    // the comparison has no tolerance.
    s.at(2, 1) = {11, 20, 30, 255};
    const std::string message = gui::testing::compare_golden(dir, "sheet", s, dir / "out");
    EXPECT_NE(message.find("1 pixels differ"), std::string::npos) << message;
    const auto actual = gui::testing::read_png(dir / "out" / "sheet.actual.png");
    const auto diff = gui::testing::read_png(dir / "out" / "sheet.diff.png");
    ASSERT_TRUE(actual && diff);
    EXPECT_EQ(actual->pixels, s.pixels);
    // The difference image marks a changed pixel in opaque magenta, and an equal pixel must have
    // another color.
    EXPECT_EQ(diff->at(2, 1), (Color32{255, 0, 255, 255}));
    EXPECT_NE(diff->at(0, 0), (Color32{255, 0, 255, 255}));
    std::filesystem::remove_all(dir);
}

TEST(Golden, PngRoundTripKeepsBytes) {
    gui::testing::Surface s(3, 2);
    // Low alpha, as in {1, 2, 3, 4}, and a red above its alpha, as in {255, 128, 7, 200}, would
    // not survive a conversion by alpha on the way.
    s.pixels = {{1, 2, 3, 4}, {0, 0, 0, 0}, {255, 128, 7, 200}, {9, 9, 9, 9}, {10, 0, 0, 10}, {255, 255, 255, 255}};
    const auto path = std::filesystem::temp_directory_path() / "orrin-gui-png-round-trip.png";
    ASSERT_TRUE(gui::testing::write_png(path, s));
    const auto back = gui::testing::read_png(path);
    // Removed before the assertions, so that a failed read leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, 3u);
    EXPECT_EQ(back->pixels, s.pixels);
}

}  // namespace
}  // namespace orrin::ulvar::gui
