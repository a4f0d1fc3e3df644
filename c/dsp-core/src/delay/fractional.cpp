/*
 * Designs a fractional-delay filter as a sinc centred at the fixed latency plus the fraction,
 * tapered by a Kaiser window and normalised to unit sum.
 */
#include "orrin/dsp/delay/fractional.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::dsp {

namespace {

constexpr double kBeta = 8.6;
constexpr double kPi = 3.141592653589793;
constexpr int kMaximumSeriesTerms = 23;

// I0 by its power series in (x/2): `half` is x / 2.
double bessel_i0(double half) noexcept {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= kMaximumSeriesTerms; ++k) {
        const double ratio = half / k;
        // Term k is (half^k / k!)^2, built from its predecessor; no term is negative, so the sum
        // never cancels.
        term = ratio * ratio * term;
        sum = sum + term;
        if (term < sum * 1e-12) break;
    }
    return sum;
}

}  // namespace

std::array<float, kFractionalDelayTaps> design_fractional_delay(float fraction) noexcept {
    check(fraction > 0.0f && fraction < 1.0f, "assertion failed: fraction > 0.0 && fraction < 1.0");
    const double denominator = bessel_i0(kBeta / 2.0);
    const double centre = double(fraction) + double(kFractionalDelayLatency);
    const double middle = (kFractionalDelayTaps - 1) / 2.0;

    std::array<double, kFractionalDelayTaps> taps{};
    double sum = 0.0;
    for (std::size_t j = 0; j < kFractionalDelayTaps; ++j) {
        const double t = double(j) - centre;
        double sinc = 1.0;
        // A tiny fraction can be lost when added to the latency, putting a tap exactly on the
        // centre, where the quotient would be 0 / 0.
        if (t != 0.0) {
            const double pt = kPi * t;
            sinc = math::sin(pt) / pt;
        }
        const double w = (double(j) - middle) / middle;
        const double a = std::sqrt(std::max(1.0 - w * w, 0.0)) * kBeta * 0.5;
        taps[j] = sinc * (bessel_i0(a) / denominator);
        sum = sum + taps[j];
    }
    std::array<float, kFractionalDelayTaps> out{};
    // Dividing by the sum gives a gain of one at zero frequency, up to the rounding to float.
    for (std::size_t j = 0; j < kFractionalDelayTaps; ++j) out[j] = static_cast<float>(taps[j] / sum);
    return out;
}

}  // namespace orrin::dsp
