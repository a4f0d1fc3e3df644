// The bilinear kind of noise shaper: first-order shelves designed with the
// bilinear transform on prewarped frequencies, each scaled to magnitude 1 at
// the unity frequency.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/synth/noise/spectrum/geometry.hpp"

namespace orrin::synth {

struct TiltStage {
    double b0 = 0.0;
    double b1 = 0.0;
    double a1 = 0.0;
    double state = 0.0;

    friend bool operator==(const TiltStage&, const TiltStage&) = default;
};

class TiltShelves {
public:
    TiltShelves(std::uint8_t stage_count, const NoiseSpectrum& settings, float rate) noexcept;

    void retune(const NoiseSpectrum& settings) noexcept;
    void reset() noexcept;
    float process(float x) noexcept;

    std::uint8_t stage_count() const noexcept { return stage_count_; }
    double rate() const noexcept { return rate_; }
    const NoiseSpectrum& spectrum() const noexcept { return spectrum_; }
    const NoiseBands& bands() const noexcept { return bands_; }
    const std::array<TiltStage, kNoiseMaxStages>& stages() const noexcept { return stages_; }

    friend bool operator==(const TiltShelves&, const TiltShelves&) = default;

private:
    void design() noexcept;

    std::array<TiltStage, kNoiseMaxStages> stages_{};
    NoiseSpectrum spectrum_;
    double rate_ = 48000.0;
    std::uint8_t stage_count_ = 1;
    NoiseBands bands_;
};

}  // namespace orrin::synth
