// The slew law: a linear (units per second) or exponential (time constants in
// ms) approach to a target with separate rise and fall controls. It drives the
// slew node and the voice glides. Steps never allocate.
#pragma once

#include <cstdint>

namespace orrin::synth {

enum class SlewLawMode : std::uint8_t { Rates = 0, TimeConstants = 1 };

struct SlewControls {
    float rise = 0.0f;
    float fall = 0.0f;
    float reset = 0.0f;
    friend bool operator==(const SlewControls&, const SlewControls&) = default;
};

// Rates: 0..=1e9 per second (24 and 36 when not finite); time constants:
// 0.01..=60000 ms (120 and 250). The reset value is clamped to ±1e6 (0 when
// not finite).
SlewControls slew_sanitize(SlewLawMode mode, SlewControls raw) noexcept;

struct SlewStep {
    double value = 0.0;
    double change = 0.0;
};

struct SlewState {
    double rise_coefficient = 0.0;
    float rise_control = 0.0f;
    double fall_coefficient = 0.0;
    float fall_control = 0.0f;
    double rate = 48000.0;
    double value = 0.0;
    double residue = 0.0;
    float reset_control = 0.0f;
    SlewLawMode mode = SlewLawMode::Rates;
    bool reset_high = false;

    // The rate is clamped to 1..=1536000 (48000 when not finite); the value
    // starts at the reset value.
    static SlewState create(SlewLawMode mode, SlewControls controls, double rate) noexcept;
    // Same mode: recomputes a coefficient only when its control changed.
    // Another mode: new coefficients, residue cleared; the value stays.
    void configure(SlewLawMode mode, SlewControls controls) noexcept;

    friend bool operator==(const SlewState&, const SlewState&) = default;
};

void slew_set_controls(SlewState& state, SlewControls controls) noexcept;

// One sample towards `target` (clamped to ±1e6, 0 when not finite). A rising
// reset jumps to the reset value; bypass jumps to the target; hold stays.
SlewStep slew_step(SlewState& state, double target, bool reset, bool hold, bool bypass) noexcept;

struct SlewStep32 {
    float change = 0.0f;
    float value = 0.0f;
};
SlewStep32 slew_step_binary32(SlewState& state, float target, bool reset, bool hold, bool bypass) noexcept;

// The law itself: from c towards t with coefficient k; `residue` carries the
// rounding error of linear steps so they add up to the exact distance.
double slew_law(SlewLawMode mode, double& residue, double k, double c, double t) noexcept;

}  // namespace orrin::synth
