// The processor tiers of this machine, narrowest first, as the feature words
// a test stores into cpu_detail::g_features in a fresh child process before
// anything runs (kernel tables are chosen once per process).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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

// Runs `holds` (a callable returning whether what it checks holds) in a child
// process per tier of this machine, the tier fixed before anything runs; each
// child must find it holding.
template <class Check>
void expect_on_every_tier(const Check& holds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::uint8_t tier : cpu_tiers()) {
        EXPECT_EXIT(
            {
                cpu_detail::g_features.store(tier);
                std::exit(holds() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << int{tier};
    }
}

}  // namespace orrin::testing
