// A graph replay as a pull source of stereo blocks: each fill renders what
// the take still has and silence after it, and publishes the position, a
// finished flag and a status in a record other threads read without locking
// the player.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"

namespace orrin::synth {

// The largest number of take commands in any closed window
// [frame_j, frame_j + window], at least 1: the command slots a replay needs
// for blocks of `window` frames.
std::uint64_t max_commands_per_window(std::span<const RecordedCommand> commands, std::uint64_t window) noexcept;

// Written only by the thread that fills, read by any other as single-word
// snapshots.
struct PlaybackProgress {
    enum Status : std::uint8_t {
        Playing = 0,
        SlotsExhausted = 1,
        ReplacementRefused = 2,
        RenderStopped = 3,
        Failed = 4,
    };

    std::atomic<std::uint64_t> position{0};
    std::atomic<std::uint32_t> sample_rate{0};
    std::atomic<std::uint8_t> finished{0};
    // Once nonzero it never changes again.
    std::atomic<std::uint8_t> status{Playing};
};

class ProjectPlayback {
public:
    // The rate must be the project's; the slots must hold every window of
    // `window_frames`, 0 slots being the capacity refusal. The replay is
    // bound to the engine `stream` when one is given.
    static Result<ProjectPlayback, PerformanceProjectError> create(
        PerformanceProject project, std::uint32_t sample_rate, std::uint64_t window_frames, std::uint64_t command_slots,
        const ReplayServices& services = {}, StreamIdentity stream = kNoStream);

    // Both buffers end up silent except for the frames rendered now; a
    // finished or failed player only writes silence.
    void fill(std::span<float> left, std::span<float> right) noexcept;

    const std::shared_ptr<const PlaybackProgress>& progress() const noexcept { return readers_; }
    const GraphReplay& replay() const noexcept { return replay_; }
    GraphReplay& replay() noexcept { return replay_; }

private:
    ProjectPlayback(GraphReplay replay, std::shared_ptr<PlaybackProgress> progress)
        : replay_(std::move(replay)), progress_(std::move(progress)), readers_(progress_) {}

    GraphReplay replay_;
    std::shared_ptr<PlaybackProgress> progress_;
    std::shared_ptr<const PlaybackProgress> readers_;
};

}  // namespace orrin::synth
