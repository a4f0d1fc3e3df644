/*
 * Feeds the render-ahead worker from a replay and publishes the result of each block in a shared
 * SourceStatus. Each fill first serves or closes the control channel, then renders, then reports
 * how many frames count and whether the stream has ended. Once the replay stops or finishes, later
 * fills render nothing and return zero frames.
 */
#include "orrin/synth/project/output/buffered/source.hpp"

#include <algorithm>

namespace orrin::synth {

ProjectSource::ProjectSource(std::unique_ptr<BufferedReplay> replay, std::shared_ptr<SourceStatus> status,
                             std::optional<ControlSource> control)
    : replay_(std::move(replay)), status_(std::move(status)) {
    if (control) control_.emplace(std::move(*control));
    const ReplayProgress progress = replay_->progress();
    status_->sample_rate.store(replay_->sample_rate());
    status_->rendered_frames.store(progress.position);
    status_->at_end.store(progress.finished);
    status_->state.store(progress.status);
}

void ProjectSource::close_control() noexcept {
    if (control_) control_->close();
}

pcm::RenderAheadFill ProjectSource::fill(float* left, float* right, std::uint64_t n) {
    SourceStatus& status = *status_;
    const bool running = status.state.load() == SourceStatus::Running && !status.at_end.load();
    if (control_) {
        if (running) {
            // Requests are served before the block is rendered, so the replay is between blocks
            // while they are handled.
            control_->serve(*replay_);
        } else {
            control_->close();
        }
    }
    const std::uint64_t start = status.rendered_frames.load();
    std::fill_n(left, n, 0.0f);
    std::fill_n(right, n, 0.0f);
    if (running) {
        replay_->fill(std::span(left, n), std::span(right, n));
        const ReplayProgress progress = replay_->progress();
        // A refused block leaves nothing to play; a stopped one keeps its committed prefix.
        if (progress.status != SourceStatus::Running && progress.status != SourceStatus::RenderFault) {
            std::fill_n(left, n, 0.0f);
            std::fill_n(right, n, 0.0f);
        }
        status.rendered_frames.store(progress.position);
        status.at_end.store(progress.finished);
        // State is stored last: a reader that loads RenderFault first then finds a rendered_frames
        // that already covers the stopped block.
        status.state.store(progress.status);
    }
    const std::uint8_t state = status.state.load();
    // This is the progress of this call alone. A position going from 1024 to 1100 in a 256-frame
    // block gives 76 frames, and a call that rendered nothing gives 0.
    const std::uint64_t rendered = status.rendered_frames.load() - start;
    if (state != SourceStatus::Running) {
        close_control();
        return {state == SourceStatus::RenderFault ? std::min(rendered, n) : 0, true};
    }
    if (status.at_end.load()) {
        close_control();
        return {std::min(rendered, n), true};
    }
    return {std::min(rendered, n), false};
}

}  // namespace orrin::synth
