// Gradient faces and the shared painted shapes drawn by the reference renderer
// must equal their golden PNGs byte for byte; ORRIN_UPDATE_GOLDENS=1 rewrites them.

#include <gtest/gtest.h>

#include "orrin/ulvar/kit/testing/drawings.hpp"

namespace orrin::ulvar::kit {
namespace {

TEST(PaintGolden, GradientFacesShadowsRingsAndHighlights) {
    for (const auto& d : testing::paint_faces_drawings()) EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
}

}  // namespace
}  // namespace orrin::ulvar::kit
