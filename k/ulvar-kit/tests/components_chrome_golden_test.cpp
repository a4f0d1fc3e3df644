// The window chrome and the status, toast, progress and settings pieces in
// both themes, drawn by the reference renderer and compared with golden PNGs
// (text within the tolerance the text goldens allow when the text libraries
// differ).
#include <gtest/gtest.h>

#include "orrin/ulvar/kit/testing/drawings.hpp"

namespace orrin::ulvar::kit {
namespace {

void expect_goldens(const std::vector<testing::Drawing>& drawings) {
    for (const auto& d : drawings) EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
}

TEST(ChromeGolden, WindowControlsAndHairline) { expect_goldens(testing::chrome_controls_drawings()); }

TEST(ChromeGolden, StatusLinesOfEachKindAndTheStatusBar) { expect_goldens(testing::chrome_status_drawings()); }

TEST(ChromeGolden, ToastsAtThreeAnchors) { expect_goldens(testing::chrome_toasts_drawings()); }

TEST(ChromeGolden, ProgressPillsSettingsRowsAndHeadings) { expect_goldens(testing::chrome_widgets_drawings()); }

TEST(ChromeGolden, DividerIdleHoveredDragged) { expect_goldens(testing::chrome_dividers_drawings()); }

}  // namespace
}  // namespace orrin::ulvar::kit
