// A small screen of containers drawn by the reference renderer: a bottom
// panel, a scroll area with its bar, an open popup and a modal backdrop with
// its card, at 1 and 2 pixels per point.
#include <gtest/gtest.h>

#include "orrin/ulvar/gui/testing/scenes.hpp"

namespace orrin::ulvar::gui {
namespace {

TEST(ContainersGolden, PanelPopupModalAndScrollBarAtOneAndTwoPixelsPerPoint) {
    for (const auto& d : testing::containers_drawings()) EXPECT_EQ(testing::check_reference(d), "") << d.name;
}

}  // namespace
}  // namespace orrin::ulvar::gui
