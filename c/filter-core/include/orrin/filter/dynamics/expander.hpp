// Per-sample gain computer for downward expansion and gating, in decibels: an
// opening threshold, a closing threshold lowered by the hysteresis, a hold, a
// soft-knee static curve limited to the range, and one-pole smoothing with
// separate coefficients for falling and rising attenuation.
#pragma once

#include <cstdint>

namespace orrin::filter {

// Written by the owner when its controls change; only read here.
struct ExpanderSettings {
    double threshold_db = -40.0;
    // The gate closes at threshold_db - hysteresis_db.
    double hysteresis_db = 4.0;
    // Expansion ratio, kept at 1 or more by the owner.
    double ratio = 3.0;
    // Width of the soft knee, centred on the reference threshold.
    double knee_db = 6.0;
    // Largest attenuation.
    double range_db = 30.0;
    // Fraction of the remaining distance per step while the attenuation falls.
    double attack_coefficient = 1.0;
    // ... while it rises or stays.
    double release_coefficient = 1.0;
    // Steps the attenuation stays frozen once the level is below the closing threshold.
    std::uint64_t hold_steps = 0;
};

// One per detector; the owner resets it by zeroing every field.
struct ExpanderChannelState {
    std::uint64_t hold_remaining = 0;
    // Last static attenuation, dB.
    double target_db = 0.0;
    // Smoothed attenuation in dB (positive = taken away): the output.
    double reduction_db = 0.0;
    bool open = false;
};

// Advances one detector by one step with the level in dB.
void expander_gain_step(ExpanderChannelState& state, const ExpanderSettings& settings, double level_db) noexcept;

}  // namespace orrin::filter
