/*
 * Turns a mode, frequency, gain and Q into normalised biquad coefficients, and keeps a section's
 * clamped settings beside the coefficients they gave. The section clamps first and then calls
 * design_biquad, which applies wider limits of its own for direct callers. A retune replaces
 * settings and coefficients together and leaves state_ alone, so the filter's memory carries over.
 */
#include "orrin/filter/biquad/equalizer.hpp"

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "sanitize.hpp"

#include <cmath>
#include <numbers>

namespace orrin::filter {

namespace {

// The order must follow the numeric values of EqualizerMode, since both lookups cast between index
// and enumerator.
constexpr std::array<std::string_view, 5> kModeNames{"peak", "low_shelf", "high_shelf", "lowpass", "highpass"};

struct ClampedParameters {
    double frequency;
    double gain;
    double q;
};

ClampedParameters clamp_parameters(const BiquadParameters& p, double sample_rate) noexcept {
    return {
        detail::clamp_cutoff(p.frequency_hz, 1000.0, 0.45 * sample_rate),
        detail::clamp_or_default(p.gain_db, 0.0, -24.0, 24.0),
        detail::clamp_or_default(p.q, 0.707, 0.1, 24.0),
    };
}

// For the other modes design_biquad takes the gain as 0 dB, and a non-finite gain does not reject
// the design.
bool uses_gain(EqualizerMode mode) noexcept {
    return mode == EqualizerMode::Peak || mode == EqualizerMode::LowShelf || mode == EqualizerMode::HighShelf;
}

}  // namespace

std::string_view equalizer_mode_name(EqualizerMode mode) noexcept {
    const auto index = static_cast<std::size_t>(mode);
    check(index < kModeNames.size(), "assertion failed: equalizer mode in range");
    return kModeNames[index];
}

std::optional<EqualizerMode> equalizer_mode_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kModeNames.size(); ++i) {
        if (kModeNames[i] == name) return static_cast<EqualizerMode>(i);
    }
    return std::nullopt;
}

// A non-finite input or an unknown mode yields a default-constructed BiquadCoefficients. Otherwise
// the inputs are clamped, the mode's raw terms worked out and all divided by a0, which is
// therefore not returned.
BiquadCoefficients design_biquad(EqualizerMode mode, double frequency_hz, double gain_db, double sample_rate,
                                 double q) noexcept {
    if (!std::isfinite(sample_rate) || !std::isfinite(frequency_hz) || !std::isfinite(q) ||
        (uses_gain(mode) && !std::isfinite(gain_db))) {
        return {};
    }
    // At least 1, so that the lower frequency limit below stays under the upper one: at 1 they are
    // 1e-4 and 0.499.
    const double r = std::max(sample_rate, 1.0);
    // Keeps omega strictly between 0 and pi, so its sine, and with it alpha, is positive.
    const double f = std::clamp(frequency_hz, std::max(1e-6 * r, 1e-4), 0.499 * r);
    const double qq = std::clamp(q, 1e-4, 1e4);
    const double gain = uses_gain(mode) ? std::clamp(gain_db, -120.0, 120.0) : 0.0;

    const double omega = (f / r) * (2.0 * std::numbers::pi);
    const double s = math::sin(omega);
    const double c = math::cos(omega);
    const double alpha = s / (2.0 * qq);
    // The square root of the linear gain: 6 dB gives a = 1.413, and the peak's gain at its centre
    // is a * a = 1.995. At 0 dB a is 1 and the peak's numerator equals its denominator.
    const double a = math::pow(10.0, gain / 40.0);

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    switch (mode) {
        case EqualizerMode::Peak:
            b0 = 1.0 + alpha * a;
            b1 = -2.0 * c;
            b2 = 1.0 - alpha * a;
            a0 = 1.0 + alpha / a;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha / a;
            break;
        case EqualizerMode::LowShelf: {
            // The coefficients give a gain of a * a at 0 Hz and 1 at half the rate.
            const double shelf = 2.0 * std::sqrt(a) * alpha;
            b0 = a * ((a + 1.0) - (a - 1.0) * c + shelf);
            b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * c);
            b2 = a * ((a + 1.0) - (a - 1.0) * c - shelf);
            a0 = (a + 1.0) + (a - 1.0) * c + shelf;
            a1 = -2.0 * ((a - 1.0) + (a + 1.0) * c);
            a2 = (a + 1.0) + (a - 1.0) * c - shelf;
            break;
        }
        case EqualizerMode::HighShelf: {
            // The low shelf with the sign of c turned round, so the gain is 1 at 0 Hz and a * a at
            // half the rate.
            const double shelf = 2.0 * std::sqrt(a) * alpha;
            b0 = a * ((a + 1.0) + (a - 1.0) * c + shelf);
            b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c);
            b2 = a * ((a + 1.0) + (a - 1.0) * c - shelf);
            a0 = (a + 1.0) - (a - 1.0) * c + shelf;
            a1 = 2.0 * ((a - 1.0) - (a + 1.0) * c);
            a2 = (a + 1.0) - (a - 1.0) * c - shelf;
            break;
        }
        case EqualizerMode::Lowpass:
            b0 = (1.0 - c) / 2.0;
            b1 = 1.0 - c;
            b2 = (1.0 - c) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha;
            break;
        case EqualizerMode::Highpass:
            // The three b terms sum to 0, which blocks 0 Hz; the low-pass instead has unit gain
            // there.
            b0 = (1.0 + c) / 2.0;
            b1 = -(1.0 + c);
            b2 = (1.0 + c) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha;
            break;
        default: return {};
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

BiquadSection::BiquadSection(const BiquadParameters& parameters, float sample_rate) noexcept
    : sample_rate_(detail::sanitize_rate(sample_rate, 384000.0f)) {
    const ClampedParameters p = clamp_parameters(parameters, sample_rate_);
    frequency_ = p.frequency;
    gain_ = p.gain;
    q_ = p.q;
    mode_ = parameters.mode;
    coefficients_ = design_biquad(mode_, frequency_, gain_, sample_rate_, q_);
}

void BiquadSection::set(const BiquadParameters& parameters) noexcept {
    const ClampedParameters p = clamp_parameters(parameters, sample_rate_);
    // Compares clamped values, so going from 30 dB to 40 dB, both held at 24, costs no redesign.
    if (p.frequency == frequency_ && p.gain == gain_ && p.q == q_ && parameters.mode == mode_) return;
    frequency_ = p.frequency;
    gain_ = p.gain;
    q_ = p.q;
    mode_ = parameters.mode;
    coefficients_ = design_biquad(mode_, frequency_, gain_, sample_rate_, q_);
}

// The test is exact: -0 counts as rest, while a NaN or the smallest remaining tail does not.
bool BiquadSection::is_at_rest() const noexcept {
    for (const double v : state_) {
        if (v != 0.0) return false;
    }
    return true;
}

}  // namespace orrin::filter
