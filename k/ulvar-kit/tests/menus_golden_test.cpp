// The menu bar with its File menu and a submenu open, and the select closed
// and open beside segmented controls, in both themes, drawn by the reference
// renderer and compared with golden PNGs.
#include <gtest/gtest.h>

#include "orrin/ulvar/kit/testing/drawings.hpp"

namespace orrin::ulvar::kit {
namespace {

TEST(MenusGolden, MenuBarWithFileAndASubmenuOpenInBothThemes) {
    for (const auto& d : testing::menu_bar_drawings()) EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
}

TEST(MenusGolden, SelectClosedAndOpenWithSegmentsInBothThemes) {
    for (const auto& d : testing::select_drawings()) EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
}

}  // namespace
}  // namespace orrin::ulvar::kit
