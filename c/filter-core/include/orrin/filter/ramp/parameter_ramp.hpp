// The one-pole parameter ramp shared by effect controls and node smoothers:
// value, target and a per-sample coefficient reaching 1 - 1/e of a step in
// the ramp time.
#pragma once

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

}  // namespace orrin::filter
