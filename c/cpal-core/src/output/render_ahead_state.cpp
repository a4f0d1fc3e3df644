#include "orrin/cpal/output/render_ahead_state.hpp"

namespace orrin::cpal {

void RenderAheadOutputState::render_chunk(std::span<float> left, std::span<float> right,
                                          std::optional<pcm::HostInstant> chunk_playback) noexcept {
    consumer_.pending_playback = chunk_playback;
    consumer_.read_block(left, right);
    // The scope shows what was rendered, before routing and clamping; its errors
    // only mean a frame of the scope is missing.
    if (scope_) (void)scope_->write(left, right, sample_rate_);
}

}  // namespace orrin::cpal
