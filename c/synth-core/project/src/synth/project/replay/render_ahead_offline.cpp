/*
 * Validates a render-ahead policy and, when it names an offline worker count, has the graph replay
 * prepare for that many workers.
 */
#include "orrin/synth/project/replay/render_ahead_offline.hpp"

namespace orrin::synth {

Status<OfflineOutputError> prepare_render_ahead_offline(const RenderAheadPolicy& policy, GraphReplay& replay) {
    ORRIN_TRY(validate_render_ahead_policy(policy));
    if (!policy.offline_workers) return {};
    ORRIN_TRY_WITH(replay.prepare_offline(static_cast<std::size_t>(*policy.offline_workers)), OfflineOutputError);
    return {};
}

}  // namespace orrin::synth
