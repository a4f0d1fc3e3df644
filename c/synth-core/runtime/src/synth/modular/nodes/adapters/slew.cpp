/*
 * Moves a value toward a target with separate rise and fall behaviour, either at a limited
 * constant rate or by an exponential approach. Raw controls are sanitised and turned into
 * per-sample coefficients, which slew_step picks by direction and hands to slew_law. SlewState
 * keeps the value, the coefficients, the rounding residue and the last reset level between steps.
 * Targets and reset values are bounded to ±1,000,000, so the value stays in that range too.
 */
#include "orrin/synth/modular/nodes/adapters/slew.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

namespace {

constexpr double kLimit = 1'000'000.0;

float sanitize_control(float value, float low, float high, float fallback) noexcept {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// Rates are units per second, so 24 at 48000 Hz moves 0.0005 per sample. Time constants are
// milliseconds: 100 at 1000 Hz covers 1 - exp(-0.01), about 0.00995, of the distance per sample.
// expm1 keeps precision when that fraction is tiny.
double coefficient(SlewLawMode mode, float control, double rate) noexcept {
    const double c = static_cast<double>(control);
    if (mode == SlewLawMode::Rates) return c / rate;
    return -math::expm1(-1000.0 / (c * rate));
}

// A NaN on either side counts as a change.
bool differs(float a, float b) noexcept { return !(a == b); }

}  // namespace

SlewControls slew_sanitize(SlewLawMode mode, SlewControls raw) noexcept {
    SlewControls out;
    if (mode == SlewLawMode::Rates) {
        out.rise = sanitize_control(raw.rise, 0.0f, 1e9f, 24.0f);
        out.fall = sanitize_control(raw.fall, 0.0f, 1e9f, 36.0f);
    } else {
        // The lower limit of 0.01 ms also keeps coefficient() from dividing by zero.
        out.rise = sanitize_control(raw.rise, 0.01f, 60000.0f, 120.0f);
        out.fall = sanitize_control(raw.fall, 0.01f, 60000.0f, 250.0f);
    }
    out.reset = sanitize_control(raw.reset, -1e6f, 1e6f, 0.0f);
    return out;
}

SlewState SlewState::create(SlewLawMode mode, SlewControls controls, double rate) noexcept {
    SlewState state;
    state.mode = mode;
    state.rate = std::isfinite(rate) ? std::clamp(rate, 1.0, 1'536'000.0) : 48000.0;
    const SlewControls c = slew_sanitize(mode, controls);
    state.rise_control = c.rise;
    state.fall_control = c.fall;
    state.rise_coefficient = coefficient(mode, c.rise, state.rate);
    state.fall_coefficient = coefficient(mode, c.fall, state.rate);
    state.reset_control = c.reset;
    state.value = c.reset;
    return state;
}

void slew_set_controls(SlewState& state, SlewControls controls) noexcept {
    const SlewControls c = slew_sanitize(state.mode, controls);
    // A coefficient is recomputed just for a changed control, which spares the exponential when
    // this runs on every sample. The value and residue are untouched.
    if (differs(c.rise, state.rise_control)) state.rise_coefficient = coefficient(state.mode, c.rise, state.rate);
    if (differs(c.fall, state.fall_control)) state.fall_coefficient = coefficient(state.mode, c.fall, state.rate);
    state.rise_control = c.rise;
    state.fall_control = c.fall;
    state.reset_control = c.reset;
}

void SlewState::configure(SlewLawMode next, SlewControls controls) noexcept {
    if (next == mode) {
        slew_set_controls(*this, controls);
        return;
    }
    // Both coefficients are rebuilt even for equal controls, since the same number means a rate in
    // one mode and a time in the other. The value carries over, so the mode change itself causes
    // no jump.
    mode = next;
    const SlewControls c = slew_sanitize(mode, controls);
    rise_control = c.rise;
    fall_control = c.fall;
    rise_coefficient = coefficient(mode, c.rise, rate);
    fall_coefficient = coefficient(mode, c.fall, rate);
    reset_control = c.reset;
    residue = 0.0;
}

double slew_law(SlewLawMode mode, double& residue, double k, double c, double t) noexcept {
    const double distance = t - c;
    if (distance == 0.0) return t;
    const double lo = std::min(c, t);
    const double hi = std::max(c, t);
    if (mode == SlewLawMode::TimeConstants) return std::clamp(c + k * distance, lo, hi);
    if (k == 0.0) return c;
    // A step that covers the remaining distance lands exactly on the target instead of passing it.
    if (k >= std::fabs(distance)) {
        residue = 0.0;
        return t;
    }
    // Compensated summation: residue holds how far rounding overshot the last step and is taken
    // off this one. Without it, a tiny step added to a large value could round away each time and
    // the slew would stall.
    const double s = std::copysign(k, distance) - residue;
    const double v = c + s;
    residue = (v - c) - s;
    const double r = std::clamp(v, lo, hi);
    // A residue left from a clamped or finished move would distort the next one, so it is dropped.
    if (r == t || r != v) residue = 0.0;
    return r;
}

SlewStep slew_step(SlewState& state, double target, bool reset, bool hold, bool bypass) noexcept {
    const double t = std::isfinite(target) ? std::clamp(target, -kLimit, kLimit) : 0.0;
    const double previous = state.value;
    if (reset) {
        // The rising edge alone jumps to the reset value; while reset stays high, the code below
        // slews as usual.
        if (!state.reset_high) {
            state.reset_high = true;
            state.residue = 0.0;
            state.value = state.reset_control;
            return {state.value, state.value - previous};
        }
    } else {
        state.reset_high = false;
    }
    // Bypass wins over hold. With hold alone the value stays put and the reported change is 0.
    if (bypass) {
        state.residue = 0.0;
        state.value = t;
    } else if (!hold) {
        const double k = state.value <= t ? state.rise_coefficient : state.fall_coefficient;
        state.value = slew_law(state.mode, state.residue, k, state.value, t);
    }
    return {state.value, state.value - previous};
}

SlewStep32 slew_step_binary32(SlewState& state, float target, bool reset, bool hold, bool bypass) noexcept {
    const SlewStep step = slew_step(state, static_cast<double>(target), reset, hold, bypass);
    return {static_cast<float>(step.change), static_cast<float>(step.value)};
}

}  // namespace orrin::synth
