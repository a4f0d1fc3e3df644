// Roots the window cannot draw on, and a parent on the 32-bit ARGB visual.
#include <gtest/gtest.h>

#include "child_fixture.hpp"

namespace child = orrin::ulvar::kit::child;
using child::ChildWindow;
using Kind = child::ChildWindowError::Kind;

namespace {

using ChildVisualTest = child::testing::ChildWindowTest;

// The last number of the screen string is the depth of the root, here 16 bits.
class Depth16Test : public child::testing::ChildWindowTest {
protected:
    Depth16Test() : ChildWindowTest("640x480x16") {}
};
class Depth30Test : public child::testing::ChildWindowTest {
protected:
    Depth30Test() : ChildWindowTest("640x480x30") {}
};

// The first 32-bit TrueColor visual of the screen.
std::uint32_t argb_visual(xcb_screen_t* screen) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != 32) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return v.data->visual_id;
    }
    // 0 is no valid visual id, so the caller can test for it.
    return 0;
}

}  // namespace

TEST_F(Depth16Test, RootOfDepth16IsUnsupported) {
    const auto w = ChildWindow::create(embedder().parent(), 10, 10);
    ASSERT_FALSE(w.has_value());
    EXPECT_EQ(w.error().kind(), Kind::UnsupportedVisual);
    EXPECT_EQ(w.error().message(), "Native child requires a supported 24/32-bit visual");
}

TEST_F(Depth30Test, RootWithTenBitChannelsIsUnsupported) {
    // Confirms that the server really gave 30 bits, three channels of ten; otherwise the refusal
    // below could have another cause.
    ASSERT_EQ(embedder().screen()->root_depth, 30);
    EXPECT_EQ(ChildWindow::create(embedder().parent(), 10, 10).error().kind(), Kind::UnsupportedVisual);
}

TEST_F(ChildVisualTest, ArgbParentKeepsAlpha) {
    const std::uint32_t visual = argb_visual(embedder().screen());
    ASSERT_NE(visual, 0u) << "Xvfb offers a 32-bit visual";
    child::testing::Embedder argb(64, 48, visual, 32);
    ASSERT_TRUE(argb.ok());
    auto w = ChildWindow::create(argb.parent(), 64, 48);
    ASSERT_TRUE(w.has_value()) << w.error().message();
    // The layout has to follow the parent's visual, not the root's, with alpha in the top byte.
    EXPECT_TRUE(w->state().layout.has_alpha);
    EXPECT_EQ(w->state().layout.alpha_shift, 24u);
    EXPECT_EQ(w->state().layout.depth, 32);
    std::vector<std::uint32_t> frame(64 * 48);
    // The product is cut to 32 bits, so alpha varies along with the colours: pixel 1 is
    // 0x01030507, and pixel 256 wraps to 0x03050700.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint32_t>(i * 0x01030507u);
    ASSERT_TRUE(w->present(frame).has_value());
    child::testing::round_trip(*w);
    // Compared in full, top byte included, since alpha must survive the trip.
    EXPECT_EQ(argb.image(w->window_id(), 64, 48), frame);
}
