// The multiband compressor: the crossover's three bands each through their
// own compressor core, mixed back in parallel with a gain floor set by the
// band's reduction cap, and a band solo that glides over 4 ms.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/fx/dynamics/compressor.hpp"
#include "orrin/fx/graph/control.hpp"
#include "orrin/fx/multiband/crossover.hpp"

namespace orrin::fx {

inline constexpr std::size_t kMultibandControls = 32;

// One band's nine controls, in control order.
struct MultibandBandSettings {
    float threshold_db = 0.0f;
    float ratio = 1.0f;
    float attack_ms = 0.0f;
    float release_ms = 0.0f;
    float knee_db = 0.0f;
    float range_db = 0.0f;
    float makeup_db = 0.0f;
    float rms_blend = 0.0f;
    float detector_ms = 0.0f;
};

struct MultibandBand {
    CompressorCore core;
    float floor = 1.0f;  // linear: the makeup below the reduction cap
    float range_db = 0.0f;
    float makeup_db = 0.0f;
};

struct Multiband {
    std::array<MultibandBand, 3> bands;  // low, mid, high
    FrequencyPair crossover;
    StereoCrossover crossovers;
    double mix = 1.0;
    std::uint64_t solo = 0;  // 0 every band, 1..3 low, mid or high alone
    std::array<filter::ParameterRamp, 3> solo_ramps;
    std::array<double, kMultibandControls> controls{};
    float sample_rate = 0.0f;
};

MultibandBand multiband_band_new(const MultibandBandSettings& settings, float sample_rate, float stereo_link) noexcept;
Multiband multiband_new(std::span<const double> controls, float sample_rate) noexcept;
void multiband_update(Multiband& state, std::span<const double> controls) noexcept;
StereoFrame multiband_process(Multiband& state, StereoFrame input) noexcept;
// The frames of `in` one after another, with the controls as they are: the
// bits of `multiband_process` frame by frame.
void multiband_process_run(Multiband& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept;
void multiband_reset(Multiband& state) noexcept;
// The output carries nothing of the past once both crossovers hold nothing.
bool multiband_at_rest(const Multiband& state) noexcept;

}  // namespace orrin::fx
