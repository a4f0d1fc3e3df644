// The SyncOscillator node's frame adapter: reads the node's inputs and
// parameters, detects sync and reset edges, and renders one frame of the
// hard-sync law into the node's nine outputs.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/synth/modular/nodes/pitch.hpp"
#include "orrin/synth/sync/laws/filter.hpp"

namespace orrin::synth {

// Edge detector on a gate-like input: rising at >= 0.5, falling below 0.5;
// a non-finite value reads low and is never an edge.
bool sync_gate_rising(bool& high, float value) noexcept;

// The sync mode parameter saturated to a byte and capped at 3 (soft); NaN is free.
std::uint8_t sync_mode_parameter(float value) noexcept;

struct SyncAdapterState {
    SyncWaveLaw law;
    PitchCache leading_pitch_cache;
    PitchCache following_pitch_cache;
    bool external_sync_connected = false;
    bool external_sync_high = false;
    bool reset_high = false;
    bool restart_pending = false;

    // Rate non-finite → 48000, clamped to 8000..=1536000; start phases from
    // parameters 5 and 10.
    static SyncAdapterState create(double sample_rate, SyncFilter filter, SyncShape shape,
                                   std::span<const float> parameters, bool external_sync_connected) noexcept;
    // Checkpoint copy.
    void copy_from(const SyncAdapterState& other) noexcept;
};

// Needs at least 12 inputs, 15 parameters and 9 outputs.
void sync_adapter_frame(SyncAdapterState& state, std::span<const float> inputs, std::span<const float> parameters,
                        std::span<float> outputs) noexcept;

// A voice's note start: both phases from parameters 5 and 10, edge detectors
// cleared, and the next frame runs free.
void sync_adapter_note_start(SyncAdapterState& state, std::span<const float> parameters) noexcept;

}  // namespace orrin::synth
