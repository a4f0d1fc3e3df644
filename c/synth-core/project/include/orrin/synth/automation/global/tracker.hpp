// Each track's global-control state followed through a take: where it
// starts, and the state a target's generation starts with.
#pragma once

#include <optional>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/automation/document/targets.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"

namespace orrin::synth {

// Per scene track: the state projected from its patch, or none for a track
// whose instrument is not modular.
std::vector<std::optional<GlobalControlState>> initial_global_states(const SavedScene& scene);

// The state of the target's track when its generation starts; none, or a
// generation that cannot be reached, is TargetUnavailable.
Result<GlobalControlState, AutomationError> global_state_at_generation(const AutomationTargetIndex& index,
                                                                       const AutomationTarget& target);

}  // namespace orrin::synth
