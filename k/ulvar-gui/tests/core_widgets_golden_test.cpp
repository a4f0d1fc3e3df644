// The core widgets drawn by the reference renderer, dark and light: a window
// with a grid, a checkbox, a slider, a collapsing section and an open combo
// box; the combo box closed and open.
#include <gtest/gtest.h>

#include "orrin/ulvar/gui/testing/scenes.hpp"

namespace orrin::ulvar::gui {
namespace {

TEST(CoreWidgetsGolden, WindowGridComboCheckboxSliderAndSectionDarkAndLight) {
    for (const auto& d : testing::core_widget_drawings()) EXPECT_EQ(testing::check_reference(d), "") << d.name;
}

}  // namespace
}  // namespace orrin::ulvar::gui
