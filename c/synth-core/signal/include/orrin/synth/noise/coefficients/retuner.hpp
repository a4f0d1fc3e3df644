// Coefficient kernels of the physical-Hz noise shaper: second-order sections
// standing for analog first-order shelves, normalised to magnitude 1 at the
// unity frequency. The vector kernels evaluate the scalar kernel's formulas in
// the same order without fused multiply-add, so every kernel gives the same
// bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orrin/base/cpu/features.hpp"

namespace orrin::synth {

// Normalised coefficients of one second-order polynomial and the squared
// design argument it was made from.
struct SectionDesign {
    double k0 = 0.0;
    double k1 = 0.0;
    double k2 = 0.0;
    double u2 = 0.0;

    friend bool operator==(const SectionDesign&, const SectionDesign&) = default;
};

// Transposed direct form II section: s1, s2 are its states.
struct NoiseSection {
    double a1 = 0.0;
    double a2 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;

    friend bool operator==(const NoiseSection&, const NoiseSection&) = default;
};

struct RetuneRequest {
    const double* centres = nullptr;  // band centres in Hz
    double rate = 0.0;
    double shelf = 1.0;  // amplitude ratio of one band
    std::uint8_t stage_count = 0;
    bool redesign_poles = false;
};

enum class NoiseKernel : std::uint8_t { scalar, avx, avx512f };

namespace noise {

// Stages first..stage_count - 1; x = sin^2(pi unity / rate).
void retune_sections(const RetuneRequest& request, double x, SectionDesign* poles, NoiseSection* sections,
                     std::size_t first) noexcept;
// Four (AVX) or eight (AVX-512F) stages at once; the rest go to the scalar
// kernel. Call only on processors with the feature.
void retune_sections_avx(const RetuneRequest& request, double x, SectionDesign* poles, NoiseSection* sections,
                         std::size_t first) noexcept;
void retune_sections_avx512(const RetuneRequest& request, double x, SectionDesign* poles, NoiseSection* sections,
                            std::size_t first) noexcept;

// Below 4 stages scalar; 8 or more with AVX-512F eight lanes; else AVX four
// lanes when present.
NoiseKernel choose_noise_kernel(std::uint8_t stage_count, CpuFeatures features) noexcept;

void run_noise_kernel(NoiseKernel kernel, const RetuneRequest& request, double x, SectionDesign* poles,
                      NoiseSection* sections) noexcept;

}  // namespace noise

}  // namespace orrin::synth
