// Input wakes the editor's own loop: its window on a private Xvfb with no
// desktop portal (so no idle frame comes by itself), a click typed into the X
// server through XTEST while the window is idle, and the menu it opens
// painted in the frames the click brings, not at a later wake.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "orrin/testing/x11_window.hpp"
#include "orrin/testing/xvfb.hpp"
#include "orrin/ulvar/gui/plugin.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/program/entry.hpp"
#include "scripted_editor.hpp"

namespace {

namespace fs = std::filesystem;
namespace app = orrin::vale::app;
namespace gui = orrin::ulvar::gui;
namespace service = orrin::service;
namespace x11 = orrin::vale::testing;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Counts the frames the loop draws and notes the first whose shapes paint
// the File menu's first entry.
struct MenuWatch {
    std::atomic<int> frames{0};
    std::atomic<bool> armed{false};
    std::atomic<int> painted_at{-1};
    std::atomic<long long> painted_ns{0};
};

class MenuPaintWatcher final : public gui::Plugin {
public:
    explicit MenuPaintWatcher(MenuWatch& watch) : watch_(watch) {}
    std::string_view debug_name() const override { return "menu-paint-watcher"; }
    void output_hook(gui::Context&, gui::FullOutput& out) override {
        const int frame = watch_.frames.fetch_add(1) + 1;
        if (!watch_.armed.load() || watch_.painted_at.load() >= 0) return;
        for (const gui::ClippedShape& shape : out.shapes) {
            std::vector<app::PaintedText> texts;
            app::collect_painted_texts(shape.shape, shape.clip, shape.clip, texts);
            for (const app::PaintedText& t : texts) {
                if (t.text != "Open…") continue;
                watch_.painted_ns.store(Clock::now().time_since_epoch().count());
                watch_.painted_at.store(frame);
                return;
            }
        }
    }

private:
    MenuWatch& watch_;
};

TEST(InputWakeLoopConcurrent, AClickOnAMenuHeadingOfTheIdleWindowPaintsTheMenuAtOnce) {
    orrin::testing::Xvfb xvfb;
    if (!xvfb.ok()) GTEST_SKIP() << "Xvfb did not start";
    // Without a session bus the shell has no portal to poll once a second.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const fs::path data = fs::temp_directory_path() / ("orrin-vale-wake-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    auto headless = service::PlaybackSession::new_headless(
        std::make_shared<orrin::dsp::SynthesisBudget>(orrin::dsp::kEngineResourceLimits));
    auto session = std::make_shared<service::PlaybackSession>(std::move(headless.session));

    MenuWatch watch;
    std::atomic<unsigned long> window{0};
    std::atomic<int> heading_x{-1}, heading_y{-1};
    std::atomic<bool> quiet{false}, give_up{false};
    std::atomic<int> frames_at_click{0};
    std::atomic<long long> click_ns{0};
    const auto deadline = Clock::now() + 120s;

    // No frame for 600 ms: the window waits for input.
    const auto wait_idle = [&] {
        int seen = -1;
        while (Clock::now() < deadline && watch.frames.load() != seen) {
            seen = watch.frames.load();
            std::this_thread::sleep_for(600ms);
        }
    };
    std::jthread user([&] {
        while (Clock::now() < deadline && heading_x.load() < 0) std::this_thread::sleep_for(20ms);
        quiet.store(true);
        wait_idle();
        // The pointer rests on the heading before the click, as a hand leaves it.
        EXPECT_TRUE(orrin::testing::move_in_window(window.load(), heading_x.load(), heading_y.load()));
        wait_idle();
        frames_at_click.store(watch.frames.load());
        watch.armed.store(true);
        click_ns.store(Clock::now().time_since_epoch().count());
        EXPECT_TRUE(orrin::testing::click_in_window(window.load(), heading_x.load(), heading_y.load()));
        const auto given_up = Clock::now() + 3s;
        while (watch.painted_at.load() < 0 && Clock::now() < given_up) std::this_thread::sleep_for(10ms);
        // The next frame ends the run; the close request brings one.
        give_up.store(true);
        orrin::testing::send_delete_window(window.load());
    });

    x11::ScriptedEditor* scripted_editor = nullptr;
    const auto step = [&](gui::Context& ctx, app::AppState& state) {
        // From now on only input or a request draws a frame.
        if (quiet.load()) scripted_editor->keep_repainting = false;
        if (Clock::now() > deadline || give_up.load()) return false;
        if (window.load() == 0) {
            if (watch.frames.load() == 0) ctx.add_plugin(std::make_unique<MenuPaintWatcher>(watch));
            if (const auto found = orrin::testing::find_window("com.breniksoftware.orrin-vale")) {
                window.store(found->id);
                EXPECT_TRUE(orrin::testing::focus_window(found->id));
            }
            return true;
        }
        if (const auto* file = state.elements.find("menu-file"); file != nullptr && heading_x.load() < 0) {
            heading_y.store(static_cast<int>(file->rect.center().y));
            heading_x.store(static_cast<int>(file->rect.center().x));
        }
        return true;
    };
    auto options = app::window_options();
    ASSERT_TRUE(options.has_value());
    const auto ran = x11::run_scripted_editor(*options, session, step, &scripted_editor);
    user.join();
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
    ASSERT_GE(watch.painted_at.load(), 0) << "no menu painted within 3 s of the click";
    // The press and the release may each come in a frame of their own; the
    // menu is painted in the frame that follows them at the latest.
    EXPECT_LE(watch.painted_at.load() - frames_at_click.load(), 3);
    EXPECT_LT(std::chrono::nanoseconds(watch.painted_ns.load() - click_ns.load()), 500ms);
    session.reset();
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
}

}  // namespace
