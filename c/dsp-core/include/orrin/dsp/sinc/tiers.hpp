// The rule that picks the instruction-set tier of each windowed-sinc summation
// kernel from the processor's features. Tiers change speed only: every tier of a
// kernel family gives the same bits.
#pragma once

#include "orrin/base/cpu/features.hpp"

#include <cstdint>
#include <string_view>

namespace orrin::dsp {

// Instruction-set level of one kernel, lowest to highest preference.
enum class KernelTier : std::uint8_t { sse2, avx, avx512f };

// The two summation orders of the windowed-sinc kernels.
enum class KernelFamily : std::uint8_t { ordered, balanced };

// "sse2", "avx", "avx512f"; the balanced family adds "-balanced".
std::string_view kernel_tier_name(KernelTier tier, KernelFamily family) noexcept;

struct SincTierSelection {
    KernelTier read1 = KernelTier::sse2;
    KernelTier read4 = KernelTier::sse2;
    KernelTier read8 = KernelTier::sse2;
    std::string_view read1_read4_name;  // tier name of read-1 and read-4
    std::string_view read8_name;        // tier name of read-8
};

// Tiers of the read-1, read-4 and read-8 kernels of a family. In the ordered
// family only read-8 has an AVX-512F tier; in the balanced family all three
// share one tier.
SincTierSelection select_sinc_tiers(CpuFeatures features, KernelFamily family) noexcept;

// True exactly when the AVX-512F eight-read addressing routine may be installed.
constexpr bool has_eight_read_addressing(CpuFeatures features) noexcept { return features.avx512f; }

}  // namespace orrin::dsp
