/*
 * Turns comb settings into loop coefficients, then evaluates the steady-state response those
 * coefficients give. Settings are first made finite and clamped; design() then splits the loop
 * delay into whole frames plus a two-tap fraction and picks the gain. evaluate() reads that
 * CombDesign and returns the complex response of the wet path, and magnitude() adds mix, output
 * and excitation on top. No state is kept between calls.
 */
#include "orrin/synth/comb/resonator_response.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orrin::synth {

namespace {

// With a damping filter and tap blend that never exceed unity, this ceiling keeps 1 - g H P in
// evaluate() away from zero.
constexpr double kMaxGain = 0.999999;

double finite_or(double value, double fallback) noexcept { return std::isfinite(value) ? value : fallback; }

// The finite test must come first because std::clamp passes NaN through. An infinity takes the
// fallback, not the nearer limit: infinite feedback becomes 0.8.
double resolved(double value, double fallback, double low, double high) noexcept {
    return std::clamp(finite_or(value, fallback), low, high);
}

// Converting a double outside the integer's range is undefined, so both ends are cut off first.
// The negated comparison also sends NaN to 0, and the upper literal is 2^64.
std::uint64_t saturating_count(double value) noexcept {
    if (!(value > 0.0)) return 0;
    if (value >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(value);
}

}  // namespace

CombSettings CombSettings::resolve(const CombSettings& raw, const CombMemoryLayout& layout) noexcept {
    CombSettings s;
    // std::clamp requires lowest_hz <= rate / 8. At 48000 Hz the upper limit is 6000 Hz, a period
    // of 8 frames.
    s.frequency = resolved(raw.frequency, 440.0, static_cast<double>(layout.lowest_hz), layout.rate / 8.0);
    s.feedback = resolved(raw.feedback, 0.8, -kMaxGain, kMaxGain);
    s.damping = resolved(raw.damping, 0.25, 0.0, 0.95);
    s.decay_ms = resolved(raw.decay_ms, 1000.0, 50.0, 60000.0);
    s.excitation = resolved(raw.excitation, 1.0, 0.0, 4.0);
    s.output = resolved(raw.output, 1.0, -4.0, 4.0);
    s.mix = resolved(raw.mix, 1.0, 0.0, 1.0);
    return s;
}

namespace resonator_response {

CombDesign design(const CombMemoryLayout& layout, CombMode mode, const CombSettings& raw) noexcept {
    constexpr double kPi = std::numbers::pi;
    const CombSettings s = CombSettings::resolve(raw, layout);
    const double r = layout.rate;
    const double w = 2.0 * kPi * s.frequency / r;
    const bool feedback_mode = mode == CombMode::Feedback;
    double lambda = 0.0;
    double sigma = 1.0;
    if (feedback_mode) {
        sigma = s.feedback >= 0.0 ? 1.0 : -1.0;
    } else {
        // Decay per frame for a fall by a factor of 1000 (60 dB) over decay_ms: 1000 ms at 48000
        // Hz gives 6.9078 / 48000, about 0.000144.
        lambda = math::log(1000.0) / (s.decay_ms * r * 0.001);
        sigma = mode == CombMode::DecayNegative ? -1.0 : 1.0;
    }
    // The decay modes place a pole at radius e^-lambda, where one frame of delay scales by
    // e^lambda. Feedback mode leaves lambda at 0, so growth is 1 and the same formulas hold on the
    // unit circle.
    const double growth = math::exp(lambda);
    const double a = growth * s.damping;
    const double phi = math::atan2(a * math::sin(w), 1.0 - a * math::cos(w));
    // A whole turn for a positive loop, a half turn for a negative one.
    const double turn = sigma > 0.0 ? 2.0 * kPi : kPi;
    // The damping filter's phase lag counts towards the turn, so the delay is shortened by it. At
    // 440 Hz, 48000 Hz and no damping the total is 109.09 frames: 109 whole and 0.09 left over.
    const double total_delay = (turn - phi) / w;

    CombDesign d;
    d.rate = r;
    d.requested_frequency = finite_or(raw.frequency, 440.0);
    d.frequency = s.frequency;
    d.delay_frames = saturating_count(std::floor(total_delay));
    const double theta = std::clamp((total_delay - static_cast<double>(d.delay_frames)) * w, 0.0, w);
    // Solves for the tap weight whose blend lags by exactly theta at this pitch; plain linear
    // weighting would be slightly off tune.
    const double f = std::clamp(math::sin(theta) / (math::sin(w - theta) * growth + math::sin(theta)), 0.0, 1.0);
    d.fraction_weight = f;
    d.damping = s.damping;
    d.decay_ms = s.decay_ms;
    if (feedback_mode) {
        d.unclamped_gain = s.feedback;
    } else {
        const double p_re = (1.0 - f) + math::cos(w) * growth * f;
        const double p_im = -f * growth * math::sin(w);
        const double loop = math::exp(static_cast<double>(d.delay_frames) * lambda) * math::hypot(p_re, p_im) *
                            (1.0 - s.damping) / math::hypot(1.0 - a * math::cos(w), a * math::sin(w));
        // The loop must return exactly 1 at the wanted pole, so the gain is the inverse of
        // everything else the loop applies there.
        d.unclamped_gain = sigma / loop;
    }
    d.gain = std::clamp(d.unclamped_gain, -kMaxGain, kMaxGain);
    // A set flag means the damping and tap losses ask for more gain than allowed, so the ring is
    // shorter than decay_ms.
    d.gain_limited = !feedback_mode && std::abs(d.unclamped_gain) > kMaxGain;
    d.decay_factor = math::exp(-lambda);
    return d;
}

ComplexResponse evaluate(const CombDesign& design, double frequency_hz) noexcept {
    const double r = design.rate;
    const double x = std::clamp(finite_or(frequency_hz, 0.0), 0.0, r / 2.0);
    const double theta = 2.0 * std::numbers::pi * x / r;
    const double f = design.fraction_weight;
    const double d = design.damping;
    const double g = design.gain;
    // Delay path: ((1 - f) + f e^-j theta) e^-j n theta.
    const double tap_re = (1.0 - f) + f * math::cos(theta);
    const double tap_im = -f * math::sin(theta);
    const double turn = static_cast<double>(design.delay_frames) * theta;
    const double c = math::cos(turn);
    const double s = -math::sin(turn);
    const double p_re = tap_re * c - tap_im * s;
    const double p_im = tap_re * s + tap_im * c;
    // Damping filter (1 - d) / (1 - d e^-j theta).
    const double den_re = 1.0 - d * math::cos(theta);
    const double den_im = d * math::sin(theta);
    const double den_norm = den_re * den_re + den_im * den_im;
    const double h_re = (1.0 - d) * den_re / den_norm;
    const double h_im = -(1.0 - d) * den_im / den_norm;
    // P / (1 - g H P).
    const double hp_re = h_re * p_re - h_im * p_im;
    const double hp_im = h_re * p_im + h_im * p_re;
    const double q_re = 1.0 - g * hp_re;
    const double q_im = -g * hp_im;
    const double q_norm = q_re * q_re + q_im * q_im;
    // Complex division, done by multiplying P with the conjugate of the denominator.
    return {(p_re * q_re + p_im * q_im) / q_norm, (p_im * q_re - p_re * q_im) / q_norm};
}

double magnitude(const CombDesign& design, const CombSettings& raw, double frequency_hz) noexcept {
    const double e = resolved(raw.excitation, 1.0, 0.0, 4.0);
    const double o = resolved(raw.output, 1.0, -4.0, 4.0);
    const double m = resolved(raw.mix, 1.0, 0.0, 1.0);
    const ComplexResponse r = evaluate(design, frequency_hz);
    // The dry signal has zero phase, so it joins the real part before the magnitude is taken;
    // adding magnitudes would miss cancellation.
    return math::hypot(m * r.re + (1.0 - m), m * r.im) * std::abs(o) * e;
}

}  // namespace resonator_response

}  // namespace orrin::synth
