// Fixes the processor tier of a test program before any kernel table makes
// its one choice, so that a test can compare what every tier produces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orrin/base/cpu/features.hpp"

namespace orrin::testing {

// The tier named "sse2", "avx", "avx2" or "avx512f", when this machine has it.
inline bool use_tier(std::string_view name) {
    const CpuFeatures have = cpu_features();
    for (std::size_t t = 0; t < kCpuTierCount; ++t) {
        const auto tier = static_cast<CpuTier>(t);
        if (name != cpu_tier_name(tier)) continue;
        if (t > static_cast<std::size_t>(cpu_tier(have))) return false;
        using namespace cpu_detail;
        std::uint8_t word = kProbed;
        if (t >= 1) word |= kAvx;
        if (t >= 2) word |= kAvx2;
        if (t >= 3) word |= kAvx512f;
        g_features.store(word, std::memory_order_relaxed);
        return cpu_tier() == tier;
    }
    return false;
}

}  // namespace orrin::testing
