// The multi-wave oscillator node: four band-limited shapes read from one
// audible phase, which the sync clock (or an external sync edge) restarts,
// reverses or pulls by the selected sync mode.
#pragma once

#include <span>

#include "orrin/synth/modular/nodes/pitch.hpp"
#include "orrin/synth/sync/laws/filter.hpp"

namespace orrin::synth {

// The sync law's leader is the sync clock, its follower the audible phase.
struct MultiWaveState {
    SyncMultiWaveLaw law;
    PitchCache audible_pitch_cache;
    PitchCache sync_clock_pitch_cache;
    bool external_sync_connected = false;
    bool external_sync_high = false;
    bool reset_high = false;
    bool sync_suppressed = false;
};

// Rate non-finite → 48000, clamped to 8000..=1536000; the sync clock starts at
// parameter 10, the audible phase at parameter 5. Needs 15 parameters.
MultiWaveState multi_wave_new(double sample_rate, SyncFilter filter, std::span<const float> parameters,
                              bool external_sync_connected) noexcept;

// Needs 12 inputs, 15 parameters and 11 outputs. `rate` is unused: the law
// keeps the rate it was built with.
void multi_wave_step(MultiWaveState& state, std::span<const float> in, std::span<const float> p, std::span<float> out,
                     float rate) noexcept;

// Voice reset: both phases from their start parameters, edge levels low, and
// the next sample runs without sync.
void multi_wave_reset(MultiWaveState& state, std::span<const float> parameters) noexcept;
// Note start: the reset above, only when "restart on note" (parameter 6) is on.
void multi_wave_note_start(MultiWaveState& state, std::span<const float> parameters) noexcept;

// Checkpoint copy (both states built with the same filter).
void multi_wave_copy(MultiWaveState& target, const MultiWaveState& source) noexcept;

}  // namespace orrin::synth
