/*
 * Derives growth A and offset B so that repeating y += A * y + B from 0 reaches 1 after `samples`
 * steps.
 */
#include "orrin/synth/automation/curves/exponential_curve_steps.hpp"

#include <cmath>

namespace orrin::synth {

CurveSteps exponential_curve_steps(std::uint64_t samples, float curvature) noexcept {
    const double n = static_cast<double>(samples == 0 ? 1 : samples);
    if (curvature == 0.0f) return {0.0, 1.0 / n};
    const double c = curvature;
    const double a = std::expm1(c / n);
    return {a, a / std::expm1(c)};
}

}  // namespace orrin::synth
