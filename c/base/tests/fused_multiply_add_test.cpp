/*
 * Holds fused_multiply_add and product_rounding_error to std::fma, first over every triple from a
 * list of edge values, then over random operands in six shapes. Both tests go through one
 * comparison, which returns false at the first difference. The generator has a fixed seed, so a
 * failing run can be repeated with the same operands.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "orrin/base/fused_multiply_add.hpp"

namespace orrin::math {
namespace {

// std::fma rounds a·b + c once on every processor (with the instruction or
// glibc's exact fallback): the reference, compared bit for bit, for the sum and
// for the product's rounding error.
bool same_as_std(double a, double b, double c) {
    const double got = fused_multiply_add(a, b, c);
    const double want = std::fma(a, b, c);
    // A NaN only has to be met by a NaN, since its sign and payload bits may differ. The product's
    // error is then not compared.
    if (std::isnan(want)) return std::isnan(got);
    // Comparing bits tells -0.0 from 0.0, which == takes as equal.
    if (std::bit_cast<std::uint64_t>(got) != std::bit_cast<std::uint64_t>(want)) return false;
    const double error = product_rounding_error(a, b);
    // Fusing the rounded product back in with its sign turned leaves what the rounding dropped.
    // For a = b = 1 + 2^-52 the product rounds to 1 + 2^-51, and the error is 2^-104.
    const double exact_error = std::fma(a, b, -(a * b));
    if (std::isnan(exact_error)) return std::isnan(error);
    return std::bit_cast<std::uint64_t>(error) == std::bit_cast<std::uint64_t>(exact_error);
}

TEST(FusedMultiplyAdd, SpecialOperandsAndRangeEdgesAsStdFma) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double max = std::numeric_limits<double>::max();
    const double values[] = {0.0,         -0.0,      1.0,          -1.0,     0x1p-1074, -0x1p-1060,
                             0x1.8p-1023, 0x1p-1022, 0x1p-970,     0x1p-918, 0x1p990,   0x1p1000,
                             max,         -max,      inf,          -inf,     nan,       0x1.fffffffffffffp-1,
                             3.0,         0x1p-54,   1.0 + 0x1p-52};
    for (double a : values) {
        for (double b : values) {
            for (double c : values) EXPECT_TRUE(same_as_std(a, b, c)) << a << " " << b << " " << c;
        }
    }
    // Ties and near-ties of the one rounding, which two roundings get wrong.
    EXPECT_TRUE(same_as_std(1.0 + 0x1p-52, 1.0 + 0x1p-52, -1.0));
    EXPECT_TRUE(same_as_std(0x1p-54 + 0x1p-106, 1.0, 1.0));
    EXPECT_TRUE(same_as_std(0x1p-54, 1.0 - 0x1p-53, 1.0));
    // Below 1 doubles lie 2^-53 apart, so 1 - 2^-54 alone would be a tie; the further 2^-106 tips
    // the result down to 1 - 2^-53.
    EXPECT_TRUE(same_as_std(-0x1p-54, 1.0 + 0x1p-52, 1.0));
}

// Random operands in the shapes that test a fused rounding: the product about
// half a unit of c (ties), c cancelling the product, sparse mantissas (exact
// midpoints), wide exponents across the fast range's edges.
TEST(FusedMultiplyAdd, RandomOperandsOfEveryShapeAsStdFma) {
    std::mt19937_64 rng(0x0f3a);
    // Both exponent bounds are inclusive. They must stay within -1022 to 1023, as in the calls
    // below, for the biased field to give a normal number.
    const auto random_double = [&](int lo, int hi) {
        const std::uint64_t mantissa = rng() & ((std::uint64_t{1} << 52) - 1);
        const int e = lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
        const std::uint64_t sign = (rng() & 1) << 63;
        return std::bit_cast<double>(sign | (static_cast<std::uint64_t>(e + 1023) << 52) | mantissa);
    };
    const auto sparse = [&](int e) {
        double v = std::ldexp(1.0, e);
        for (int j = 0; j < 3; ++j) v += std::ldexp(1.0, e - 1 - static_cast<int>(rng() % 60));
        return (rng() & 1) ? -v : v;
    };
    int differing = 0;
    for (int i = 0; i < 600'000; ++i) {
        double a = 0;
        double b = 0;
        double c = 0;
        switch (i % 6) {
            case 0:
                a = random_double(-30, 30);
                b = random_double(-30, 30);
                c = random_double(-70, 70);
                break;
            case 1: {
                a = random_double(-5, 5);
                b = random_double(-5, 5);
                // Adjacent bit patterns are adjacent doubles, so adding -2 to 2 puts c within two
                // steps of the negated product, where nearly everything cancels.
                const auto p = std::bit_cast<std::int64_t>(-(a * b));
                c = std::bit_cast<double>(p + static_cast<std::int64_t>(rng() % 5) - 2);
                break;
            }
            case 2: {
                c = random_double(-3, 3);
                // Puts the product near half a unit in c's last place: for c of exponent 0, e is
                // -52, -53 or -54.
                const int e = std::ilogb(c) - 52 - static_cast<int>(rng() % 3);
                a = random_double(e / 2 - 1, e / 2 + 1);
                // Whatever exponent a drew, b makes up the rest, so that the two add up to e.
                b = std::ldexp(1.0 + static_cast<double>(rng() % 1024) * 0x1p-52, e - std::ilogb(a));
                break;
            }
            case 3:
                a = sparse(static_cast<int>(rng() % 20) - 10);
                b = sparse(static_cast<int>(rng() % 20) - 10);
                c = sparse(static_cast<int>(rng() % 120) - 60);
                break;
            case 4:
                a = random_double(-1000, 1000);
                b = random_double(-1000, 1000);
                c = random_double(-1022, 1023);
                break;
            // Products here have exponents from -1200 to -799, so many fall below the smallest
            // subnormal, 2^-1074, while c sits near the bottom of the normal range.
            default:
                a = random_double(-600, -400);
                b = random_double(-600, -400);
                c = random_double(-1022, -900);
                break;
        }
        // Every mismatch is counted, but only the first five are printed.
        if (!same_as_std(a, b, c) && ++differing <= 5) ADD_FAILURE() << std::hexfloat << a << " " << b << " " << c;
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace orrin::math
