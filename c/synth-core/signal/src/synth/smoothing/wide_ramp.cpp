#include "orrin/synth/smoothing/wide_ramp.hpp"

#include <cmath>
#include <limits>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/numeric/compensated.hpp"

namespace orrin::synth {

namespace {

constexpr double kScaleUp = 0x1p512;
constexpr double kScaleDown = 0x1p-512;
constexpr double kShortestTau = 0x1p-52;
// At or below this high part the scaled value is subnormal, where scaling
// high alone would round once without low and once more on the way down.
constexpr double kSmallHigh = 0x1p-510;

// Rounds (high + low) × 2^-512 to the grid of subnormals (multiples of
// 2^-1074), nearest with ties to even. (high, low) is normalised, so |low|
// is at most half an ulp of high, and |high| <= 2^-510.
double rescale_small(double high, double low) noexcept {
    if (high == 0.0) {
        return high * kScaleDown;  // low is 0 too; keeps the sign of zero
    }
    const bool negative = high < 0.0;
    // In units of 2^-1074: exact scalings, |d| <= 2^52.
    const double d = std::fabs(high) * 0x1p562;
    const double e = (negative ? -low : low) * 0x1p562;
    const double whole = std::floor(d);
    const double fraction = d - whole;  // exact for d >= 0
    bool up = false;
    if (d >= 0.25) {
        // Exact, and when not zero at least one ulp of d, which |e| cannot
        // outweigh: the sign of the remainder past one half is its sign
        // unless it is zero.
        const double past_half = fraction - 0.5;
        if (past_half != 0.0) {
            up = past_half > 0.0;
        } else if (e != 0.0) {
            up = e > 0.0;
        } else {
            up = std::fmod(whole, 2.0) != 0.0;
        }
    }
    const double units = whole + (up ? 1.0 : 0.0);
    const double magnitude = units * std::numeric_limits<double>::denorm_min();
    return negative ? -magnitude : magnitude;
}

}  // namespace

WideRampState ramp_state_new(double value, double ms, double rate) noexcept {
    WideRampState state;
    if (std::isfinite(ms) && std::isfinite(rate)) {
        const double tau = std::fmax(rate, 1.0) * std::fmax(ms, 0.0) * 0.001;
        if (std::isfinite(tau) && tau > kShortestTau) {
            state.coefficient = -math::expm1(-1.0 / tau);
        }
    }
    const double usable =
        std::isfinite(value) && std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()) ? value
                                                                                                           : 0.0;
    state.high = usable * kScaleUp;
    state.low = 0.0;
    state.target = usable;
    return state;
}

double two_sum_rescaled(double high, double low) noexcept {
    if (low != 0.0) {
        const dd::Pair normal = dd::two_sum(high, low);
        high = normal.hi;
        low = normal.lo;
    }
    if (std::fabs(high) > kSmallHigh) {
        return high * kScaleDown;
    }
    return rescale_small(high, low);
}

}  // namespace orrin::synth
