// The audio status lines over a running engine whose device is driven by the
// test.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_audio_device.hpp"
#include "orrin/service/playback/engine/native.hpp"
#include "orrin/service/playback/engine/worker.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/views/toolbar/transport.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;

TEST(AudioStatusConcurrent, TheRunningLinesShowTheDevicesRateAndTheVoicesOfAHeldNote) {
    auto host = std::make_shared<service::testing::FakeHost>(44100);
    service::LiveOutputOptions live;
    live.worker.host = host;
    live.worker.realtime = std::make_shared<service::testing::NoRealtime>();
    auto session = std::make_shared<service::PlaybackSession>(service::start_playback_session(
        std::make_shared<dsp::SynthesisBudget>(dsp::kEngineResourceLimits), service::native_services(live)));
    AppState state = app_state_with_engine(EngineService::over(session));
    gui::testing::Harness h;

    std::vector<float> block(2 * 512);
    // Device callbacks until the snapshot holds, or a minute has passed.
    const auto pump_until = [&](auto&& holds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const pcm::HostInstant now = pcm::HostInstant::now();
            host->log->run(block.data(), block.size(), {now, now});
            if (holds(state.session().state())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    const auto lines = [&] {
        std::vector<std::string> shown;
        h.run_frame([&](gui::Context& ctx) { shown = audio_toggle_hover(ctx, state.session().state()); });
        return shown;
    };

    ASSERT_TRUE(state.session().start_audio(design_publication(state.edit), state.edit.revision(), false));
    ASSERT_TRUE(pump_until([](const service::PlaybackSnapshot& s) { return s.audio_running; }))
        << state.session().state().status_text;
    std::vector<std::string> shown = lines();
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[2], "44100 Hz · 0 / 8 voices");

    ASSERT_TRUE(send_note(state, 60, 60, false));
    ASSERT_TRUE(pump_until([](const service::PlaybackSnapshot& s) { return s.active_voices == 1; }));
    shown = lines();
    EXPECT_EQ(shown[2], "44100 Hz · 1 / 8 voices");
    EXPECT_EQ(shown[3].rfind("Render block ", 0), 0u);
    // Live output renders in the callback: no render-ahead buffer to report.
    EXPECT_EQ(shown.size(), 4u);

    ASSERT_TRUE(send_note(state, 60, 60, true));
    ASSERT_TRUE(pump_until([](const service::PlaybackSnapshot& s) { return s.active_voices == 0; }));
    EXPECT_EQ(lines()[2], "44100 Hz · 0 / 8 voices");

    state.session().stop_audio(design_publication(state.edit), state.edit.revision());
}

}  // namespace
}  // namespace orrin::vale::app
