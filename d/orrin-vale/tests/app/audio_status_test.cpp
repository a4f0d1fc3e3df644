// The audio status lines over a running engine whose device is driven by the
// test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The application over a native engine whose device callbacks the test runs.
struct NativeAudioApp {
    std::shared_ptr<service::testing::FakeHost> host = std::make_shared<service::testing::FakeHost>(44100);
    AppState state = app_state_with_engine(EngineService::over(make_session()));
    gui::testing::Harness h;
    std::vector<float> block = std::vector<float>(2 * 512);

    std::shared_ptr<service::PlaybackSession> make_session() const {
        service::LiveOutputOptions live;
        live.worker.host = host;
        live.worker.realtime = std::make_shared<service::testing::NoRealtime>();
        return std::make_shared<service::PlaybackSession>(service::start_playback_session(
            std::make_shared<dsp::SynthesisBudget>(dsp::kEngineResourceLimits), service::native_services(live)));
    }
    // Device callbacks until the snapshot holds, or a minute has passed.
    template <class Holds>
    bool pump_until(Holds&& holds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const pcm::HostInstant now = pcm::HostInstant::now();
            host->log->run(block.data(), block.size(), {now, now});
            if (holds(state.session().state())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::vector<std::string> lines() {
        std::vector<std::string> shown;
        h.run_frame([&](gui::Context& ctx) { shown = audio_toggle_hover(ctx, state.session().state()); });
        return shown;
    }
    // The largest magnitude of `callbacks` device callbacks, one per block
    // as a device would call (the output's clock watch refuses a device that
    // consumes faster): long enough to span the beat of the sound's two
    // detuned oscillators.
    float loudest_over(int callbacks) {
        const auto period = std::chrono::microseconds(512 * 1'000'000 / 44100);
        auto next = std::chrono::steady_clock::now();
        float peak = 0.0f;
        for (int i = 0; i < callbacks; ++i) {
            std::this_thread::sleep_until(next += period);
            const pcm::HostInstant now = pcm::HostInstant::now();
            host->log->run(block.data(), block.size(), {now, now});
            for (const float v : block) peak = std::max(peak, std::abs(v));
        }
        return peak;
    }
};

TEST(AudioStatusConcurrent, TheRunningLinesShowTheDevicesRateAndTheVoicesOfAHeldNote) {
    NativeAudioApp app;
    AppState& state = app.state;
    const auto pump_until = [&](auto&& holds) { return app.pump_until(holds); };
    const auto lines = [&] { return app.lines(); };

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

// A cable edit while a note holds: the status says the live routes are being
// updated, and the held note itself follows the edit (a new graph would keep
// it on the old level until it ends).
TEST(AudioStatusConcurrent, ACableEditWhileANoteHoldsUpdatesTheLiveRoutesAndTheNoteFollowsIt) {
    NativeAudioApp app;
    AppState& state = app.state;
    ASSERT_TRUE(state.session().start_audio(design_publication(state.edit), state.edit.revision(), false));
    ASSERT_TRUE(app.pump_until([](const service::PlaybackSnapshot& s) { return s.audio_running; }))
        << state.session().state().status_text;
    ASSERT_TRUE(send_note(state, 60, 60, false));
    ASSERT_TRUE(app.pump_until([](const service::PlaybackSnapshot& s) { return s.active_voices == 1; }));
    // Past the envelope's decay, on its sustain.
    app.loudest_over(100);
    const float before = app.loudest_over(50);
    ASSERT_GT(before, 0.01f);

    // Half the level of the cable into the output.
    const synth::Patch& patch = state.edit.current().patch()->document;
    const auto into_output =
        std::ranges::find_if(patch.cables, [&](const synth::Cable& c) { return c.to.node == patch.output; });
    ASSERT_NE(into_output, patch.cables.end());
    const float scale = static_cast<float>(into_output->scale.widened());
    apply_action(state,
                 actions::CommitDesignEdit{"Cable level",
                                           {sound_design::edits::SetCableMapping{
                                               synth::MappingValue::binary32(scale * 0.5f), into_output->offset,
                                               static_cast<std::uint64_t>(into_output - patch.cables.begin())}}},
                 app.h.ctx());
    // The render installs it at its next callback; until then the worker says so.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (state.session().state().status_text != "Updating live routes" &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(app.lines()[0], "Updating live routes");
    ASSERT_TRUE(app.pump_until([](const service::PlaybackSnapshot& s) { return s.status_text == "Audio running"; }));
    app.loudest_over(10);
    EXPECT_NEAR(app.loudest_over(50) / before, 0.5f, 0.05f) << "the held note follows the edit";

    state.session().stop_audio(design_publication(state.edit), state.edit.revision());
}

}  // namespace
}  // namespace orrin::vale::app
