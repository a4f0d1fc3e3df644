/*
 * Checks that exp_upper_bound returns a value at or above e^u and close to it, or nothing when u
 * is negative, not finite or too large. Fixed inputs cover the refusals and the switch from direct
 * summation to halving and squaring; 5000 random inputs are then compared with std::exp in long
 * double.
 */
#include "orrin/dsp/cauchy/exp_bound.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>

namespace orrin::dsp {
namespace {

TEST(ExpUpperBound, RefusalsAndFixedPoints) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::bit_cast<double>(std::uint64_t{1});
    EXPECT_EQ(exp_upper_bound(0.0), 1.0);
    // Negative zero is accepted as zero, while the negative number nearest to it is refused below.
    EXPECT_EQ(exp_upper_bound(-0.0), 1.0);
    struct Refused {
        const char* name;
        double u;
    };
    for (const Refused& r :
         {Refused{"negative subnormal", -tiny}, Refused{"NaN", nan}, Refused{"+inf", inf}, Refused{"-1", -1.0},
          Refused{"overflow while squaring", 710.0}, Refused{"computed but overflows", 1024.0},
          Refused{"above limit", std::nextafter(1024.0, 2048.0)}}) {
        EXPECT_EQ(exp_upper_bound(r.u), std::nullopt) << r.name;
    }
    // The largest double is about e^709.78, so 709 still has a finite bound and 710 has none.
    const auto at709 = exp_upper_bound(709.0);
    ASSERT_TRUE(at709);
    EXPECT_TRUE(std::isfinite(*at709));

    const auto at1 = exp_upper_bound(1.0);
    ASSERT_TRUE(at1);
    // This literal is the double just below e, so a true upper bound has to exceed it strictly.
    EXPECT_GT(*at1, 2.718281828459045);
    EXPECT_LT(*at1 - 2.718281828459045, 1e-12);
}

// 1/16 is summed directly; the next value above it is halved once and squared
// back, which costs visibly more upward rounding.
TEST(ExpUpperBound, HalvingStartsAboveOneSixteenth) {
    const double at = *exp_upper_bound(0.0625);
    const double above = *exp_upper_bound(0.0625000000000001);
    const long double e = std::exp(0.0625L);
    // The inputs' exponentials differ by 1e-16; one squaring roughly doubles
    // the upward excess of the direct sum.
    EXPECT_LT(static_cast<long double>(at) - e, 4e-15L);
    EXPECT_GT(above - at, 2e-15);
}

TEST(ExpUpperBound, BoundsTheExactExponentialTightly) {
    std::mt19937_64 rng(7);
    // Drawing log(u) uniformly spreads u over all magnitudes from about 4e-18 to 709.7.
    std::uniform_real_distribution<double> log_u(-40.0, std::log(709.7));
    for (int n = 0; n < 5000; ++n) {
        const double u = std::exp(log_u(rng));
        const auto bound = exp_upper_bound(u);
        ASSERT_TRUE(bound) << u;
        const long double exact = std::exp(static_cast<long double>(u));
        ASSERT_GE(static_cast<long double>(*bound), exact) << u;
        // Near 709 it takes 14 halvings to get under 1/16, and each squaring back doubles the
        // relative excess, so the gap allowed here is wider than at u = 1.
        ASSERT_LT(static_cast<long double>(*bound) / exact - 1.0L, 1e-9L) << u;
    }
}

}  // namespace
}  // namespace orrin::dsp
