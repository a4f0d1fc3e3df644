// The text edit in each of its looks, drawn by the reference renderer with the
// fixed-advance test font at 1 and 2 pixels per point.
#include <gtest/gtest.h>

#include "orrin/ulvar/gui/testing/scenes.hpp"

namespace orrin::ulvar::gui {
namespace {

TEST(TextEditGolden, HintCaretSelectionPreeditAndPasswordAtOneAndTwoPixelsPerPoint) {
    for (const auto& d : testing::text_edit_drawings()) EXPECT_EQ(testing::check_reference(d), "") << d.name;
}

TEST(TextEditGolden, MultiLineEditWithASelectionAcrossLinesDarkAndLight) {
    for (const auto& d : testing::multiline_edit_drawings()) EXPECT_EQ(testing::check_reference(d), "") << d.name;
}

}  // namespace
}  // namespace orrin::ulvar::gui
