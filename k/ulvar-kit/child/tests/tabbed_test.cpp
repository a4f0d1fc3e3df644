// The child window inside tabbed, a real XEMBED embedder: reparented,
// resized to the client area and given the focus.
#include <gtest/gtest.h>

#include "child_fixture.hpp"
#include "orrin/testing/child_process.hpp"

namespace child = orrin::ulvar::kit::child;
namespace gui = orrin::ulvar::gui;
using child::ChildWindow;
using child::testing::ChildWindowTest;
using child::testing::events_of;
using child::testing::poll_until;

namespace {

// tabbed's window: the top-level window of the root whose WM_CLASS names it.
std::uint32_t find_tabbed(child::testing::Embedder& e) {
    for (int i = 0; i < 500; ++i) {
        for (const std::uint32_t w : e.tree(e.screen()->root).children) {
            const auto cls = e.property(w, XCB_ATOM_WM_CLASS);
            const std::string text(cls.value.begin(), cls.value.end());
            if (text.find("tabbed") != std::string::npos) return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

}  // namespace

// tabbed runs in the foreground (without -d, which detaches into a process
// the test could not end), and the test finds its window in the tree.
TEST_F(ChildWindowTest, EmbeddedInTabbedTakesItsClientAreaAndFocus) {
    orrin::testing::ChildProcess tabbed;
    ASSERT_TRUE(tabbed.start({"/usr/bin/tabbed"}, {}, -1)) << "package suckless-tools";
    const std::uint32_t host = find_tabbed(embedder());
    ASSERT_NE(host, 0u);
    auto w = ChildWindow::create(host, 100, 80);
    ASSERT_TRUE(w.has_value()) << w.error().message();
    const auto events = poll_until(
        *w, [&](const auto& all) { return !events_of<gui::event::WindowFocused>(all).empty() && w->width() != 100; });
    const auto host_size = embedder().geometry(host);
    ASSERT_TRUE(host_size.has_value());
    EXPECT_EQ(embedder().tree(w->window_id()).parent, host);
    EXPECT_EQ(static_cast<int>(w->width()), host_size->width);
    EXPECT_GT(w->height(), 80u);
    EXPECT_LT(static_cast<int>(w->height()), host_size->height) << "below tabbed's bar";
    const auto focus = events_of<gui::event::WindowFocused>(events);
    ASSERT_FALSE(focus.empty());
    EXPECT_TRUE(focus.front().focused);
    const auto raw = w->poll_input(1.0f);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->screen_rect, (gui::Rect{{0, 0}, {static_cast<float>(w->width()), static_cast<float>(w->height())}}));
    EXPECT_TRUE(raw->focused);
}
