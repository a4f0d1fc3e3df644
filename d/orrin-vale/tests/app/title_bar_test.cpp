/*
 * Feeds pointer events to the title bar row in a headless harness and counts the viewport commands
 * that come out, so no real window is needed. TitleBarFrames keeps the inputs and the running
 * counts, and each call of its frame method draws once and adds what that frame sent. Tests set
 * the inputs first, then spread a gesture over several frames, since dragging depends on movement
 * between them. A last test wakes a repaint target from many threads, before, during and after it
 * has a context.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <variant>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/views/toolbar/title_bar.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;

// The counts add up over the fixture's life, so a test that needs a fresh start makes a new one.
struct TitleBarFrames {
    Harness h{{1000, 600}};
    TitleBarInputs inputs{};
    bool maximized = false;
    bool close = false;
    int moves = 0;
    int maximize = 0;
    bool maximize_to = false;

    void frame(std::vector<gui::Event> events) {
        // Set again on each call, so the row's close request lands in this object's own flag.
        inputs.close_requested = &close;
        const gui::FullOutput& out = h.run_frame(std::move(events), [&](gui::Context& ctx) {
            // The harness has no window to report its state, so the test supplies the maximised
            // flag before the row reads it.
            ctx.input_mut([&](gui::InputState& in) { in.maximized = maximized; });
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                gui::Ui row(ui, gui::UiBuilder{.max_rect = gui::Rect{{0, 0}, {1000, kTitleBarHeight}}});
                title_bar_drag_area(row, inputs);
            });
        });
        for (const gui::ViewportCommand& c : out.platform.viewport_commands) {
            if (std::holds_alternative<gui::command::StartMove>(c)) ++moves;
            if (auto* m = std::get_if<gui::command::SetMaximized>(&c)) {
                // Counts the commands and keeps the last target, so a toggle sent twice shows up
                // as 2 even if the target is right.
                ++maximize;
                maximize_to = m->maximized;
            }
        }
    }
    // Move, press and release share one frame, so a click takes a single draw.
    void click(gui::Pos2 p) { frame({Harness::move(p), Harness::press(p), Harness::release(p)}); }
};

TEST(TitleBar, DoubleClickTogglesMaximisedAndADragStartsOneMove) {
    for (const bool maximized : {false, true}) {
        TitleBarFrames f;
        f.maximized = maximized;
        // Two clicks at one point make the double click. One command in total means the first
        // click alone sends none, and zero moves means a press without movement starts no drag.
        f.click({600, 13});
        f.click({600, 13});
        EXPECT_EQ(f.maximize, 1) << maximized;
        EXPECT_EQ(f.maximize_to, !maximized);
        EXPECT_EQ(f.moves, 0);
    }
    TitleBarFrames f;
    // The pointer moves in two separate frames while held, yet one move command is expected: the
    // start is sent once per drag.
    f.frame({Harness::move({600, 13}), Harness::press({600, 13})});
    f.frame({Harness::move({640, 14})});
    f.frame({Harness::move({700, 15})});
    f.frame({Harness::release({700, 15})});
    EXPECT_EQ(f.moves, 1);
    EXPECT_EQ(f.maximize, 0);
    // Only the primary button moves the window.
    f.frame({Harness::move({600, 13}), Harness::press({600, 13}, gui::PointerButton::Secondary)});
    f.frame({Harness::move({650, 14})});
    f.frame({Harness::release({650, 14}, gui::PointerButton::Secondary)});
    EXPECT_EQ(f.moves, 1);
}

TEST(TitleBar, ADragHookReplacesTheWindowSystemsMove) {
    TitleBarFrames f;
    int hooked = 0;
    // A named local, so the callable outlives the frames that call it through the reference.
    auto hook = [&] { ++hooked; };
    f.inputs.drag_hook = FunctionRef<void()>(hook);
    f.frame({Harness::move({600, 13}), Harness::press({600, 13})});
    f.frame({Harness::move({650, 13})});
    f.frame({Harness::release({650, 13})});
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(f.moves, 0);
}

TEST(TitleBar, WithoutTheCustomFrameClicksAndDragsDoNothingAndNoButtonsShow) {
    // The run with the custom frame is the control: the same events must give one toggle, one move
    // and a close, which shows that the zeros in the other run come from the setting.
    for (const bool custom : {true, false}) {
        TitleBarFrames f;
        f.inputs.custom_frame = custom;
        f.click({600, 13});
        f.click({600, 13});
        f.frame({Harness::move({600, 13}), Harness::press({600, 13})});
        f.frame({Harness::move({650, 13})});
        f.frame({Harness::release({650, 13})});
        f.click({994, 13});  // the close button at the row's right end
        EXPECT_EQ(f.maximize, custom ? 1 : 0);
        EXPECT_EQ(f.moves, custom ? 1 : 0);
        EXPECT_EQ(f.close, custom);
    }
}

TEST(TitleBar, TheMenusWidthLeavesTheButtonsCell) {
    EXPECT_EQ(title_bar_menus_width(1000, 8), 937.0f);
    // A row too narrow for the buttons gives width 0 rather than a negative one.
    EXPECT_EQ(title_bar_menus_width(60, 8), 0.0f);
    EXPECT_EQ(title_bar_menus_width(0, 8), 0.0f);
}

TEST(RepaintWakeConcurrent, AWakeBeforeTheContextDoesNothingAndEachLaterOneRepaints) {
    gui::Context ctx;
    std::atomic<int> repaints{0};
    ctx.set_repaint_callback([&](const gui::RepaintRequest&) { repaints.fetch_add(1); });
    auto target = std::make_shared<RepaintTarget>();
    // The callback is made while the target is still empty. It reads the target at each call, so
    // the context set later is reached through the same callback.
    const std::function<void()> wake = repaint_wake_callback(target);
    wake();
    EXPECT_EQ(repaints.load(), 0);

    target->set(&ctx);
    constexpr int kThreads = 8;
    constexpr int kWakes = 50;
    {
        // The threads join when the vector leaves this scope, so the count below is read after the
        // last wake: 8 threads with 50 wakes give 400.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([wake] {
                for (int i = 0; i < kWakes; ++i) wake();
            });
        }
    }
    EXPECT_EQ(repaints.load(), kThreads * kWakes);
    // The window goes: later wakes reach nothing.
    target->set(nullptr);
    // The count must stay at 400, because the callback outlives the context's registration and
    // finds an empty target.
    wake();
    EXPECT_EQ(repaints.load(), kThreads * kWakes);
}

}  // namespace
}  // namespace orrin::vale::app
