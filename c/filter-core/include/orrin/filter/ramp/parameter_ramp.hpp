// The one-pole parameter ramp shared by effect controls and node smoothers:
// value, target and a per-sample coefficient reaching 1 - 1/e of a step in
// the ramp time.
#pragma once

#include <cmath>
#include <cstdint>

namespace orrin::filter {

struct ParameterRamp {
    double value = 0.0;
    double target = 0.0;
    double coefficient = 1.0;
};

// A ramp resting at `value` (0 when not finite). The coefficient is
// -expm1(-1 / n) with n = max(rate, 1) * max(ms, 0) * 0.001 samples, or 1 when
// ms or rate is not finite or n is not finite or at most 2^-52.
ParameterRamp parameter_ramp_coefficient(double value, double ms, double rate) noexcept;

// One sample of the ramp; returns the new value. A coefficient of exactly 1
// jumps to the target; an infinite distance takes the weighted-sum form so
// the value never becomes NaN on its own. Inline: controls and detectors step
// it every sample.
inline double parameter_ramp_step(ParameterRamp& ramp) noexcept {
    const double c = ramp.coefficient;
    const double distance = ramp.target - ramp.value;
    if (c == 1.0) {
        ramp.value = ramp.target;
    } else if (std::isfinite(distance)) {
        ramp.value += distance * c;
    } else {
        ramp.value = ramp.value * (1.0 - c) + ramp.target * c;
    }
    return ramp.value;
}

// `n` samples of the ramp in closed form: target - (target - value) *
// (1 - coefficient)^n, with the weighted-sum form when the distance is not
// finite. n = 0 leaves the value, at a coefficient of 1 too.
void parameter_ramp_advance(ParameterRamp& ramp, std::uint64_t n) noexcept;

}  // namespace orrin::filter
