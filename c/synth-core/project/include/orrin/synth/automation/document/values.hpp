// The control a recorded settings command sets, in the words automation uses
// for its targets, so that a bake can find the recorded updates its lanes
// replace.
#pragma once

#include <optional>

#include "orrin/synth/automation/document/lane.hpp"
#include "orrin/synth/engine/command.hpp"

namespace orrin::synth {

struct RecordedControl {
    AutomationTarget target;  // generation 0: the caller knows which one is in force
    MappingValue value = MappingValue::binary32(0.0f);
};

// Node parameters and macros in either precision, and single global controls
// other than "Play mode" whose value the control's law admits (held in binary64
// only on a binary64 row). Every other command or update gives none.
std::optional<RecordedControl> control_update_target(const EngineCommand& command) noexcept;

}  // namespace orrin::synth
