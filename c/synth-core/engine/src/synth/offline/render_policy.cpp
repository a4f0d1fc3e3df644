/*
 * Validates a render policy and, when it names a worker count, has the engine prepare offline
 * execution with it.
 */
#include "orrin/synth/offline/render_policy.hpp"

#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/offline/execution/voice_execution.hpp"

namespace orrin::synth {

Status<OfflineOutputError> validate_render_ahead_policy(const RenderAheadPolicy& policy) { return policy.validate(); }

Status<OfflineOutputError> apply_render_policy(const RenderPolicy& policy, Engine& engine) {
    ORRIN_TRY(policy.validate());
    // An unset count is a success that leaves the engine untouched.
    if (!policy.offline_workers) return {};
    ORRIN_TRY_WITH(engine.prepare_offline_execution(*policy.offline_workers), OfflineOutputError);
    return {};
}

}  // namespace orrin::synth
