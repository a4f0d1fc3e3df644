// The render-ahead output of a project playback checks its policy before the
// playback is built, then, with the replay built, prepares its offline voices
// when the policy asks for them.
#pragma once

#include "orrin/base/error.hpp"
#include "orrin/synth/offline/error.hpp"
#include "orrin/synth/offline/render_policy.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"

namespace orrin::synth {

// The policy check of validate_render_ahead_policy, then the replay's offline
// preparation with the worker count when one is present (0: automatic); its
// refusal comes back unchanged. A refused check leaves the replay untouched.
Status<OfflineOutputError> prepare_render_ahead_offline(const RenderAheadPolicy& policy, GraphReplay& replay);

}  // namespace orrin::synth
