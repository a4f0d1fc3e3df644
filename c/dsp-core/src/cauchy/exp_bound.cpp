/*
 * Gives a rounded-up bound on exp(u) for u from 0 to 1024 by halving u, summing a Taylor series
 * and squaring back, with no result on overflow.
 */
#include "orrin/dsp/cauchy/exp_bound.hpp"

#include "orrin/dsp/enclosure/interval.hpp"

#include <cmath>

namespace orrin::dsp {

std::optional<double> exp_upper_bound(double u) noexcept {
    if (!std::isfinite(u) || u < 0.0 || u > 1024.0) {
        return std::nullopt;
    }
    if (u == 0.0) {
        return 1.0;
    }
    // exp(u) = exp(u / 2^h)^(2^h); 1024 needs 14 halvings to reach 1/16.
    int halvings = 0;
    while (u > 0.0625) {
        u *= 0.5;
        ++halvings;
    }
    double term = 1.0;
    double sum = 1.0;
    for (int i = 1; i <= 12; ++i) {
        term = step_up(step_up(term * u) / i);
        sum = step_up(sum + term);
    }
    // Degrees 13 and above: t13 * sum over m >= 0 of (u/14)^m = t13 / (1 - u/14).
    const double t13 = step_up(step_up(term * u) / 13);
    const double ratio = step_up(u / 14);
    // Rounded down, unlike the other steps, because a smaller divisor makes the quotient larger.
    const double denominator = step_down(1.0 - ratio);
    sum = step_up(sum + step_up(t13 / denominator));
    // For u = 1 four halvings reach 1/16, so four squarings raise the sum to the 16th power.
    for (int i = 0; i < halvings; ++i) {
        if (!std::isfinite(sum)) {
            return std::nullopt;
        }
        sum = step_up(sum * sum);
    }
    if (!std::isfinite(sum) || !(sum >= 1.0)) {
        return std::nullopt;
    }
    return sum;
}

}  // namespace orrin::dsp
