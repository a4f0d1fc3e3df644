// Kernel modes of the oscillator path's point kernels (interpolation, sine
// read, halfband and final return): 0 portable, 1 four lanes (AVX), 2 eight
// lanes (AVX-512F). Weights, tables and laws record the widest mode they may
// use; a kernel runs the lower of that and this machine's mode. Every mode
// gives the portable bits.
#pragma once

#include "orrin/base/cpu/features.hpp"

#include <cstddef>
#include <cstdint>

namespace orrin::synth {

inline constexpr std::uint8_t kPortableMode = 0;
inline constexpr std::uint8_t kAvxMode = 1;
inline constexpr std::uint8_t kAvx512Mode = 2;

// The mode of a processor's tier: eight lanes from the AVX-512F tier, four from
// the AVX tier.
constexpr std::uint8_t point_kernel_mode(CpuFeatures features) noexcept {
    constexpr std::uint8_t kModeOfTier[kCpuTierCount] = {kPortableMode, kAvxMode, kAvxMode, kAvx512Mode};
    return kModeOfTier[static_cast<std::size_t>(cpu_tier(features))];
}

// This machine's mode, probed once per process.
std::uint8_t point_kernel_mode() noexcept;

}  // namespace orrin::synth
