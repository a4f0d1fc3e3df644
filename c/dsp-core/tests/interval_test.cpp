/*
 * Pins down interval arithmetic that rounds outward, in two complementary ways. A table of
 * hand-chosen operands fixes the exact bits of each result, including signed zeros, infinities,
 * NaN ends and reversed ends, and a random test then checks that results enclose a long double
 * reference. Both rest on the one-value steps checked first, because the expected ends in the
 * table are often written as step_down or step_up of the exact number. The remaining tests cover
 * construction, midpoint and radius, magnitude, clamping and the abort on an invalid constant.
 */
#include "orrin/dsp/enclosure/interval.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace orrin::dsp {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kIntervalNaN = std::numeric_limits<double>::quiet_NaN();
// Bit pattern 1 is the smallest positive subnormal, which is exactly one step above zero.
const double kTinyValue = std::bit_cast<double>(std::uint64_t{1});  // 2^-1074

using I = RoundedInterval;

// Comparing the bits separates 0.0 from -0.0, which == treats as equal, and lets a NaN match
// itself.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

::testing::AssertionResult same_bits(I got, I want) {
    if (bits(got.lower) == bits(want.lower) && bits(got.upper) == bits(want.upper)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got [" << got.lower << ", " << got.upper << "] want [" << want.lower
                                         << ", " << want.upper << "]";
}

TEST(RoundedInterval, StepsWalkOneRepresentableValue) {
    // Sign bit plus lowest bit is the negative number closest to zero. Both zeros must step to it,
    // so the sign of a zero never costs or saves a step.
    EXPECT_EQ(bits(step_down(0.0)), 0x8000000000000001u);
    EXPECT_EQ(bits(step_down(-0.0)), 0x8000000000000001u);
    EXPECT_EQ(bits(step_up(0.0)), 0x0000000000000001u);
    EXPECT_EQ(bits(step_up(-0.0)), 0x0000000000000001u);
    // An infinity stays put when stepped outward, but a step back inward lands on the largest
    // finite double.
    EXPECT_EQ(step_down(-kInfinity), -kInfinity);
    EXPECT_EQ(step_up(kInfinity), kInfinity);
    EXPECT_EQ(step_down(kInfinity), kMax);
    EXPECT_EQ(step_up(-kInfinity), -kMax);
    // Subnormals are evenly spaced, so the neighbour of the smallest one is exactly twice as
    // large.
    EXPECT_EQ(step_up(kTinyValue), 2 * kTinyValue);
    EXPECT_EQ(step_down(-kTinyValue), -2 * kTinyValue);
    EXPECT_EQ(step_up(1.0), std::nextafter(1.0, 2.0));
    EXPECT_EQ(step_down(1.0), std::nextafter(1.0, 0.0));
    EXPECT_EQ(step_up(-1.0), std::nextafter(-1.0, 0.0));
    EXPECT_EQ(step_down(-1.0), std::nextafter(-1.0, -2.0));
}

TEST(RoundedInterval, EdgeValuesHoldBitExactly) {
    const I one{1, 1};
    const I zero{0, 0};
    struct Case {
        const char* name;
        I got;
        I want;
    };
    // Operations step outward even when the rounded result is exact. 1 + 1 gives 2, whose
    // neighbours are 1.9999999999999998 below and 2.0000000000000004 above; the gap doubles at a
    // power of two. The exact-zero forms skip the step when an operand is zero. For mixed signs,
    // {-2, 3} times {-5, 4} has the corner products 10, -8, -15 and 12, so the ends are -15 and 12
    // before stepping. Sums with a NaN or reversed end, and quotients whose divisor touches zero,
    // fall back to the whole line.
    const Case cases[] = {
        {"1 + 1 steps even when exact", interval_add(one, one), {1.9999999999999998, 2.0000000000000004}},
        {"1 - 1", interval_sub(one, one), {-kTinyValue, kTinyValue}},
        {"0 + 0 exact-zero", interval_add_exact_zero(zero, zero), zero},
        {"0 + 0 plain", interval_add(zero, zero), {-kTinyValue, kTinyValue}},
        {"exact-zero add keeps other", interval_add_exact_zero(zero, {-kInfinity, 3}), {-kInfinity, 3}},
        {"+inf + 1", interval_add({kInfinity, kInfinity}, one), {kMax, kInfinity}},
        {"-inf + 1", interval_add({-kInfinity, -kInfinity}, one), {-kInfinity, -kMax}},
        {"-inf + +inf lower", interval_add({-kInfinity, 1}, {kInfinity, 2}), I::whole()},
        {"reversed sum", interval_add({3, 1}, zero), I::whole()},
        {"NaN end in sum", interval_add({kIntervalNaN, 1}, one), I::whole()},
        {"0 x whole", interval_mul(zero, I::whole()), I::whole()},
        {"0 x whole exact-zero", interval_mul_exact_zero(zero, I::whole()), zero},
        {"whole scaled by 0", interval_scale(I::whole(), 0.0), zero},
        {"0 scaled by inf", interval_scale(zero, kInfinity), zero},
        {"scale by NaN", interval_scale(one, kIntervalNaN), I::whole()},
        {"scale by -2", interval_scale({1, 3}, -2.0), {step_down(-6.0), step_up(-2.0)}},
        {"mul mixed signs", interval_mul({-2, 3}, {-5, 4}), {step_down(-15.0), step_up(12.0)}},
        {"mul reversed input is ordered", interval_mul({3, -2}, {4, -5}), {step_down(-15.0), step_up(12.0)}},
        {"mul NaN end", interval_mul({kIntervalNaN, 1}, one), I::whole()},
        {"div by [-1, 1]", interval_div(one, {-1, 1}), I::whole()},
        {"div by [0, 2]", interval_div(one, {0, 2}), I::whole()},
        {"div by [-2, 0]", interval_div(one, {-2, 0}), I::whole()},
        {"div by [0, 0]", interval_div(one, zero), I::whole()},
        {"div by NaN end", interval_div(one, {kIntervalNaN, 2}), I::whole()},
        {"inf / inf", interval_div({kInfinity, kInfinity}, {kInfinity, kInfinity}), I::whole()},
        {"1 / 2", interval_div(one, {2, 2}), {step_down(0.5), step_up(0.5)}},
        {"neg exact", interval_neg({1, 2}), {-2, -1}},
        {"neg reversed", interval_neg({2, 1}), {step_down(-2.0), step_up(-1.0)}},
        {"neg infinite end", interval_neg({-kInfinity, 3}), {step_down(-3.0), kInfinity}},
        {"neg NaN end", interval_neg({kIntervalNaN, 3}), I::whole()},
        {"subnormal steps by one", interval_add({kTinyValue, kTinyValue}, zero), {0.0, 2 * kTinyValue}},
        {"point NaN", I::point(kIntervalNaN), I::whole()},
    };
    // The results were computed while the table was built, so the loop just compares bits, and a
    // failed row is named without stopping the rest.
    for (const Case& c : cases) {
        EXPECT_TRUE(same_bits(c.got, c.want)) << c.name;
    }
}

TEST(RoundedInterval, NamedValuesAndTests) {
    // create accepts finite, ordered ends and refuses anything else, while the plain braces used
    // elsewhere build an interval unchecked.
    EXPECT_EQ(I::create(1, 2), (I{1, 2}));
    EXPECT_FALSE(I::create(2, 1));
    EXPECT_FALSE(I::create(-kInfinity, 1));
    EXPECT_FALSE(I::create(0, kIntervalNaN));
    // -0.0 and 0.0 compare equal, so this pair is ordered and counts as exactly zero; one
    // subnormal at either end would already break that.
    EXPECT_TRUE(I::create(-0.0, 0.0)->is_exactly_zero());
    EXPECT_FALSE((I{0, kTinyValue}).is_exactly_zero());
    EXPECT_FALSE(I::whole().is_finite_and_ordered());

    // The midpoint of {1, 3} is 2 and the distance to each end is 1; the radius is then stepped up
    // once to 1.0000000000000002 so that mid plus or minus radius still covers both ends.
    const auto mr = interval_mid_rad({1, 3});
    EXPECT_EQ(mr.mid, 2.0);
    EXPECT_EQ(mr.radius, 1.0000000000000002);
    const auto huge = interval_mid_rad({-kMax, kMax});
    EXPECT_EQ(huge.mid, 0.0);
    EXPECT_EQ(huge.radius, kInfinity);  // kMax + 0 stepped up overflows the radius
    // An interval with infinite ends has no usable finite radius, so the radius reports infinity.
    EXPECT_EQ(interval_mid_rad(I::whole()).radius, kInfinity);
    EXPECT_EQ(interval_mid_rad({kInfinity, kInfinity}).radius, kInfinity);

    // The magnitude is the larger absolute value of the two ends. Changing a sign is exact, so no
    // outward step appears here.
    EXPECT_EQ((I{2, 5}).magnitude(), 5.0);
    EXPECT_EQ((I{-7, -1}).magnitude(), 7.0);
    EXPECT_EQ((I{-7, 3}).magnitude(), 7.0);
    EXPECT_EQ((I{-2, 3}).magnitude(), 3.0);

    EXPECT_EQ(interval_clamp(I::whole(), -1, 1), (I{-1, 1}));
    // Each end is clamped by itself: the upper end lies one step above 1 and is pulled back, while
    // -0.5 is already inside and stays.
    EXPECT_EQ(interval_clamp({-0.5, 1.0000000000000002}, -1, 1), (I{-0.5, 1}));
}

TEST(RoundedIntervalDeathTest, RequireStopsOnInvalidConstant) {
    EXPECT_EQ(I::require(1, 2, "ok"), (I{1, 2}));
    // The name passed in becomes part of the abort message, which is how a bad constant can be
    // found.
    EXPECT_DEATH(I::require(2, 1, "test constant"), "invalid interval test constant");
}

// Random finite operands, with the exact result of the end points approximated
// in long double (64-bit significand); the outward step leaves at least half a
// double ulp of margin, far more than the long double error.
TEST(RoundedInterval, RandomResultsEncloseHighPrecisionReference) {
    // The fixed seed repeats the same generator output on each run, so a failing draw can be
    // reproduced.
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    // Draws have a magnitude of at most 2^60, so products stay within 2^120, far from overflow in
    // double.
    std::uniform_int_distribution<int> expo(-60, 60);
    const auto draw = [&] { return std::ldexp(mant(rng), expo(rng)); };

    using Op = std::function<I(I, I)>;
    using Ref = std::function<long double(long double, long double)>;
    // Pairs an interval operation with its scalar reference. The exact-zero variants share the
    // reference of the plain forms because they must enclose the same true value.
    struct Binary {
        const char* name;
        Op op;
        Ref ref;
    };
    const Binary ops[] = {
        {"add", interval_add, [](long double x, long double y) { return x + y; }},
        {"sub", interval_sub, [](long double x, long double y) { return x - y; }},
        {"mul", interval_mul, [](long double x, long double y) { return x * y; }},
        {"div", interval_div, [](long double x, long double y) { return x / y; }},
        {"add0", interval_add_exact_zero, [](long double x, long double y) { return x + y; }},
        {"mul0", interval_mul_exact_zero, [](long double x, long double y) { return x * y; }},
    };
    for (int n = 0; n < 20000; ++n) {
        double a0 = draw(), a1 = draw(), b0 = draw(), b1 = draw();
        // The ends must be ordered, since reversed operands would yield the whole line and make
        // the enclosure check pass trivially.
        if (a0 > a1) std::swap(a0, a1);
        if (b0 > b1) std::swap(b0, b1);
        const I a{a0, a1};
        const I b{b0, b1};
        for (const Binary& op : ops) {
            const I r = op.op(a, b);
            // A comparison with NaN is false, so this also catches a NaN end.
            ASSERT_TRUE(r.lower <= r.upper) << op.name;
            // "div" is the one name that begins with d. A divisor interval containing zero has no
            // bounded quotient, so the result must be the whole line, and the reference is skipped
            // because it could divide by zero.
            if (op.name[0] == 'd' && b0 <= 0 && b1 >= 0) {
                ASSERT_EQ(r, I::whole());
                continue;
            }
            // With zero kept out of the divisor, the extremes of all four operations occur at end
            // points; the midpoint of a adds an interior sample.
            for (double x : {a0, a1, std::ldexp(a0 + a1, -1)}) {
                for (double y : {b0, b1}) {
                    const long double exact = op.ref(x, y);
                    ASSERT_LE(static_cast<long double>(r.lower), exact) << op.name << " " << x << " " << y;
                    ASSERT_GE(static_cast<long double>(r.upper), exact) << op.name << " " << x << " " << y;
                }
            }
        }
        const double s = draw();
        const I sc = interval_scale(a, s);
        for (double x : {a0, a1}) {
            // Widening x before multiplying keeps the product in long double; x * s in double
            // would already be rounded.
            const long double exact = static_cast<long double>(x) * s;
            ASSERT_LE(static_cast<long double>(sc.lower), exact);
            ASSERT_GE(static_cast<long double>(sc.upper), exact);
        }
        const auto mr = interval_mid_rad(a);
        // Casting mid first makes the sum and difference long double, so rounding in the check
        // itself does not hide a radius that is too small.
        ASSERT_LE(static_cast<long double>(mr.mid) - mr.radius, static_cast<long double>(a0));
        ASSERT_GE(static_cast<long double>(mr.mid) + mr.radius, static_cast<long double>(a1));
    }
}

}  // namespace
}  // namespace orrin::dsp
