/*
 * Requires the generator return plan to hold the two single-precision Kaiser designs widened to
 * double without change, mirrored around their centres and identical from one creation to the
 * next.
 */
#include "orrin/synth/generator_return/plan.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace orrin::synth {
namespace {

TEST(GeneratorReturnPlan, TapsAreTheWidenedSymmetricDesigns) {
    const GeneratorReturnPlan plan = GeneratorReturnPlan::create();
    const auto halfband = filter::kaiser_fir_beta8();
    const auto final = filter::kaiser_fir_beta7();
    for (std::size_t k = 0; k < plan.halfband_taps.size(); ++k) {
        EXPECT_EQ(plan.halfband_taps[k], static_cast<double>(halfband[k])) << k;
        // Tap 0 pairs with 23 and tap 11 with 12, so the centre falls between two taps.
        EXPECT_EQ(plan.halfband_taps[k], plan.halfband_taps[23 - k]) << k;  // offset -o against +o
    }
    for (std::size_t k = 0; k < plan.final_taps.size(); ++k) {
        EXPECT_EQ(plan.final_taps[k], static_cast<double>(final[k])) << k;
        // Here tap 39 is its own mirror image, so the check below looks at its sign separately.
        EXPECT_EQ(plan.final_taps[k], plan.final_taps[78 - k]) << k;  // around tap 39
    }
    EXPECT_GT(plan.final_taps[39], 0.0);

    const GeneratorReturnPlan again = GeneratorReturnPlan::create();
    for (std::size_t k = 0; k < plan.final_taps.size(); ++k) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(again.final_taps[k]), std::bit_cast<std::uint64_t>(plan.final_taps[k]));
    }
    EXPECT_EQ(again.halfband_taps, plan.halfband_taps);
}

}  // namespace
}  // namespace orrin::synth
