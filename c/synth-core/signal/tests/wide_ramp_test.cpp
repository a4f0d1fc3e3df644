/*
 * Tests the state of a smoothing ramp that stores its value scaled up by 2^512 as a high and low
 * pair, and the step that scales the pair back. Scaling back is compared with a binary128
 * reference, mainly where results become subnormal. The curve tests run a one-line recurrence and
 * compare it with the exponential it should follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "orrin/synth/automation/curves.hpp"
#include "orrin/synth/smoothing/wide_ramp.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kFloatMax = std::numeric_limits<float>::max();

TEST(WideRamp, CoefficientAndValue) {
    struct Case {
        double value, ms, rate;
        WideRampState state;
    };
    // The time constant in samples: 48000 · 10 ms = 480, which gives a coefficient 1 - exp(-1/480)
    // of about 0.00208. A coefficient of 1 reaches the target in one step.
    const double tau = 48000.0 * 10.0 * 0.001;
    // Unusable times or rates turn into a jump with coefficient 1. A value that is NaN or beyond
    // the float range becomes 0 instead. The largest float still fits a double after scaling by
    // 2^512.
    const Case cases[] = {
        {0.5, 0.0, 48000.0, {0.5 * 0x1p512, 0.0, 0.5, 1.0}},  // time 0 jumps
        {0.5, 10.0, 48000.0, {0.5 * 0x1p512, 0.0, 0.5, -std::expm1(-1.0 / tau)}},
        {-2.0, 10.0, 0.25, {-2.0 * 0x1p512, 0.0, -2.0, -std::expm1(-1.0 / 0.01)}},  // rate at least 1
        {1.0, -5.0, 48000.0, {0x1p512, 0.0, 1.0, 1.0}},
        {1.0, kNaN, 48000.0, {0x1p512, 0.0, 1.0, 1.0}},
        {1.0, 10.0, kInf, {0x1p512, 0.0, 1.0, 1.0}},
        {1.0, 1e300, 1e300, {0x1p512, 0.0, 1.0, 1.0}},  // time constant overflows
        {1.0, 0x1p-50, 1.0, {0x1p512, 0.0, 1.0, 1.0}},  // 2^-60 s is too short
        {kFloatMax, 1.0, 1000.0, {kFloatMax * 0x1p512, 0.0, kFloatMax, -std::expm1(-1.0)}},
        {kFloatMax * 2.0, 0.0, 1.0, {0.0, 0.0, 0.0, 1.0}},
        {kNaN, 0.0, 1.0, {0.0, 0.0, 0.0, 1.0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ramp_state_new(c.value, c.ms, c.rate), c.state) << c.value << " " << c.ms << " " << c.rate;
    }
}

// The reference rounds once, from binary128, where the pair's sum is exact
// as long as low lies within 100 bits of high.
double reference(double high, double low) {
    const __float128 exact = static_cast<__float128>(high) + static_cast<__float128>(low);
    // Binary128 has a far wider exponent range, so scaling by 2^-512 loses nothing here and the
    // cast does the rounding to double, subnormals included.
    return static_cast<double>(exact * static_cast<__float128>(0x1p-512));
}

TEST(WideRamp, RescaleRoundsOnceIntoTheSubnormals) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        double high, low, value;
    };
    // One subnormal unit is 2^-1074, so 5 · 2^-563 scales to 2.5 units. Adding 2^-700 in double
    // first would vanish and leave a tie that rounds to 2, yet the exact sum lies above the tie
    // and must give 3.
    const Case cases[] = {
        {1.0, 0.0, 0x1p-512},
        {0.0, 0.0, 0.0},
        {3.0 * 0x1p-563, 0.0, 2.0 * tiny},        // 1.5 units: tie to even
        {5.0 * 0x1p-563, 0.0, 2.0 * tiny},        // 2.5 units: tie to even
        {5.0 * 0x1p-563, 0x1p-700, 3.0 * tiny},   // just past the tie
        {5.0 * 0x1p-563, -0x1p-700, 2.0 * tiny},  // just short of it
        {-5.0 * 0x1p-563, -0x1p-700, -3.0 * tiny},
        {0x1p-564, 0.0, 0.0},  // a quarter unit
        {0x1p-510, 0.0, 0x1p-1022},
        {0x1p-512, 0x1p-600, 0x1p-1024},  // low only moves the pair a hair
        {0x1p-100, 0x1p-200, 0x1p-612},   // normal results ignore rounding below
    };
    for (const Case& c : cases) {
        EXPECT_EQ(two_sum_rescaled(c.high, c.low), c.value) << c.high << " " << c.low;
    }
    // Needs its own check, because -0.0 and 0.0 compare equal.
    EXPECT_TRUE(std::signbit(two_sum_rescaled(-0.0, 0.0)));

    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    for (int i = 0; i < 20000; ++i) {
        // High lies between 2^-575 and 2^-495. Results turn subnormal below 2^-510, so the range
        // covers normal results, subnormal ones and those that round to zero.
        const int exponent = -575 + static_cast<int>(random() % 80);  // around the subnormal threshold
        const double high = std::ldexp(mantissa(random), exponent) * (random() % 2 ? 1.0 : -1.0);
        // Low starts 52 to 91 binary places below high, where it can decide a rounding without
        // changing high much.
        const double low =
            std::ldexp(mantissa(random), exponent - 52 - static_cast<int>(random() % 40)) * (random() % 2 ? 1.0 : -1.0);
        EXPECT_EQ(two_sum_rescaled(high, low), reference(high, low)) << high << " " << low;
        // The pair is normalised first: its parts swapped read the same.
        EXPECT_EQ(two_sum_rescaled(low, high), reference(high, low));
    }
}

TEST(WideRamp, AllocatesNothing) {
    double sink = 0.0;
    {
        testing::AllocationGuard guard;
        for (int i = 0; i < 100; ++i) {
            // Starts at time 0, so the guard covers the jump as well as real ramps.
            const WideRampState s = ramp_state_new(i * 0.25, i, 48000.0);
            sink += two_sum_rescaled(s.high, s.low + i) + s.coefficient;
            sink += exponential_curve_steps(static_cast<std::uint64_t>(i), 1.5f).offset;
        }
    }
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(ExponentialCurveSteps, StepsReachOne) {
    // With curvature 0 the exponential form would be 0/0, so the curve is a straight line: no
    // growth and an offset of 1/n, here 1/4 for four steps. A count of 0 is treated as 1.
    EXPECT_EQ(exponential_curve_steps(0, 0.0f), (CurveSteps{0.0, 1.0}));
    EXPECT_EQ(exponential_curve_steps(4, 0.0f), (CurveSteps{0.0, 0.25}));
    EXPECT_EQ(exponential_curve_steps(0, 2.0f), exponential_curve_steps(1, 2.0f));
    for (const float c : {-6.0f, -0.5f, 1e-6f, 3.0f}) {
        const std::uint64_t n = 64;
        const CurveSteps steps = exponential_curve_steps(n, c);
        EXPECT_EQ(steps.growth, std::expm1(static_cast<double>(c) / 64.0));
        double y = 0.0;
        for (std::uint64_t k = 1; k <= n; ++k) {
            // Starting from 0, the first step equals the offset, and each step multiplies y by
            // exp(c/64) before adding it. After k steps this gives expm1(c·k/64) / expm1(c), which
            // is 1 at k = 64.
            y = y + steps.growth * y + steps.offset;
            EXPECT_NEAR(y, std::expm1(c * static_cast<double>(k) / 64.0) / std::expm1(static_cast<double>(c)), 1e-12)
                << c << " " << k;
        }
    }
}

}  // namespace
}  // namespace orrin::synth
