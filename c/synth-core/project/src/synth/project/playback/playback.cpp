/*
 * Plays a recorded take block by block and reports position, end and failure through a shared
 * PlaybackProgress. Creation refuses a sample rate or command capacity that does not suit the
 * take, so such mismatches surface before the first block. fill then renders up to the take's end,
 * and after the first error it outputs silence for good.
 */
#include "orrin/synth/project/playback/playback.hpp"

#include <algorithm>

#include "orrin/base/saturating.hpp"

namespace orrin::synth {
namespace {

using E = PerformanceProjectError;

std::uint8_t status_of(RecordingError error) noexcept {
    switch (error) {
        case RecordingError::ReplayCapacity: return PlaybackProgress::SlotsExhausted;
        case RecordingError::ReplacementRefused: return PlaybackProgress::ReplacementRefused;
        case RecordingError::RenderFault: return PlaybackProgress::RenderStopped;
        default: return PlaybackProgress::Failed;
    }
}

}  // namespace

// Slides a window over commands that must be sorted by frame; last never moves back, so the scan
// is linear. The far edge is included: frames 0, 10 and 20 with a window of 10 give 2, since 0 and
// 10 count together. An empty take gives 1, and saturation keeps the edge from wrapping near the
// largest frame.
std::uint64_t max_commands_per_window(std::span<const RecordedCommand> commands, std::uint64_t window) noexcept {
    std::uint64_t most = 1;
    std::size_t last = 0;  // one past the window of the current command; only moves forward
    for (std::size_t first = 0; first < commands.size(); ++first) {
        const std::uint64_t limit = saturating_add(commands[first].frame, window);
        last = std::max(last, first);
        while (last < commands.size() && commands[last].frame <= limit) ++last;
        most = std::max<std::uint64_t>(most, last - first);
    }
    return most;
}

Result<ProjectPlayback, PerformanceProjectError> ProjectPlayback::create(
    PerformanceProject project, std::uint32_t sample_rate, std::uint64_t window_frames, std::uint64_t command_slots,
    const ReplayServices& services, StreamIdentity stream) {
    if (sample_rate != project.take().metadata().sample_rate) {
        return std::unexpected(E::recording(RecordingError::SampleRateMismatch));
    }
    if (command_slots == 0) return std::unexpected(E::recording(RecordingError::InvalidCapacity));
    // The slots must hold the densest window of the take. If some window holds 40 commands, 39
    // slots are refused here.
    if (command_slots < max_commands_per_window(project.take().commands(), window_frames)) {
        return std::unexpected(E::recording(RecordingError::ReplayCapacity));
    }
    ORRIN_ASSIGN_OR_RETURN(auto replay, GraphReplay::begin(project, command_slots, services, stream));
    auto progress = std::make_shared<PlaybackProgress>();
    progress->sample_rate.store(sample_rate, std::memory_order_relaxed);
    // A take with nothing to render starts out finished, so fill never calls render_block for it.
    progress->finished.store(replay.at_end() ? 1 : 0, std::memory_order_relaxed);
    return ProjectPlayback(std::move(replay), std::move(progress));
}

void ProjectPlayback::fill(std::span<float> left, std::span<float> right) noexcept {
    std::ranges::fill(left, 0.0f);
    std::ranges::fill(right, 0.0f);
    PlaybackProgress& progress = *progress_;
    if (progress.status.load(std::memory_order_relaxed) != PlaybackProgress::Playing || replay_.at_end()) return;

    const std::uint64_t left_in_take = replay_.take().metadata().end_frame - replay_.position();
    // Limits the render to the take's end: with 48 frames left and blocks of 128, 48 are rendered
    // and the other 80 keep the zeros written above.
    const std::size_t frames =
        static_cast<std::size_t>(std::min<std::uint64_t>({left.size(), right.size(), left_in_take}));
    auto rendered = replay_.render_block(left.first(frames), right.first(frames));
    if (!rendered) {
        const std::uint8_t status = status_of(rendered.error());
        // A stopped render keeps its committed prefix; any other error
        // leaves nothing worth hearing.
        if (status != PlaybackProgress::RenderStopped) {
            std::ranges::fill(left, 0.0f);
            std::ranges::fill(right, 0.0f);
        }
        progress.status.store(status, std::memory_order_relaxed);
    }
    // Stored after failures too, so the position tells how long the committed prefix of a stopped
    // render is.
    progress.position.store(replay_.position(), std::memory_order_relaxed);
    progress.finished.store(replay_.at_end() ? 1 : 0, std::memory_order_relaxed);
}

}  // namespace orrin::synth
