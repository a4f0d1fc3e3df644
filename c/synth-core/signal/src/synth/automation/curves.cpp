/*
 * Derives a growth g and an increment d such that repeating y += g * y + d takes y from 0 to 1 in
 * n steps.
 */
#include "orrin/synth/automation/curves.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <cmath>

namespace orrin::synth {

CurveSteps exponential_curve_steps(std::uint64_t steps, float curvature) noexcept {
    const double n = static_cast<double>(steps == 0 ? 1 : steps);
    // Zero would give 0 / 0 below; the limit is equal steps of 1 / n.
    if (curvature == 0.0f) {
        return {0.0, 1.0 / n};
    }
    const double c = curvature;
    const double growth = math::expm1(c / n);
    return {growth, growth / math::expm1(c)};
}

}  // namespace orrin::synth
