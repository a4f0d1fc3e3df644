// An application state over a headless playback session: the test plays the
// engine worker's part through the session's receivers and snapshot.
#pragma once

#include <memory>
#include <vector>

#include "orrin/vale/state/app_state.hpp"

namespace orrin::vale::app::testing {

struct HeadlessApp {
    std::shared_ptr<service::PlaybackSession> session;
    service::SessionReceivers receivers;
    EngineService engine;

    HeadlessApp()
        : HeadlessApp(service::PlaybackSession::new_headless(
              std::make_shared<dsp::SynthesisBudget>(dsp::kEngineResourceLimits))) {}

    AppState state() { return app_state_with_engine(engine); }

    // The snapshot the worker would publish: running (with voices), opening, or stopped.
    void publish(bool running, bool opening = false, std::uint32_t voices = 0) {
        service::PlaybackSnapshot snapshot = session->snapshot();
        snapshot.audio_running = running;
        snapshot.audio_opening = opening;
        snapshot.active_voices = voices;
        session->publish_snapshot(snapshot);
        session->shared().live_input.store(running || opening);
    }
    std::vector<synth::EngineCommand> commands() {
        std::vector<synth::EngineCommand> out;
        while (auto c = receivers.commands.try_recv()) out.push_back(std::move(*c));
        return out;
    }
    // How many times audio was started.
    std::uint64_t starts() { return session->shared().start_generation.load(); }

private:
    explicit HeadlessApp(service::PlaybackSession::Headless headless)
        : session(std::make_shared<service::PlaybackSession>(std::move(headless.session))),
          receivers(std::move(headless.receivers)),
          engine(EngineService::over(session)) {}
};

}  // namespace orrin::vale::app::testing
