// "Keep your performance" through the application's frame: a transition that
// would drop an unsaved performance waits behind it, and its answers run the
// transition or forget it.
#include <gtest/gtest.h>

#include "app_frames.hpp"
#include "performance_fixture.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using testing::AppFrames;

enum class Reply { Discard, Keep, Escape };

// A transition that would drop an unsaved performance waits behind "Keep
// your performance"; its answers run the transition or forget it.
TEST(PerformanceConfirmationConcurrent, TheDialogShowsForAPendingTransitionAndRunsOrDropsIt) {
    const struct {
        const char* what;
        bool record;  // else the window's close
        bool design_unsaved;
        Reply reply;
    } cases[] = {
        {"close, discard", false, false, Reply::Discard},
        {"close over an unsaved design, discard", false, true, Reply::Discard},
        {"close, keep working", false, false, Reply::Keep},
        {"close, Escape", false, false, Reply::Escape},
        {"record, discard", true, false, Reply::Discard},
        {"record, keep working", true, false, Reply::Keep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppFrames f;
        f.state.performance.stream = service::EngineStream{};
        ASSERT_TRUE(
            service::adopt_recorded_performance(f.state.performance, service::performance_test::chord_project(48000)));
        if (c.design_unsaved) f.rename(" edited");
        if (c.record) {
            f.click("menu-perform");
            f.click("performances-open");
            f.click("performance-record");
        } else {
            f.close_window();
            EXPECT_FALSE(f.state.close_window);
        }
        ASSERT_TRUE(f.state.pending_performance.has_value());
        ASSERT_NE(f.find("keep-performance"), nullptr);
        EXPECT_TRUE(f.shows("Save this performance before continuing, or discard it."));
        for (const char* id :
             {"performance-confirm-save", "performance-confirm-discard", "performance-confirm-cancel"}) {
            EXPECT_TRUE(f.enabled(id)) << id;
        }
        switch (c.reply) {
            case Reply::Discard: f.click("performance-confirm-discard"); break;
            case Reply::Keep: f.click("performance-confirm-cancel"); break;
            case Reply::Escape: f.key(gui::Key::Escape); break;
        }
        EXPECT_FALSE(f.state.pending_performance.has_value());
        EXPECT_EQ(f.find("keep-performance"), nullptr);
        const bool discarded = c.reply == Reply::Discard;
        EXPECT_EQ(service::performance_view(f.state.performance).has_unsaved_changes, !discarded);
        if (c.record) {
            EXPECT_EQ(f.app.starts(), discarded ? 1u : 0u) << "the recording's audio session";
            continue;
        }
        // The close goes on to the unsaved-design check, or closes.
        EXPECT_EQ(f.state.closing, discarded && !c.design_unsaved);
        EXPECT_EQ(f.state.close_guard, discarded && c.design_unsaved);
    }
}

}  // namespace
}  // namespace orrin::vale::app
