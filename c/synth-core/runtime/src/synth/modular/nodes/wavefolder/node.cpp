/*
 * Folds a driven and biased signal through a triangle-shaped transfer of period 4. Each step
 * outputs the average of that transfer over the path from the previous position to the current
 * one, not its value at a point, which reduces aliasing. The state carries the previous position
 * and input, so steps must run once per sample and in order.
 */
#include "orrin/synth/modular/nodes/wavefolder/node.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

namespace {

constexpr double kFloatMax = 3.4028234663852886e38;

float clamped_finite(float v, float fallback, float low, float high) noexcept {
    // The fallback comes before the clamp because std::clamp would let a NaN through.
    return std::clamp(std::isfinite(v) ? v : fallback, low, high);
}

// Integral of the fold from 0 to y, for y in 0 to 4. It is 0.5 at 1, 1 at 2, 0.5 at 3 and 0 again
// at 4, so whole periods add nothing and the remainder is enough.
double area(double y) noexcept {
    if (y <= 1.0) return y * y / 2.0;
    if (y <= 3.0) return 1.0 - (y - 2.0) * (y - 2.0) / 2.0;
    return (y - 4.0) * (y - 4.0) / 2.0;
}

// Slope of the transfer at remainder t, the right-hand one at a cusp.
double slope_at(double t) noexcept { return (t >= -1.0 && t < 1.0) || t < -3.0 || t >= 3.0 ? 1.0 : -1.0; }

}  // namespace

double wavefolder_fold(double x) noexcept {
    // fmod keeps the sign of x, so negative remainders need their own branches: 5 leaves 1 and
    // folds to 1, -3.5 folds to 0.5.
    const double t = std::fmod(x, 4.0);
    if (t >= -1.0 && t < 1.0) return t;
    if (t >= 1.0 && t < 3.0) return 2.0 - t;
    if (t >= 3.0) return t - 4.0;
    if (t >= -3.0) return -2.0 - t;
    return t + 4.0;
}

// The fold is odd, so its integral is even and the sign can be dropped.
double wavefolder_fold_integral(double x) noexcept { return area(std::fabs(std::fmod(x, 4.0))); }

double wavefolder_interval_average(double p0, double p) noexcept {
    if (p0 == p) return std::isfinite(p) ? wavefolder_fold(p) : 0.0;
    const double lo = std::min(p0, p);
    const double hi = std::max(p0, p);
    const double d = hi - lo;
    // A wide interval may hold several cusps, which the integrals cover. On a short one their
    // difference would cancel and lose digits.
    if (d >= 2.0) return (wavefolder_fold_integral(hi) - wavefolder_fold_integral(lo)) / d;
    // At most one cusp inside: split the interval there.
    const double t = std::fmod(lo, 4.0);
    const double cusp = t < -3.0 ? -3.0 : t < -1.0 ? -1.0 : t < 1.0 ? 1.0 : t < 3.0 ? 3.0 : 5.0;
    const double s = slope_at(t);
    const double v = std::isfinite(lo) ? wavefolder_fold(lo) : 0.0;
    const double g = cusp - t;
    // On a straight stretch the average is the value at the midpoint: from 0 to 0.5 it is 0.25.
    if (d <= g) return v + d * s / 2.0;
    // At the cusp the value equals s, the slope leading up to it, and then the slope flips. From
    // 0.5 to 1.5, g is 0.5 and both halves average 0.75, so the result is 0.75.
    return ((d - g) / d) * (s - s * (d - g) / 2.0) + (g / d) * (v + g * s / 2.0);
}

void wavefolder_step(WavefolderState& state, Inputs in, Parameters p, Outputs out, float) noexcept {
    check(p.size() >= 6 && in.size() >= 6 && out.size() == 4, "wavefolder node slots");
    const bool reset = in[5] >= 0.5f;
    // Only the rising edge clears the history; an input held high does not clear it again.
    if (reset && !state.reset_high) {
        state.previous_input = 0.0;
        state.previous_position = 0.0;
    }
    state.reset_high = reset;

    state.drive = clamped_finite(p[0] + in[1], 2.0f, 0.0f, 32.0f);
    state.bias = clamped_finite(p[1] + in[2], 0.0f, -8.0f, 8.0f);
    // The lower bound keeps the division by the threshold away from zero.
    state.threshold = clamped_finite(p[2] + in[3], 1.0f, 0.01f, 4.0f);
    state.mix = clamped_finite(p[3] + in[4], 1.0f, 0.0f, 1.0f);
    state.output_gain = clamped_finite(p[4], 1.0f, -4.0f, 4.0f);
    state.output_offset = clamped_finite(p[5], 0.0f, -4.0f, 4.0f);

    const double x = std::isfinite(in[0]) ? double(in[0]) : 0.0;
    const double position = (double(state.bias) + double(state.drive) * x) / double(state.threshold);
    const double h = wavefolder_interval_average(state.previous_position, position);
    state.previous_position = position;
    // Where the transfer is straight, the interval average is the mean of both ends. Averaging the
    // dry signal the same way keeps the two aligned in the mix.
    const double dry = (state.previous_input + x) / 2.0;
    state.previous_input = x;

    const double folded = h * double(state.threshold);
    const double mix = state.mix;
    const double y = double(state.output_offset) + double(state.output_gain) * ((1.0 - mix) * dry + mix * folded);
    out[0] = static_cast<float>(std::clamp(y, -kFloatMax, kFloatMax));
    out[1] = static_cast<float>(std::clamp(folded, -kFloatMax, kFloatMax));
    out[2] = static_cast<float>(std::clamp(dry, -kFloatMax, kFloatMax));
    out[3] = static_cast<float>(slope_at(std::fmod(position, 4.0)));
}

}  // namespace orrin::synth
