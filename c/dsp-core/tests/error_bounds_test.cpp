/*
 * Pins down three error-bound helpers at their edges: the allowance for rounding one value, the
 * error of a blend weight over an interval, and the bound on the distance between two pair lists.
 * Exact zero is demanded where inputs are equal or the interval lies off the ramp.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "orrin/dsp/enclosure/error_bounds.hpp"

namespace orrin::dsp {
namespace {

constexpr double kErrorBoundsTiny = 0x1p-1074;

TEST(RoundingAllowance, ZeroIsTheSmallestSubnormalAndSignIsKept) {
    EXPECT_EQ(rounding_allowance(0.0), (RoundedInterval{kErrorBoundsTiny, kErrorBoundsTiny}));
    const RoundedInterval negative = rounding_allowance(-1.0);
    EXPECT_LT(negative.upper, 0.0);
    EXPECT_NEAR(negative.lower, -1.1102230246251565e-16, 1e-30);
    const RoundedInterval positive = rounding_allowance(1.0);
    // In double precision 2^-53 + 2^-1074 rounds back to 2^-53, so this line and the next ask the
    // interval to contain 2^-53.
    EXPECT_LE(positive.lower, 0x1p-53 + kErrorBoundsTiny);
    EXPECT_GE(positive.upper, 0x1p-53 + kErrorBoundsTiny);
}

TEST(BlendWeightError, ZeroOutsideTheRampAndWithinUnitInside) {
    // Wholly before the ramp, and at least one width past its start.
    EXPECT_TRUE(blend_weight_error({0.0, 1.0}, 1.0, 2.0).is_exactly_zero());
    EXPECT_TRUE(blend_weight_error({5.0, 6.0}, 1.0, 2.0).is_exactly_zero());
    // Start 1 and width 2 put the ramp at 1 to 3, so this interval lies inside it.
    const RoundedInterval inside = blend_weight_error({1.5, 1.75}, 1.0, 2.0);
    EXPECT_GE(inside.lower, 1.1e-16);
    EXPECT_LE(inside.upper, 1.0);
    EXPECT_LE(inside.lower, inside.upper);
    // A width too small to bound still stays within [0, 1].
    const RoundedInterval clamped = blend_weight_error({1.0, 1e300}, 1.0, 1e-320);
    EXPECT_GE(clamped.lower, 0.0);
    EXPECT_LE(clamped.upper, 1.0);
}

TEST(PairListDistance, EqualListsAreZeroAndMissingPairsCountAsZero) {
    const std::vector<std::pair<double, double>> a{{1.0, 2.0}, {3.0, -4.0}};
    EXPECT_EQ(pair_list_distance_bound(a, a), 0.0);
    const std::vector<std::pair<double, double>> one{{1.0, 0.0}};
    const double bound = pair_list_distance_bound(one, {});
    // The pair (1, 0) against a missing (0, 0) gives 2 before rounding, and the strict comparison
    // requires a bound rounded up past that.
    EXPECT_GT(bound, 2.0);
    EXPECT_LT(bound, 2.0 + 1e-14);
    // A NaN member counts as different and makes the bound infinite.
    const std::vector<std::pair<double, double>> nan{{std::nan(""), 0.0}};
    EXPECT_EQ(pair_list_distance_bound(nan, one), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace orrin::dsp
