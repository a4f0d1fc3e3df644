// The spectrum a noise shaper approximates and the band centres its stages are
// spread over: evenly on a logarithmic axis from below the range start to
// above the range end.
#pragma once

#include <array>
#include <cstdint>

namespace orrin::synth {

inline constexpr std::uint8_t kNoiseMaxStages = 32;

struct NoiseSpectrum {
    float slope_db_per_octave = -3.0103f;  // pink
    float range_start_hz = 20.0f;
    float range_end_hz = 20000.0f;
    float unity_hz = 1000.0f;  // frequency of magnitude 1

    friend bool operator==(const NoiseSpectrum&, const NoiseSpectrum&) = default;
};

struct NoiseBands {
    std::array<double, kNoiseMaxStages> centres{};  // entries past the stage count are 0
    double log_step = 0.0;                          // ln of the ratio of neighbouring centres

    friend bool operator==(const NoiseBands&, const NoiseBands&) = default;
};

namespace noise {

// Bilinear kind: prewarped angular centres (rad/s) covering four octaves
// either side of the range. Stage counts above 32 stop the process.
NoiseBands tilt_bands(const NoiseSpectrum& spectrum, double rate, std::uint8_t stages) noexcept;

// Physical-Hz kind: centres in Hz covering five octaves either side.
NoiseBands physical_bands(const NoiseSpectrum& spectrum, std::uint8_t stages) noexcept;

// Amplitude ratio that one band width of the spectrum's slope makes.
double band_shelf(float slope_db_per_octave, double log_step) noexcept;

}  // namespace noise

}  // namespace orrin::synth
