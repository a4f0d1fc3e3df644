// Opens a saved performance for the audio device: a worker thread
// "audio-render-ahead" replays it ahead of the device into a ring, and the
// device callback only copies frames out with BufferedOutput::read_block.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "orrin/base/error.hpp"
#include "orrin/pcm/render_ahead/production/source_loop.hpp"
#include "orrin/synth/offline/render_ahead_config.hpp"
#include "orrin/synth/project/document/error.hpp"
#include "orrin/synth/project/output/buffered/control.hpp"
#include "orrin/synth/project/output/buffered/reader.hpp"
#include "orrin/synth/project/output/buffered/source.hpp"

namespace orrin::synth {

// What the output observes of the replay while it plays.
struct ObservationRequest {
    enum Kind : std::uint8_t { None = 0, WithoutSelection = 1, WithSelection = 2 };
    std::uint8_t kind = None;
    // Published as the first selection with the identity after its own.
    ObservationSelection selection;
    std::uint64_t packets = 0;      // 1..=64
    std::uint64_t interval_us = 0;  // 1..=1000000
};

// 1..=64 packets and 1..=1000000 µs unless nothing is observed.
Status<PerformanceProjectError> validate_observation(const ObservationRequest& request);

struct RenderAheadOutput {
    BufferedOutput output;
    OfflineDemand demand;
    std::optional<ObservationClient> observation;
    std::optional<ControlEndpoint> controls;
    // Declared last: dropping the output stops and joins the worker first.
    pcm::RenderAheadWorker worker;

    const pcm::RenderAheadShared& counters() const noexcept { return worker.shared(); }

    // The observation request, the configuration, observation, offline
    // voices, the control pair, then the worker, which must prepare its first
    // window within `start_limit`. A replay that fails before that fails the
    // open with the worker's own error.
    static Result<RenderAheadOutput, PerformanceProjectError> open_replay(
        std::unique_ptr<BufferedReplay> replay, const RenderAheadConfig& config, const ObservationRequest& observe,
        bool with_controls, std::chrono::nanoseconds start_limit = pcm::kRenderAheadStartLimit);
};

}  // namespace orrin::synth
