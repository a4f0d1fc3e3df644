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

// Gives every track the replacement lists its new state: a scene source the
// state of its new patch (none for a built-in model), a modular swap the
// running state carried over its authored edit. A refusal for any track is
// TargetUnavailable and changes nothing.
Status<AutomationError> apply_global_replacement(std::vector<std::optional<GlobalControlState>>& states,
                                                 const ReplacementSource& program);

// A recorded settings command applied to its track's state, when the track
// has one; commands that do not concern global controls change nothing.
void apply_recorded_update(std::vector<std::optional<GlobalControlState>>& states, const EngineCommand& command,
                           float sample_rate) noexcept;

// The state of the target's track when its generation starts; none, or a
// generation that cannot be reached, is TargetUnavailable.
Result<GlobalControlState, AutomationError> global_state_at_generation(const AutomationTargetIndex& index,
                                                                       const AutomationTarget& target);

}  // namespace orrin::synth
