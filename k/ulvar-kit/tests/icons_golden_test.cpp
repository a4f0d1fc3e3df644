// The icon contact sheet drawn by the reference renderer must equal its golden
// PNGs byte for byte; ORRIN_UPDATE_GOLDENS=1 rewrites them, to be looked at
// whenever an icon changes.

#include <gtest/gtest.h>

#include "orrin/ulvar/kit/testing/drawings.hpp"

namespace orrin::ulvar::kit {
namespace {

TEST(IconsGolden, ContactSheetAtThreeSizesInThreeInks) {
    for (const auto& d : testing::icon_sheet_drawings()) EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
}

}  // namespace
}  // namespace orrin::ulvar::kit
