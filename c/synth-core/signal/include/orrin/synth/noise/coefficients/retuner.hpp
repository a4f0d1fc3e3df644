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

namespace noise {

// Stages first..stage_count - 1; x = sin^2(pi unity / rate).
using RetuneKernel = void (*)(const RetuneRequest& request, double x, SectionDesign* poles, NoiseSection* sections,
                              std::size_t first) noexcept;
void retune_sections(const RetuneRequest& request, double x, SectionDesign* poles, NoiseSection* sections,
                     std::size_t first) noexcept;
// Four (AVX) or eight (AVX-512F) stages at once; the rest go to the scalar
// kernel. Call only on processors of the tier.
void retune_sections_avx(const RetuneRequest& request, double x, SectionDesign* poles, NoiseSection* sections,
                         std::size_t first) noexcept;
void retune_sections_avx512(const RetuneRequest& request, double x, SectionDesign* poles, NoiseSection* sections,
                            std::size_t first) noexcept;

// The kernel for a shaper of stage_count stages at a tier: scalar below 4
// stages, then the widest the tier has that the stages fill. Without a tier,
// this machine's (its entry set chosen once per process).
RetuneKernel retune_kernel(std::uint8_t stage_count, CpuTier tier) noexcept;
RetuneKernel retune_kernel(std::uint8_t stage_count) noexcept;

}  // namespace noise

}  // namespace orrin::synth
