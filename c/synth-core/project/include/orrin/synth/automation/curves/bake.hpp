// The bake: automation lanes turned into ordinary timed settings commands on
// their quantum grid, merged into a copy of the take, with the recorded
// updates they supersede removed.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/synth/automation/document/lane.hpp"
#include "orrin/synth/project/document/project.hpp"

namespace orrin::synth {

// The settings command that sets the target's control to the value.
EngineCommand baked_command(const AutomationTarget& target, MappingValue value);

// Expects lanes that passed check_global_lanes and check_structure. The
// project is left as it is; the result shares its scene bytes.
Result<PerformanceProject, AutomationError> bake_lanes(const PerformanceProject& project,
                                                       std::span<const AutomationLane> lanes, std::uint32_t quantum);

// Recorded whole-state and settings updates of the global controls that fall
// inside a global-control lane are rewritten to hold the lane's values; the
// last step of a bake.
Result<PerformanceProject, AutomationError> project_global_controls(const PerformanceProject& project,
                                                                    std::span<const AutomationLane> lanes,
                                                                    std::uint32_t quantum);

}  // namespace orrin::synth
