// An application state over a headless playback session (no worker, no
// device), for the benches that draw or drive the application.
#pragma once

#include <memory>

#include "orrin/service/playback/session/session.hpp"
#include "orrin/vale/state/app_state.hpp"

struct HeadlessApp {
    orrin::service::PlaybackSession::Headless headless = orrin::service::PlaybackSession::new_headless(
        std::make_shared<orrin::dsp::SynthesisBudget>(orrin::dsp::kEngineResourceLimits));
    std::shared_ptr<orrin::service::PlaybackSession> session =
        std::make_shared<orrin::service::PlaybackSession>(std::move(headless.session));
    orrin::vale::app::AppState state =
        orrin::vale::app::app_state_with_engine(orrin::vale::app::EngineService::over(session));
};
