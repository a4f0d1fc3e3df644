// The sync and multi-wave oscillator states: built, started and reset in
// their own unit.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/synth/modular/nodes/state/node_state.hpp"

namespace orrin::synth {

NodeState sync_oscillator_state(float rate, bool cubic_filter, std::uint8_t shape, std::span<const float> parameters,
                                bool external_sync_connected);

// Note start of the sync oscillator (also its reset); note start and reset of
// the multi-wave oscillator.
void sync_state_note_start(SyncAdapterState& state, std::span<const float> parameters) noexcept;
void multi_wave_state_note_start(MultiWaveState& state, std::span<const float> parameters) noexcept;
void multi_wave_state_reset(MultiWaveState& state, std::span<const float> parameters) noexcept;
NodeState multi_wave_state(float rate, bool cubic_filter, std::span<const float> parameters,
                           bool external_sync_connected);

// Note start of the sync oscillator (also its reset); note start and reset of
// the multi-wave oscillator.
void sync_state_note_start(SyncAdapterState& state, std::span<const float> parameters) noexcept;
void multi_wave_state_note_start(MultiWaveState& state, std::span<const float> parameters) noexcept;
void multi_wave_state_reset(MultiWaveState& state, std::span<const float> parameters) noexcept;

}  // namespace orrin::synth
