// The editor's own loop in this process: its window on a private Xvfb, the
// engine's worker on an audio device whose callbacks the test runs, and keys
// typed into the X server through XTEST.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "fake_audio_device.hpp"
#include "orrin/service/playback/engine/native.hpp"
#include "orrin/testing/x11_window.hpp"
#include "orrin/testing/xvfb.hpp"
#include "orrin/vale/program/entry.hpp"
#include "scripted_editor.hpp"

namespace {

namespace fs = std::filesystem;
namespace app = orrin::vale::app;
namespace gui = orrin::ulvar::gui;
namespace service = orrin::service;
namespace shell = orrin::ulvar::shell;
namespace x11 = orrin::vale::testing;
using Clock = std::chrono::steady_clock;

// A small state machine carries the test, moved on by `step`, which the scripted editor calls from
// inside the loop. It finds and focuses the window, presses Z, waits for sound, takes the focus
// away, then checks that silence lasts. `pump` plays the device's part, so audio advances only
// when a phase calls it. A `false` from `step` ends the run, and the checks after `shell::run`
// read the phase and counters that the lambdas share by reference.
TEST(EditorLoopConcurrent, ZTypedThroughXtestPlaysOnTheDeviceAndLosingFocusReleasesIt) {
    orrin::testing::Xvfb xvfb;
    if (!xvfb.ok()) GTEST_SKIP() << "Xvfb did not start";
    const fs::path data = fs::temp_directory_path() / ("orrin-vale-loop-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);

    auto [host, session] = x11::fake_device_session();

    enum class Phase { Find, Focused, Pressed, Unfocused, Quiet, Done };
    Phase phase = Phase::Find;
    unsigned long window = 0;
    int frames_in_phase = 0;
    bool sounded = false;
    std::vector<float> block(2 * 512);
    // One device callback: what the render has for the device now.
    const auto pump = [&] {
        const orrin::pcm::HostInstant now = orrin::pcm::HostInstant::now();
        // A callback that did not run counts as silence. Returning here also keeps the samples of
        // an earlier block, still in the buffer, from being read as new sound.
        if (!host->log->run(block.data(), block.size(), {now, now})) return false;
        const bool sound = std::ranges::any_of(block, [](float v) { return v != 0.0f; });
        sounded = sounded || sound;
        return sound;
    };
    const auto enter = [&](Phase next) {
        phase = next;
        frames_in_phase = 0;
    };
    // A phase that never gets its condition ends here after two minutes. `phase` then stays short
    // of `Done`, which the check after the run reports.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    std::uint64_t starts_at_press = 0;
    const auto step = [&](app::AppState& state) {
        ++frames_in_phase;
        if (Clock::now() > deadline) return false;
        switch (phase) {
            case Phase::Find:
                if (const auto found = orrin::testing::find_window("com.breniksoftware.orrin-vale")) {
                    window = found->id;
                    EXPECT_TRUE(orrin::testing::focus_window(window));
                    enter(Phase::Focused);
                }
                return true;
            case Phase::Focused:
                if (frames_in_phase < 3) return true;
                // Read before the key goes down, so the start that the press causes is counted
                // against this value.
                starts_at_press = session->shared().start_generation.load();
                EXPECT_FALSE(state.session().state().audio_running);
                EXPECT_TRUE(orrin::testing::type_key("z", true));
                enter(Phase::Pressed);
                return true;
            case Phase::Pressed:
                pump();
                // The key, the engine and the samples need not change in the same frame, so the
                // focus stays until all three have been seen.
                if (state.panels.piano.computer_keys.contains(60) && state.session().state().audio_running && sounded) {
                    EXPECT_TRUE(orrin::testing::focus_nowhere());
                    enter(Phase::Unfocused);
                }
                return true;
            // `pump` stands first in the condition so that it runs on each frame here, even while
            // the key is still held in the set.
            case Phase::Unfocused:
                // The release reached the engine: the note's tail ends in silence.
                if (pump() || !state.panels.piano.computer_keys.empty()) return true;
                enter(Phase::Quiet);
                return true;
            case Phase::Quiet:
                // The key is still down, yet nothing plays again.
                EXPECT_FALSE(pump());
                EXPECT_TRUE(state.panels.piano.computer_keys.empty());
                // The count restarted at `enter`, so silence is checked on 30 frames, the
                // thirtieth included.
                if (frames_in_phase < 30) return true;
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
    // The script only ever presses Z. The release comes before the assertion below, which would
    // leave the test early if the run failed.
    orrin::testing::type_key("z", false);
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
    EXPECT_EQ(phase, Phase::Done);
    EXPECT_TRUE(sounded);
    // The press started audio once.
    EXPECT_EQ(session->shared().start_generation.load(), starts_at_press + 1);
    session.reset();
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
}

}  // namespace
