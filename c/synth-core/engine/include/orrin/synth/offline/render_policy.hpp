// The render-ahead policy checks of prepared outputs and project playbacks.
// Every entry point runs the one check of RenderAheadConfig, so their
// refusals and texts cannot drift apart.
#pragma once

#include "orrin/base/error.hpp"
#include "orrin/synth/offline/error.hpp"
#include "orrin/synth/offline/render_ahead_config.hpp"

namespace orrin::synth {

class Engine;

// Offline execution is requested when the worker count is present (0 means
// automatic).
using RenderAheadPolicy = RenderAheadConfig;
using RenderPolicy = RenderAheadConfig;

// Block frames 1..=4096 and ahead blocks 2..=16, then at most 16 workers.
Status<OfflineOutputError> validate_render_ahead_policy(const RenderAheadPolicy& policy);

// The same check, then, when offline execution is requested, the engine's
// offline preparation with that worker count; its refusal comes back
// unchanged. A refused check leaves the engine untouched.
Status<OfflineOutputError> apply_render_policy(const RenderPolicy& policy, Engine& engine);

}  // namespace orrin::synth
