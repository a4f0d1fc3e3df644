// The physical-Hz kind of noise shaper: second-order sections whose
// magnitude follows analog first-order shelves at their physical frequencies.
// The coefficient kernel is chosen once, at construction.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/synth/noise/coefficients/retuner.hpp"
#include "orrin/synth/noise/spectrum/geometry.hpp"

namespace orrin::synth {

class PhysicalSections {
public:
    PhysicalSections(std::uint8_t stage_count, const NoiseSpectrum& settings, float rate) noexcept;
    // Forces a kernel (tests and benchmarks); the processor must run its tier.
    PhysicalSections(std::uint8_t stage_count, const NoiseSpectrum& settings, float rate,
                     noise::RetuneKernel forced) noexcept;

    void retune(const NoiseSpectrum& settings) noexcept;
    void reset() noexcept;
    float process(float x) noexcept;
    // Copies every field but the kernel.
    void restore(const PhysicalSections& source) noexcept;

    noise::RetuneKernel kernel() const noexcept { return kernel_; }
    double rate() const noexcept { return rate_; }
    std::uint8_t stage_count() const noexcept { return stage_count_; }
    const NoiseSpectrum& spectrum() const noexcept { return spectrum_; }
    const NoiseBands& bands() const noexcept { return bands_; }
    const std::array<SectionDesign, kNoiseMaxStages>& poles() const noexcept { return poles_; }
    const std::array<NoiseSection, kNoiseMaxStages>& sections() const noexcept { return sections_; }

private:
    void run(bool redesign_poles) noexcept;

    noise::RetuneKernel kernel_ = noise::retune_sections;
    double rate_ = 48000.0;
    std::uint8_t stage_count_ = 1;
    NoiseSpectrum spectrum_;
    NoiseBands bands_;
    std::array<SectionDesign, kNoiseMaxStages> poles_{};
    std::array<NoiseSection, kNoiseMaxStages> sections_{};
};

}  // namespace orrin::synth
