// The kit's controls side by side in both themes, drawn by the reference
// renderer and compared with golden PNGs (text within the tolerance the text
// goldens allow when the text libraries differ).
#include <gtest/gtest.h>

#include "orrin/ulvar/kit/testing/drawings.hpp"

namespace orrin::ulvar::kit {
namespace {

TEST(ComponentsGolden, GalleryInBothThemesAtOneAndTwoPixelsPerPoint) {
    for (const auto& d : testing::controls_gallery_drawings()) {
        EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
    }
}

// One control per cell, each drawn from its own frames with keyboard focus
// on it, since only one widget holds focus in a frame.
TEST(ComponentsGolden, FocusedControlsInBothThemesAtOneAndTwoPixelsPerPoint) {
    for (const auto& d : testing::focused_controls_drawings()) {
        EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
    }
}

}  // namespace
}  // namespace orrin::ulvar::kit
