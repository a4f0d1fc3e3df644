/*
 * Tilts a spectrum by a set dB per octave with a cascade of first-order shelves whose corners are
 * evenly spaced in log frequency. Construction and retune() bound the settings and derive the
 * bands before they call design(), which reads both and writes the coefficients. process() runs a
 * sample through the stages in turn, and the filter states survive a retune.
 */
#include "orrin/synth/noise/shelves/tilt.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/noise/spectrum/law.hpp"

namespace orrin::synth {

namespace {

constexpr double kSampleLimit = 1000000.0;

}  // namespace

TiltShelves::TiltShelves(std::uint8_t stage_count, const NoiseSpectrum& settings, float rate) noexcept
    : rate_(noise::shaper_rate(rate)), stage_count_(noise::shaper_stages(stage_count)) {
    spectrum_ = noise::resolve_spectrum(settings, rate_);
    bands_ = noise::tilt_bands(spectrum_, rate_, stage_count_);
    design();
}

void TiltShelves::design() noexcept {
    const double shelf = noise::band_shelf(spectrum_.slope_db_per_octave, bands_.log_step);
    const double h = 2.0 * rate_;
    // Prewarped like the centres, so the gain is 1 at unity_hz itself after the transform.
    const double wu = 2.0 * rate_ * math::tan(std::numbers::pi * spectrum_.unity_hz / rate_);
    for (std::uint8_t i = 0; i < stage_count_; ++i) {
        const double p = bands_.centres[i];
        // Before norm, the gain goes from z / p = shelf far below the corner to 1 far above it. A
        // slope of 0 gives z = p, norm = 1 and b1 = a1, so the stage passes its input through.
        const double z = shelf * p;
        // Bilinear transform of (s + z) / (s + p), magnitude 1 at the unity
        // frequency.
        const double norm = std::sqrt((p * p + wu * wu) / (z * z + wu * wu));
        TiltStage& stage = stages_[i];
        stage.b0 = (z + h) * norm / (p + h);
        stage.b1 = (z - h) * norm / (p + h);
        stage.a1 = (p - h) / (p + h);
    }
}

void TiltShelves::retune(const NoiseSpectrum& settings) noexcept {
    const NoiseSpectrum next = noise::resolve_spectrum(settings, rate_);
    if (next == spectrum_) return;
    if (next.range_start_hz != spectrum_.range_start_hz || next.range_end_hz != spectrum_.range_end_hz) {
        bands_ = noise::tilt_bands(next, rate_, stage_count_);
    }
    spectrum_ = next;
    design();
}

void TiltShelves::reset() noexcept {
    for (TiltStage& stage : stages_) stage.state = 0.0;
}

float TiltShelves::process(float input) noexcept {
    // A NaN or infinity let in would stay in the feedback state, so it counts as silence.
    double x = std::isfinite(input) ? std::clamp(static_cast<double>(input), -kSampleLimit, kSampleLimit) : 0.0;
    for (std::uint8_t i = 0; i < stage_count_; ++i) {
        TiltStage& stage = stages_[i];
        const double out = stage.b0 * x + stage.state;
        stage.state = stage.b1 * x - stage.a1 * out;
        x = out;
    }
    if (!std::isfinite(x)) {
        reset();
        return 0.0f;
    }
    return static_cast<float>(std::clamp(x, -kSampleLimit, kSampleLimit));
}

}  // namespace orrin::synth
