// The render-ahead worker's side of a playing saved performance: the replay
// it drives, the status it publishes for the reader, and the source that the
// render-ahead production loop asks for blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/pcm/render_ahead/production/source_loop.hpp"
#include "orrin/synth/observation/tap.hpp"
#include "orrin/synth/offline/error.hpp"
#include "orrin/synth/offline/execution/voice_execution.hpp"
#include "orrin/synth/project/output/buffered/control.hpp"

namespace orrin::synth {

struct ReplayProgress {
    std::uint64_t position = 0;  // frames of the take rendered so far
    bool finished = false;
    std::uint8_t status = 0;  // as SourceStatus::state
};

// A pull-style replay of a saved performance (the project playback): each
// fill silences both buffers and renders what the take still has into them.
class BufferedReplay : public ControlTarget {
public:
    virtual ~BufferedReplay() = default;
    virtual void fill(std::span<float> left, std::span<float> right) = 0;
    virtual ReplayProgress progress() const = 0;
    virtual std::uint64_t take_frames() const = 0;
    virtual std::uint32_t sample_rate() const = 0;
    // Before the first render: voices on `workers` offline threads (0 = automatic).
    virtual Status<OfflineExecutionError> prepare_offline(std::uint64_t workers) = 0;
    virtual OfflineDemand offline_demand() const = 0;
    // Replaces the replay's observation tap with a new one at its rate.
    virtual Result<ObservationClient, ObservationError> attach_observation(std::uint64_t packets,
                                                                           std::uint64_t interval_us) = 0;
};

// Written only by the worker; the reader and the caller take snapshots.
struct SourceStatus {
    enum State : std::uint8_t { Running = 0, NeedsSlots = 1, ReplacementRefused = 2, RenderFault = 3, Failed = 4 };

    std::atomic<std::uint64_t> rendered_frames{0};
    std::atomic<std::uint32_t> sample_rate{0};
    std::atomic<bool> at_end{false};
    std::atomic<std::uint8_t> state{Running};
};

struct SourceCursor {
    SourceCursor(std::shared_ptr<SourceStatus> s, std::uint64_t take_end) : status(std::move(s)), end(take_end) {}
    std::shared_ptr<SourceStatus> status;
    std::atomic<std::uint64_t> delivered{0};  // written by the reader alone
    const std::uint64_t end;                  // the take's length in frames
};

class ProjectSource final : public pcm::RenderAheadSource {
public:
    ProjectSource(std::unique_ptr<BufferedReplay> replay, std::shared_ptr<SourceStatus> status,
                  std::optional<ControlSource> control);

    pcm::RenderAheadFill fill(float* left, float* right, std::uint64_t n) override;

private:
    void close_control() noexcept;

    std::unique_ptr<BufferedReplay> replay_;
    std::shared_ptr<SourceStatus> status_;
    std::optional<ControlSource> control_;
};

}  // namespace orrin::synth
