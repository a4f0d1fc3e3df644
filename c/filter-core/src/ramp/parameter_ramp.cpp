#include "orrin/filter/ramp/parameter_ramp.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::filter {

ParameterRamp parameter_ramp_coefficient(double value, double ms, double rate) noexcept {
    double coefficient = 1.0;
    if (std::isfinite(ms) && std::isfinite(rate)) {
        const double n = std::max(rate, 1.0) * std::max(ms, 0.0) * 0.001;
        if (std::isfinite(n) && n > 2.220446049250313e-16) coefficient = -math::expm1(-1.0 / n);
    }
    const double v = std::isfinite(value) ? value : 0.0;
    return {v, v, coefficient};
}

void parameter_ramp_advance(ParameterRamp& ramp, std::uint64_t n) noexcept {
    // No samples leave the value where it is, whatever the coefficient.
    if (n == 0) return;
    if (ramp.coefficient == 1.0) {
        ramp.value = ramp.target;
        return;
    }
    // (1 - c)^n - 1, accurate when the ramp barely moves.
    const double decay_minus_one = math::expm1(static_cast<double>(n) * math::log1p(-ramp.coefficient));
    if (decay_minus_one == -1.0) {
        ramp.value = ramp.target;
        return;
    }
    const double distance = ramp.target - ramp.value;
    if (std::isfinite(distance)) {
        // Moved from the value: adding 1 to the decay would round away the small moves.
        ramp.value -= distance * decay_minus_one;
    } else {
        ramp.value = ramp.value * (1.0 + decay_minus_one) - ramp.target * decay_minus_one;
    }
}

}  // namespace orrin::filter
