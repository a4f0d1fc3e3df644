// The slew node around the slew law: parameters and offset inputs become the
// law's controls, gate levels its reset, bypass and hold, and the outputs
// report the value, the raw state and the direction of this sample's change.
#pragma once

#include "orrin/synth/modular/nodes/adapters/slew.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"

namespace orrin::synth {

struct SlewNodeState {
    SlewState law;
};

// Parameters in catalog order: rise, fall, reset value, reset on note, gain, offset.
SlewNodeState slew_node_new(SlewLawMode mode, Parameters p, float rate) noexcept;
SlewNodeState slew_node_new(SlewLawMode mode, WideParameters p, float rate) noexcept;

// Voice reset: controls from the parameters, the value at the reset value,
// residue and reset memory cleared.
void slew_note_reset(SlewNodeState& state, float rise, float fall, float reset_value) noexcept;
// Note start with "Reset on note": the sanitised rise and fall stay, the value
// jumps to the new reset value.
void slew_note_start(SlewNodeState& state, float reset_value) noexcept;

}  // namespace orrin::synth
