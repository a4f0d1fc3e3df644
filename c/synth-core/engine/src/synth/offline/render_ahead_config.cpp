/*
 * Checks a render-ahead configuration, first its block sizes and then its optional worker count.
 */
#include "orrin/synth/offline/render_ahead_config.hpp"

#include "orrin/pcm/render_ahead/channel.hpp"

namespace orrin::synth {

Status<OfflineOutputError> RenderAheadConfig::validate() const {
    if (!pcm::RenderAheadPolicy{.block_frames = block_frames, .ahead_blocks = ahead_blocks}.valid()) {
        return fail(OfflineOutputError(pcm::RenderAheadError::of(pcm::RenderAheadError::Kind::InvalidPolicy)));
    }
    // An unset count and zero both pass; if the block policy is wrong too, that error is the one
    // reported.
    if (offline_workers && *offline_workers > kMaxOfflineWorkers) {
        return fail(OfflineOutputError(OfflineExecutionError::invalid_threads()));
    }
    return {};
}

}  // namespace orrin::synth
