// The sync and multi-wave oscillator states, built in their own unit: the
// sync law's filter enumeration shares its name with the patch selector's,
// so the two headers cannot meet in one unit.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/synth/modular/nodes/state/node_state.hpp"

namespace orrin::synth {

NodeState sync_oscillator_state(float rate, bool cubic_filter, std::uint8_t shape, std::span<const float> parameters,
                                bool external_sync_connected);
NodeState multi_wave_state(float rate, bool cubic_filter, std::span<const float> parameters,
                           bool external_sync_connected);

}  // namespace orrin::synth
