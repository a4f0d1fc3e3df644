/*
 * Re-expands a cubic in a shifted and scaled variable, and folds a cubic's coefficients with seven
 * weights.
 */
#include "orrin/synth/phase_reconstruction/cubic/transforms.hpp"

namespace orrin::synth {

// Returns the coefficients in t of c(e + a * t): for c = t^2, e = 1, a = 2 the result is {1, 4, 4,
// 0}.
Cubic shift_scale_cubic(const Cubic& c, double e, double a) noexcept {
    const double d0 = ((c[3] * e + c[2]) * e + c[1]) * e + c[0];
    const double d1 = ((2.0 * c[2] + 3.0 * e * c[3]) * e + c[1]) * a;
    const double d2 = (3.0 * e * c[3] + c[2]) * (a * a);
    const double d3 = c[3] * (a * a * a);
    return {d0, d1, d2, d3};
}

// The even-coefficient part x is both a term of y and the second result.
std::pair<double, double> weighted_cubic_pair(const Cubic& c, const std::array<double, 7>& w) noexcept {
    const double x = (c[2] * w[3] + c[0] * w[2]) * w[1];
    const double y = ((c[3] * w[6] + c[1] * w[5]) * w[4] + x) * (2.0 * w[0]);
    return {y, x};
}

}  // namespace orrin::synth
