// The processor tiers of this machine, narrowest first, as the feature words
// a test stores into cpu_detail::g_features in a fresh child process before
// anything runs (kernel tables are chosen once per process).
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/base/cpu/features.hpp"

namespace orrin::testing {

inline std::vector<std::uint8_t> cpu_tiers() {
    const CpuFeatures machine = cpu_features();
    std::vector<std::uint8_t> tiers = {cpu_detail::kProbed};
    if (machine.avx) tiers.push_back(static_cast<std::uint8_t>(tiers.back() | cpu_detail::kAvx));
    if (machine.avx2) tiers.push_back(static_cast<std::uint8_t>(tiers.back() | cpu_detail::kAvx2));
    if (machine.avx512f) tiers.push_back(static_cast<std::uint8_t>(tiers.back() | cpu_detail::kAvx512f));
    return tiers;
}

}  // namespace orrin::testing
