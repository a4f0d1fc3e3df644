/*
 * Spaces the noise bands evenly in log frequency and turns a slope in dB per octave into the
 * amplitude ratio for one band.
 */
#include "orrin/synth/noise/spectrum/geometry.hpp"

#include <cmath>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::synth::noise {

namespace {

// Centres sit half a step above the lower edge of their band: a 16-fold span over 4 stages has the
// step ln 2 and centres at about 1.41, 2.83, 5.66 and 11.3 times lowest.
NoiseBands spread(double lowest, double span_log, std::uint8_t stages) noexcept {
    check(stages <= kNoiseMaxStages, "noise band count exceeds capacity");
    NoiseBands bands;
    bands.log_step = span_log / static_cast<double>(stages);
    const double first = lowest * math::exp(bands.log_step / 2.0);
    for (std::uint8_t i = 0; i < stages; ++i) {
        bands.centres[i] = first * math::exp(static_cast<double>(i) * bands.log_step);
    }
    return bands;
}

double prewarped(double hz, double rate) noexcept { return 2.0 * rate * math::tan(std::numbers::pi * hz / rate); }

}  // namespace

// The factors of 16 add four octaves at each end, so log_step stays positive even when the range
// starts and ends at one frequency.
NoiseBands tilt_bands(const NoiseSpectrum& spectrum, double rate, std::uint8_t stages) noexcept {
    const double lowest = prewarped(spectrum.range_start_hz, rate) / 16.0;
    const double top = 16.0 * prewarped(spectrum.range_end_hz, rate);
    return spread(lowest, math::log(top / lowest), stages);
}

NoiseBands physical_bands(const NoiseSpectrum& spectrum, std::uint8_t stages) noexcept {
    const double lowest = static_cast<double>(spectrum.range_start_hz) / 32.0;
    const double top = 32.0 * static_cast<double>(spectrum.range_end_hz);
    return spread(lowest, math::log(top / lowest), stages);
}

// At -3.0103 dB per octave the result is exp(log_step / 2), which is 2 for a four-fold band.
double band_shelf(float slope_db_per_octave, double log_step) noexcept {
    // -20 log10(2): dB per octave to the natural log of an amplitude ratio.
    constexpr double kDbPerOctave = -6.020599913279624;
    return math::exp(static_cast<double>(slope_db_per_octave) / kDbPerOctave * log_step);
}

}  // namespace orrin::synth::noise
