// What the engine worker holds while a saved performance plays: the audio
// output worker of the replay and the telemetry its output side sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "orrin/cpal/output/worker.hpp"
#include "orrin/service/playback/engine/replay_output.hpp"

namespace orrin::service {

inline constexpr std::chrono::milliseconds kReplayTelemetryLimit{5000};
inline constexpr const char* kNoTelemetryText = "Performance output telemetry was not returned";

struct ReplaySessionOptions {
    cpal::OutputWorkerOptions output;
    std::chrono::nanoseconds telemetry_limit = kReplayTelemetryLimit;
    // Default: the process-wide replay services.
    std::optional<synth::ReplayServices> services;
};

class ReplaySession {
public:
    ReplaySession(ReplaySession&&) noexcept = default;
    ReplaySession& operator=(ReplaySession&&) = delete;
    ~ReplaySession();

    // The output's failure text, else whether the replay played to its end.
    Result<bool, std::string> poll();
    // The owner's record with the newest block of the output scope.
    PlaybackSnapshot snapshot();
    // Stops the output worker and waits for it, then stops the owner.
    void shutdown() &&;

    ReplaySourceOwner& owner() noexcept { return *telemetry_.owner; }
    const cpal::OutputWorker& output() const noexcept { return *output_; }
    const PerformanceRequest& request() const noexcept { return request_; }

private:
    friend Result<ReplaySession, std::string> start_replay_session(PerformanceRequest request,
                                                                   std::shared_ptr<dsp::SynthesisBudget> budget,
                                                                   synth::StreamIdentity stream,
                                                                   ReplaySessionOptions options);
    ReplaySession(std::unique_ptr<cpal::OutputWorker> output, ReplayTelemetry telemetry,
                  PerformanceRequest request) noexcept
        : output_(std::move(output)), telemetry_(std::move(telemetry)), request_(std::move(request)) {}
    void close() noexcept;

    std::unique_ptr<cpal::OutputWorker> output_;
    ReplayTelemetry telemetry_;
    PerformanceRequest request_;
};

// Checks the budget's binding, starts the output worker for the project's
// rate (no device name, 512 frames, playback-clock watch on), then waits for
// the replay's telemetry within the options' limit.
Result<ReplaySession, std::string> start_replay_session(PerformanceRequest request,
                                                        std::shared_ptr<dsp::SynthesisBudget> budget,
                                                        synth::StreamIdentity stream,
                                                        ReplaySessionOptions options = {});

}  // namespace orrin::service
