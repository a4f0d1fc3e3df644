// The sound view in the editor's own loop: its window on a private Xvfb, the
// hosts drawn by the application's frame, and a click typed into the X
// server through XTEST that opens the macro editor.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fake_audio_device.hpp"
#include "orrin/service/playback/engine/native.hpp"
#include "orrin/testing/gl_drivers.hpp"
#include "orrin/testing/x11_window.hpp"
#include "orrin/testing/xvfb.hpp"
#include "orrin/vale/app/entry.hpp"
#include "scripted_editor.hpp"

namespace {

namespace fs = std::filesystem;
namespace app = orrin::vale::app;
namespace gui = orrin::ulvar::gui;
namespace service = orrin::service;
namespace shell = orrin::ulvar::shell;
namespace x11 = orrin::vale::testing;
using Clock = std::chrono::steady_clock;

TEST(SoundViewLoopConcurrent, TheWindowShowsTheHostsAndAClickOpensTheMacroEditor) {
    orrin::testing::Xvfb xvfb;
    if (!xvfb.ok()) GTEST_SKIP() << "Xvfb did not start";
    const fs::path data = fs::temp_directory_path() / ("orrin-vale-sound-view-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);

    auto [host, session] = x11::fake_device_session();

    enum class Phase { Find, Shown, Opened, Done };
    Phase phase = Phase::Find;
    unsigned long window = 0;
    int frames_in_phase = 0;
    const auto enter = [&](Phase next) {
        phase = next;
        frames_in_phase = 0;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    const auto step = [&](app::AppState& state) {
        ++frames_in_phase;
        if (Clock::now() > deadline) return false;
        const auto has = [&](const char* name) { return state.elements.find(name) != nullptr; };
        switch (phase) {
            case Phase::Find:
                if (const auto found = orrin::testing::find_window("com.breniksoftware.orrin-vale")) {
                    window = found->id;
                    orrin::testing::keep_gl_drivers_loaded();
                    EXPECT_TRUE(orrin::testing::focus_window(window));
                    enter(Phase::Shown);
                }
                return true;
            case Phase::Shown: {
                // Every host of the view, drawn by the frame itself.
                bool all = orrin::testing::window_painted(window);
                for (const char* name :
                     {"transport-toolbar", "audio-toggle", "patch-name", "sound-editor-pane", "output-oscilloscope",
                      "sound-header", "macro-editor-open", "graph-canvas", "sound-output-effects-panel"}) {
                    all = all && has(name);
                }
                if (!all || frames_in_phase < 5) return frames_in_phase < 600;
                EXPECT_FALSE(has("macro-editor-window"));
                // The title bar over the view, 44 high at the top; the scope sits below it.
                const gui::Rect bar = state.elements.find("brenik-window-titlebar")->rect;
                EXPECT_EQ(bar.min, (gui::Pos2{0.0f, 0.0f}));
                EXPECT_EQ(bar.height(), 44.0f);
                EXPECT_GE(state.elements.find("output-oscilloscope")->rect.min.y, bar.max.y);
                const gui::Rect open = state.elements.find("macro-editor-open")->rect;
                EXPECT_TRUE(orrin::testing::click_in_window(window, static_cast<int>(open.center().x),
                                                            static_cast<int>(open.center().y)));
                enter(Phase::Opened);
                return true;
            }
            case Phase::Opened:
                if (!has("macro-editor-window")) return frames_in_phase < 600;
                enter(Phase::Done);
                return false;
            case Phase::Done: return false;
        }
        return false;
    };
    auto options = app::window_options();
    ASSERT_TRUE(options.has_value());
    const auto ran = shell::run(*options, [&](shell::CreationContext& cc) {
        auto scripted = std::make_unique<x11::ScriptedEditor>();
        scripted->editor = app::app_creator(cc, app::app_state_with_engine(app::EngineService::over(session)), {});
        scripted->step = [&](gui::Context&, app::AppState& state) { return step(state); };
        return scripted;
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
    EXPECT_EQ(phase, Phase::Done);
    session.reset();
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
}

}  // namespace
