// The window title bar as the frame draws it: 44 high at the top, its drag
// area moving and maximising the window, no close without a close click.
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/frame/frame_update.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;
using testing::HeadlessApp;

// Runs the application's complete frame and totals the window commands it sends out, so a test can
// check how many a series of gestures caused.
struct TitlebarFrames {
    Harness h{{1440.0f, 900.0f}};
    HeadlessApp app;
    // Must stay below app, because members are initialised in the order they are declared.
    AppState state = app.state();
    int moves = 0;
    int maximize = 0;

    // The totals are never reset, so later checks include the commands of earlier frames.
    void frame(std::vector<gui::Event> events = {}) {
        const gui::FullOutput& out =
            h.run_frame(std::move(events), [&](gui::Context& ctx) { frame_update(state, ctx); });
        for (const gui::ViewportCommand& c : out.platform.viewport_commands) {
            if (std::holds_alternative<gui::command::StartMove>(c)) ++moves;
            if (std::holds_alternative<gui::command::SetMaximized>(c)) ++maximize;
        }
    }
};

TEST(WindowTitlebarFrame, TheBarIsRecorded44HighAtTheTopAndItsDragAreaMovesAndMaximises) {
    TitlebarFrames f;
    for (int i = 0; i < 3; ++i) f.frame();
    const auto* bar = f.state.elements.find("brenik-window-titlebar");
    ASSERT_NE(bar, nullptr);
    // The width of 1440 is that of the harness screen, so the bar spans all of it.
    EXPECT_EQ(bar->rect, (gui::Rect{{0, 0}, {1440, 44}}));
    ASSERT_NE(f.state.elements.find("titlebar-brand"), nullptr);
    EXPECT_LE(f.state.elements.find("titlebar-brand")->rect.max.y, 44.0f);
    ASSERT_NE(f.state.elements.find("menu-file"), nullptr);
    EXPECT_LE(f.state.elements.find("menu-file")->rect.max.y, 44.0f);
    // Between the menus and the window controls.
    const gui::Pos2 free{900.0f, 22.0f};
    f.frame({Harness::move(free), Harness::press(free), Harness::release(free)});
    // The second click at the same point completes a double click: one maximise for the pair and,
    // as the pointer stayed put, no move.
    f.frame({Harness::move(free), Harness::press(free), Harness::release(free)});
    EXPECT_EQ(f.maximize, 1);
    EXPECT_EQ(f.moves, 0);
    f.frame();
    f.frame({Harness::move(free), Harness::press(free)});
    // The pointer travels 60 and then 100 points with the button held, yet the whole drag must
    // start just one move.
    f.frame({Harness::move({960.0f, 24.0f})});
    f.frame({Harness::move({1000.0f, 26.0f})});
    f.frame({Harness::release({1000.0f, 26.0f})});
    EXPECT_EQ(f.moves, 1);
    EXPECT_FALSE(f.state.closing);
    // Looks through the actions still pending after these gestures, in case one of them asked for
    // a close that has not been handled yet.
    for (const AppAction& a : f.state.frame.pending()) {
        EXPECT_FALSE(std::holds_alternative<actions::RequestClose>(a));
    }
}

}  // namespace
}  // namespace orrin::vale::app
