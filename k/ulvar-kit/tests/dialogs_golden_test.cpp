// The kit's dialogs over a window in both themes, drawn by the reference
// renderer and compared with golden PNGs (text within the tolerance the text
// goldens allow when the text libraries differ).
#include <gtest/gtest.h>

#include "orrin/ulvar/kit/testing/drawings.hpp"

namespace orrin::ulvar::kit {
namespace {

TEST(DialogsGolden, DialogsInBothThemes) {
    for (const auto& d : testing::dialog_drawings()) EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
}

}  // namespace
}  // namespace orrin::ulvar::kit
