// The de-esser: a band-pass sidechain per channel, an RMS detector and a
// soft-knee gain computer per channel, turning down the sibilance band (or
// the whole signal) no further than a floor.
#pragma once

#include <array>
#include <span>

#include "orrin/filter/svf/design.hpp"
#include "orrin/fx/dynamics/compressor.hpp"

namespace orrin::fx {

// Controls: frequency, q, threshold_db, ratio, range_db, attack_ms,
// release_ms, knee_db, detector_ms, stereo_link, split_mix, mix, listen_key.
inline constexpr std::size_t kDeEsserControls = 13;

struct DeEsser {
    std::array<filter::SvfDesign64, 2> filters;  // sidechain band-passes, left and right
    std::array<DynamicsSettings, 2> detectors;   // range, hold and program release stay 0
    std::array<float, 2> mean_squares{};
    std::array<double, kDeEsserControls> cache{};  // NaN until the first update
    float sample_rate = 0.0f;
    float rms_coefficient = 0.0f;
    float floor = 1.0f;
};

struct SibilanceBand {
    float sample = 0.0f;
    float mean_square = 0.0f;
};

DeEsser de_esser_new(std::span<const double> controls, float rate) noexcept;
void de_esser_update(DeEsser& state, std::span<const double> controls) noexcept;
StereoFrame de_esser_process(DeEsser& state, float left, float right) noexcept;
// One step of channel `channel`'s band-pass and mean square on `x`.
SibilanceBand sibilance_band(DeEsser& state, std::size_t channel, float x) noexcept;
// The channel's output for input `x`, band sample `band` and the louder mean square.
float sibilance_gain(DeEsser& state, std::size_t channel, float x, float band, float loudest) noexcept;
void de_esser_reset(DeEsser& state) noexcept;
bool de_esser_at_rest(const DeEsser& state) noexcept;

}  // namespace orrin::fx
