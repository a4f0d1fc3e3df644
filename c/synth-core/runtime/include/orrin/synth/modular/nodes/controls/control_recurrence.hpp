// The per-sample parameter update before a node step: the overlay takes back
// last sample's modulation, the moving smoothers advance, then the overlay
// lays this sample's modulation on. Each gives whether the effective values
// may have changed.
#pragma once

#include <span>

#include "orrin/synth/modular/nodes/controls/node_controls.hpp"
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"

namespace orrin::synth::control_recurrence {

// Binary32 values; signals of the voice in binary32 or binary64.
bool update(NodeControls& controls, ModulationOverlay* overlay, const compile::ModulationTable& plan,
            std::span<const float> signals) noexcept;
bool update(NodeControls& controls, ModulationOverlay* overlay, const compile::ModulationTable& plan,
            std::span<const double> signals) noexcept;
// Binary64 values, copied rounded into the binary32 values when anything ran.
bool update_wide(NodeControls& controls, ModulationOverlay* overlay, const compile::ModulationTable& plan,
                 std::span<const double> signals) noexcept;
// Note start: the overlay puts back the unmodulated values; nothing advances.
void restore_overlay(NodeControls& controls, ModulationOverlay& overlay, const compile::ModulationTable& plan) noexcept;

}  // namespace orrin::synth::control_recurrence
