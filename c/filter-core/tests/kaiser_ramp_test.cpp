/*
 * Checks two groups of numeric helpers against closed-form values: Kaiser-windowed FIR taps with
 * the Bessel function under them, and a one-pole parameter ramp. The ramp tests treat repeated
 * parameter_ramp_step calls as the reference and require parameter_ramp_advance to reach the same
 * value from a copy of the same ramp in one call. Exact comparison is used where a result must not
 * round at all, and a tolerance where two routes may round differently.
 */
#include "orrin/filter/oversample/kaiser.hpp"
#include "orrin/filter/ramp/parameter_ramp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace orrin::filter {
namespace {

TEST(Kaiser, BesselMatchesKnownValues) {
    // At zero the power series is its leading 1 alone, so no rounding is allowed.
    EXPECT_EQ(bessel_i0(0.0), 1.0);
    EXPECT_NEAR(bessel_i0(7.0), 168.5939, 1e-4);
    EXPECT_NEAR(bessel_i0(8.0), 427.5641, 1e-4);
}

TEST(Kaiser, LowpassIsSymmetricWithUnitDcGain) {
    const auto taps = kaiser_fir_beta7();
    // 79 taps mirror about index 39, which pairs with itself.
    for (std::size_t i = 0; i < taps.size(); ++i) EXPECT_EQ(taps[i], taps[78 - i]) << i;
    EXPECT_EQ(taps[39], 0.435f);
    // The 0.0 start makes accumulate add in double; a float start would round the sum at each tap.
    const double sum = std::accumulate(taps.begin(), taps.end(), 0.0);
    EXPECT_NEAR(sum, 1.00005, 5e-5);
    // The counted design repeats the same formula; past tap 78 the window is 1/I0(7).
    const auto longer = kaiser_lowpass_taps(81);
    // Equal leading taps mean the centre stays at 39 for a longer count instead of moving to 40.
    for (std::size_t i = 0; i < taps.size(); ++i) EXPECT_EQ(longer[i], taps[i]);
    // Tap 80 is 41 from the centre with a half-width of 39, so 1 - (41/39)^2 is about -0.105; an
    // unclamped square root would give NaN.
    EXPECT_TRUE(std::isfinite(longer[80]));
}

TEST(Kaiser, HalfbandHas24SymmetricTaps) {
    const auto taps = kaiser_fir_beta8();
    ASSERT_EQ(taps.size(), 24u);
    // With an even count the centre falls between taps 11 and 12, so no tap pairs with itself.
    for (std::size_t j = 0; j < taps.size(); ++j) EXPECT_EQ(taps[j], taps[23 - j]) << j;
    const double sum = std::accumulate(taps.begin(), taps.end(), 0.0);
    EXPECT_NEAR(sum, 0.50001, 5e-5);
    EXPECT_GT(taps[11], 0.3f);  // nearest the centre
}

TEST(ParameterRamp, CoefficientLaw) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value, ms, rate, want_value, want_coefficient;
    };
    // At 48000 Hz, 5 ms is n = 240 samples and the coefficient 1 - exp(-1/240), about 0.00416. A
    // time or rate that gives no usable n yields 1, a jump in one step; a NaN value becomes 0.
    const Case cases[] = {
        {0.25, 5.0, 48000.0, 0.25, -std::expm1(-1.0 / (48000.0 * 5.0 * 0.001))},
        {nan, 5.0, 48000.0, 0.0, -std::expm1(-1.0 / (48000.0 * 5.0 * 0.001))},
        {1.0, 0.0, 48000.0, 1.0, 1.0},
        {1.0, -3.0, 48000.0, 1.0, 1.0},
        {1.0, nan, 48000.0, 1.0, 1.0},
        {1.0, 5.0, inf, 1.0, 1.0},
        {1.0, 1e300, 1e300, 1.0, 1.0},               // n overflows
        {1.0, 1.0, 0.0, 1.0, -std::expm1(-1000.0)},  // rate counts as 1
    };
    for (const Case& c : cases) {
        const ParameterRamp ramp = parameter_ramp_coefficient(c.value, c.ms, c.rate);
        EXPECT_EQ(ramp.value, c.want_value);
        // A new ramp starts at rest, with value and target equal.
        EXPECT_EQ(ramp.target, c.want_value);
        EXPECT_EQ(ramp.coefficient, c.want_coefficient) << c.ms << " " << c.rate;
    }
}

// The closed form lands where n single steps land, and the step's jump and
// infinite-distance forms hold.
TEST(ParameterRamp, AdvanceMatchesSteps) {
    ParameterRamp stepped{0.0, 1.0, 0.01};
    ParameterRamp jumped = stepped;
    for (int i = 0; i < 300; ++i) parameter_ramp_step(stepped);
    parameter_ramp_advance(jumped, 300);
    EXPECT_NEAR(jumped.value, stepped.value, 1e-12);
    // Each step leaves 0.99 of the distance, so 300 steps leave about 0.049 of it.
    EXPECT_NEAR(jumped.value, 1.0 - std::pow(0.99, 300), 1e-12);

    ParameterRamp idle{0.5, 1.0, 0.01};
    parameter_ramp_advance(idle, 0);
    EXPECT_EQ(idle.value, 0.5);

    ParameterRamp jump{0.0, 0.75, 1.0};
    EXPECT_EQ(parameter_ramp_step(jump), 0.75);
    jump = {0.0, 0.75, 1.0};
    // A count of zero must leave the value alone even when the coefficient is 1.
    parameter_ramp_advance(jump, 0);
    EXPECT_EQ(jump.value, 0.0);
    parameter_ramp_advance(jump, 3);
    EXPECT_EQ(jump.value, 0.75);

    const double inf = std::numeric_limits<double>::infinity();
    // Adding half of the infinite distance to -inf would be -inf + inf, a NaN; the step must keep
    // -inf.
    ParameterRamp wide{-inf, 2.0, 0.5};
    EXPECT_EQ(parameter_ramp_step(wide), -inf);
}

// The closed form lands where n single steps land, for random coefficients and counts.
TEST(ParameterRamp, AdvanceMatchesSingleSteps) {
    std::mt19937_64 rng(132);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        // The fourth power crowds coefficients towards zero, 0.1 becoming 0.0001; every tenth
        // round takes the jump case.
        const double coefficient = round % 10 == 0 ? 1.0 : std::pow(unit(rng), 4.0);
        ParameterRamp stepped{unit(rng) * 8.0 - 4.0, unit(rng) * 8.0 - 4.0, coefficient};
        ParameterRamp jumped = stepped;
        const std::uint64_t n = rng() % 2000;
        for (std::uint64_t k = 0; k < n; ++k) parameter_ramp_step(stepped);
        parameter_ramp_advance(jumped, n);
        // The allowance grows with n because single steps gather rounding error.
        EXPECT_NEAR(jumped.value, stepped.value, 1e-9 * (1.0 + static_cast<double>(n))) << round;
    }
}

// A few samples of a slow ramp keep the precision of single steps, and an
// advance long enough for the decay to vanish lands exactly on the target.
TEST(ParameterRamp, AdvanceKeepsSmallMovesExact) {
    struct Case {
        ParameterRamp ramp;
        std::uint64_t n;
    };
    // Forming 1 - 1e-9 first would keep only about seven digits of the coefficient, far too few
    // for this comparison within 4 ULPs.
    for (const Case& c : {Case{{0.0, 1.0, 1e-6}, 1}, Case{{0.25, -3.0, 1e-9}, 2}, Case{{1e-3, 2.0, 2e-7}, 3}}) {
        ParameterRamp stepped = c.ramp;
        ParameterRamp jumped = c.ramp;
        for (std::uint64_t k = 0; k < c.n; ++k) parameter_ramp_step(stepped);
        parameter_ramp_advance(jumped, c.n);
        EXPECT_DOUBLE_EQ(jumped.value, stepped.value) << c.ramp.coefficient;
    }
    // 0.5^5000 underflows to zero, leaving no distance to the target.
    ParameterRamp landed{0.1, 0.7, 0.5};
    parameter_ramp_advance(landed, 5000);
    EXPECT_EQ(landed.value, 0.7);
}

}  // namespace
}  // namespace orrin::filter
