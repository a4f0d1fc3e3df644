// The menu bar and the settings dialog through the editor's own loop: its
// window on a private Xvfb, a click and keys typed into the X server through
// XTEST, and the menus' headings drawn by the central area each frame; then an
// engine-side wake drawing a frame of the idle window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "fake_audio_device.hpp"
#include "orrin/service/playback/engine/native.hpp"
#include "orrin/testing/x11_window.hpp"
#include "orrin/testing/xvfb.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/vale/program/entry.hpp"
#include "orrin/vale/views/panels/sound/dialogs.hpp"
#include "orrin/vale/views/toolbar/menus.hpp"
#include "scripted_editor.hpp"

namespace {

namespace fs = std::filesystem;
namespace app = orrin::vale::app;
namespace gui = orrin::ulvar::gui;
namespace kit = orrin::ulvar::kit;
namespace service = orrin::service;
namespace x11 = orrin::vale::testing;
using Clock = std::chrono::steady_clock;

// What the title bar will host: the seven headings in a row, the shortcuts
// and the settings dialog while it is open.
void menus_and_settings(gui::Ui& ui, app::AppState& state, std::vector<app::AppAction>& actions) {
    static const app::FrameView view;
    // The bar itself is the title bar row of the frame.
    app::settings_shortcut(ui, state);
    app::global_shortcuts(ui, view, state, actions);
    // The frame draws the settings sheet itself.
}

bool typed(const char* key) { return orrin::testing::type_key(key, true) && orrin::testing::type_key(key, false); }

TEST(EditorLoopConcurrent, TheMenusAndTheSettingsDialogAnswerTheMouseAndKeysAndAWakeDrawsTheIdleWindow) {
    orrin::testing::Xvfb xvfb;
    if (!xvfb.ok()) GTEST_SKIP() << "Xvfb did not start";
    const fs::path data = fs::temp_directory_path() / ("orrin-vale-menus-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);

    // A session without a worker or a device: nothing but the test wakes the window.
    auto headless = service::PlaybackSession::new_headless(
        std::make_shared<orrin::dsp::SynthesisBudget>(orrin::dsp::kEngineResourceLimits));
    auto session = std::make_shared<service::PlaybackSession>(std::move(headless.session));

    enum class Phase { Find, Click, FileOpen, Focused, EditOpen, Closed, SettingsOpen, Done, Idle };
    Phase phase = Phase::Find;
    unsigned long window = 0;
    int frames_in_phase = 0;
    std::optional<gui::Id> focus_before;
    bool settings_closed = false;
    const auto enter = [&](Phase next) {
        phase = next;
        frames_in_phase = 0;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    x11::ScriptedEditor* scripted_editor = nullptr;
    // The idle window: once no frame came for half a second, the engine's
    // wake; the frame after it ends the run.
    std::atomic<int> frames{0};
    std::atomic<bool> woken{false}, gave_up{false};
    bool drawn_after_wake = false;
    std::jthread waker;
    const auto wake_when_idle = [&] {
        int seen = -1;
        while (Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const int now = frames.load();
            if (now == seen) break;
            seen = now;
        }
        woken.store(true);
        const int before = frames.load();
        session->shared().wake->wake();
        // Without a frame the loop would wait for ever: close the window then.
        const auto given_up = Clock::now() + std::chrono::seconds(10);
        while (frames.load() == before && Clock::now() < given_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (frames.load() == before) {
            gave_up.store(true);
            orrin::testing::send_delete_window(window);
        }
    };
    const auto step = [&](gui::Context& ctx, app::AppState& state) {
        ++frames_in_phase;
        if (Clock::now() > deadline) return false;
        if (!state.central_content) {
            state.central_content = [&state](gui::Ui& ui, std::vector<app::AppAction>& actions) {
                menus_and_settings(ui, state, actions);
            };
        }
        const auto* file = state.elements.find("menu-file");
        switch (phase) {
            case Phase::Find:
                if (const auto found = orrin::testing::find_window("com.breniksoftware.orrin-vale")) {
                    window = found->id;
                    EXPECT_TRUE(orrin::testing::focus_window(window));
                    enter(Phase::Click);
                }
                return true;
            case Phase::Click:
                if (frames_in_phase < 5 || file == nullptr) return true;
                EXPECT_TRUE(orrin::testing::click_in_window(window, static_cast<int>(file->rect.center().x),
                                                            static_cast<int>(file->rect.center().y)));
                enter(Phase::FileOpen);
                return true;
            case Phase::FileOpen:
                if (state.elements.find("open") == nullptr) return frames_in_phase < 300;
                if (frames_in_phase < 3) return true;
                focus_before = ctx.focused();
                EXPECT_TRUE(typed("Down"));
                enter(Phase::Focused);
                return true;
            case Phase::Focused: {
                if (ctx.focused() == focus_before) return frames_in_phase < 300;
                // The focus is on a row of the File menu.
                bool on_row = false;
                for (const char* row : {"open", "save", "save-as", "preview-rate", "export-preview"}) {
                    const auto* e = state.elements.find(row);
                    on_row = on_row || (e != nullptr && ctx.focused() == e->id);
                }
                EXPECT_TRUE(on_row);
                // Right moves from File to the next heading's menu.
                EXPECT_TRUE(typed("Right"));
                enter(Phase::EditOpen);
                return true;
            }
            case Phase::EditOpen:
                if (state.elements.find("undo") == nullptr || state.elements.find("open") != nullptr) {
                    return frames_in_phase < 300;
                }
                if (frames_in_phase < 3) return true;
                EXPECT_TRUE(typed("Escape"));
                enter(Phase::Closed);
                return true;
            case Phase::Closed:
                if (state.elements.find("open") != nullptr || state.elements.find("undo") != nullptr) {
                    return frames_in_phase < 300;
                }
                if (frames_in_phase < 3) return true;
                EXPECT_TRUE(orrin::testing::type_key("Control_L", true));
                EXPECT_TRUE(typed("comma"));
                EXPECT_TRUE(orrin::testing::type_key("Control_L", false));
                enter(Phase::SettingsOpen);
                return true;
            case Phase::SettingsOpen:
                if (!state.windows.settings_open || state.elements.find("settings-dialog") == nullptr ||
                    state.elements.find("preferences-theme") == nullptr) {
                    return frames_in_phase < 300;
                }
                if (frames_in_phase < 20) return true;
                EXPECT_TRUE(typed("Escape"));
                enter(Phase::Done);
                return true;
            case Phase::Done:
                // The dialog's `closed` cleared the flag.
                if (!state.windows.settings_open) {
                    settings_closed = true;
                    // From now on only a request draws a frame.
                    scripted_editor->keep_repainting = false;
                    waker = std::jthread([&] { wake_when_idle(); });
                    enter(Phase::Idle);
                    return true;
                }
                return frames_in_phase < 300;
            case Phase::Idle:
                frames.fetch_add(1);
                if (woken.load()) {
                    drawn_after_wake = true;
                    return false;
                }
                return Clock::now() < deadline;
        }
        return false;
    };
    auto options = app::window_options();
    ASSERT_TRUE(options.has_value());
    const auto ran = x11::run_scripted_editor(*options, session, step, &scripted_editor);
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
    EXPECT_EQ(phase, Phase::Idle);
    EXPECT_TRUE(settings_closed);
    EXPECT_TRUE(drawn_after_wake);
    EXPECT_FALSE(gave_up.load());
    if (waker.joinable()) waker.join();
    session.reset();
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
}

}  // namespace
