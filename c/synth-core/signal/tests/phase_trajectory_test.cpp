/*
 * Checks how a 20-knot trajectory becomes polynomial channels with bounded error. Two builders
 * supply the inputs: steady gives straight phase with fixed controls, modulated_trajectory gives
 * curved controls from a seed. A typical test passes one to prepare_trajectory, which can refuse,
 * then passes the result to prepare_channels and inspects coefficients, degrees and error
 * intervals. Reference values are computed in binary128 so that their own rounding stays far below
 * what is tested. Knots carry five components in the order phase, phase offset, amplitude,
 * position, frequency, while the four channels are ordered phase, amplitude, frequency, position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "phase_quad.hpp"

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;
using quad::Quad;

// Knot 9 is the anchor with phase 0.25, and the others lie on a line through it. With increment
// 0.01, knot 0 gets 0.25 - 0.09 = 0.16. The linear flag and increment describe the same line as
// the knots, so a test that changes one must decide whether the other should still agree.
PhaseTrajectory steady(double increment) {
    PhaseTrajectory t;
    t.linear = 1;
    t.increment = increment;
    for (std::size_t k = 0; k < kTrajectoryKnots; ++k) {
        t.knots[k] = {0.25 + increment * (static_cast<double>(k) - 9.0), 0.5, 0.8, 0.3, 440.0};
    }
    return t;
}

// Smooth, modulated_trajectory controls sampled at the knots.
PhaseTrajectory modulated_trajectory(std::uint64_t seed) {
    // The draws happen in declaration order (frequency, depth, rate), so a seed reproduces the
    // same trajectory; reordering them changes the data of each seeded test.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double f = 200.0 + 800.0 * u(rng), depth = u(rng), rate = 0.05 * u(rng);
    PhaseTrajectory t;
    double phase = 0.0;
    for (std::size_t k = 0; k < kTrajectoryKnots; ++k) {
        // The rate is below 0.05, so the sine argument stays under 0.95 rad at knot 19 and the
        // controls bend gently without completing a cycle.
        const double s = std::sin(rate * static_cast<double>(k));
        // Phase is a running sum in turns. At 480 Hz without modulation each knot adds 480 / 48000
        // = 0.01.
        phase += (f / 48000.0) * (1.0 + 0.1 * depth * s);
        t.knots[k] = {phase, 0.3 * s, 0.5 + 0.25 * s, 0.5 + 0.4 * s, f * (1.0 + 0.1 * s)};
    }
    return t;
}

// Rebuilds each Lagrange basis polynomial from its roots and compares it with the stored row. Knot
// j sits at x = j - 9.5, so each factor 2x + 1 - 2 v_j is twice (x - x_j). Nineteen such factors
// leave a surplus 2^19 to divide out, and that division is exact because it is by a power of two.
TEST(MidpointBasis, StoredEntriesAreTheExactCoefficientsRoundedToNearest) {
    // Integer coefficients of prod_{j != i} (2x + 1 - 2 v_j) stay below 2^113,
    // so binary128 holds them exactly; one division rounds.
    for (std::size_t i = 0; i < 20; ++i) {
        Quad num[20] = {1};
        std::size_t len = 1;
        Quad den = 1;
        for (std::size_t j = 0; j < 20; ++j) {
            if (j == i) continue;
            const Quad b = 1 - 2 * (static_cast<Quad>(j) - 9);
            // Multiplies the polynomial by (2x + b) in place. Running from the top down matters:
            // num[k] must still hold its old value when it is added to num[k + 1].
            for (std::size_t k = len; k-- > 0;) {
                num[k + 1] += 2 * num[k];
                num[k] *= b;
            }
            ++len;
            den *= static_cast<Quad>(i) - static_cast<Quad>(j);
        }
        const std::array<Enclosure, 20> row = midpoint_basis_row(i);
        for (std::size_t k = 0; k < 20; ++k) {
            const Quad q = num[k] / den / static_cast<Quad>(std::ldexp(1.0, 19));
            ASSERT_EQ(row[k].lower, row[k].upper);
            EXPECT_EQ(row[k].lower, static_cast<double>(q)) << i << " " << k;
        }
    }
    // The denominator is 2^35, so this coefficient is exact in binary64 and can be compared
    // without tolerance.
    EXPECT_EQ(midpoint_basis_row(0)[0].lower, -12155.0 / 34359738368.0);
    // Rows mirror about the block centre and sum to the constant 1.
    for (std::size_t k = 0; k < 20; ++k) {
        const double sign = k % 2 == 0 ? 1.0 : -1.0;
        EXPECT_EQ(midpoint_basis_row(9)[k].lower, sign * midpoint_basis_row(10)[k].lower) << k;
        EXPECT_EQ(midpoint_basis_row(0)[k].lower, sign * midpoint_basis_row(19)[k].lower) << k;
        Quad sum = 0;
        for (std::size_t i = 0; i < 20; ++i) sum += midpoint_basis_row(i)[k].lower;
        EXPECT_NEAR(static_cast<double>(sum), k == 0 ? 1.0 : 0.0, 1e-9) << k;
    }
    EXPECT_DEATH(midpoint_basis_row(20), "midpoint basis row");
    const double bad[20] = {0, 1};
    // Entry 1 pairs endpoint 2 with endpoint 1, which is the wrong way round and must abort.
    const double lower[20] = {0, 2};
    EXPECT_DEATH(ordered_interval_row(lower, bad), "fixed midpoint basis has finite ordered endpoints");
}

TEST(PrepareTrajectory, LinearPhaseWithConstantControlsIsADegreeOnePolynomial) {
    const PhaseTrajectory t = steady(0.01);
    const auto p = prepare_trajectory(t);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->constant, (std::array<std::uint8_t, 5>{0, 1, 1, 1, 1}));
    // The constant components carry no evaluation error: no knot table was used.
    EXPECT_EQ(p->amplitude_error(), 0.0);
    EXPECT_EQ(p->frequency_error(), 0.0);
    EXPECT_GT(p->phase_error, 0.0);
    EXPECT_LT(p->phase_error, 1e-15);
    const auto ch = prepare_channels(*p);
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->channels[0].degree, 1u);
    EXPECT_EQ(ch->channels[1].degree, 0u);
    EXPECT_EQ(ch->channels[2].degree, 0u);
    // Phase at x: 0.25 + 0.5 / (2 pi) + 0.01 (x + 1/2).
    const RoundedInterval c0 = ch->channels[0].cells[0];
    // Knot 9 has phase 0.25 at x = -1/2, so half an increment, 0.005, is added by x = 0. The
    // offset 0.5 rad is 0.0795775 turns, which gives about 0.3345775.
    const Quad expected = Quad(0.25) + Quad(0.5) / Quad(6.283185307179586) + Quad(0.005);
    EXPECT_LE(static_cast<Quad>(c0.lower), expected);
    EXPECT_GE(static_cast<Quad>(c0.upper), expected);
    // The increment arrives as a zero-width interval: it is copied from the input, not fitted
    // through the knots.
    EXPECT_EQ(ch->channels[0].cells[1], (RoundedInterval{0.01, 0.01}));
    // The slope slots hold k c_k up to the degree.
    EXPECT_EQ(ch->channels[0].slope_cell(1), dsp::interval_mul({0.01, 0.01}, {1, 1}));
    EXPECT_EQ(ch->channels[0].slope_cell(2), RoundedInterval::zero());
    EXPECT_EQ(ch->channels[2].cells[0], (RoundedInterval{440.0, 440.0}));
    for (const RoundedInterval& e : ch->errors) EXPECT_TRUE(e.is_finite_and_ordered());
}

TEST(PrepareTrajectory, RefusesNonFiniteInput) {
    const double nan = std::nan("");
    PhaseTrajectory one_nan = steady(0.01);
    one_nan.knots[4].amplitude = nan;  // a component that would be constant otherwise
    EXPECT_FALSE(prepare_trajectory(one_nan));
    EXPECT_FALSE(component_is_constant(one_nan, 2));
    PhaseTrajectory inf_knot = modulated_trajectory(1);
    inf_knot.knots[19].frequency = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(prepare_trajectory(inf_knot));
    PhaseTrajectory bad_increment = steady(0.01);
    // The knots stay finite here, so the increment has to be checked separately from them.
    bad_increment.increment = nan;
    EXPECT_FALSE(prepare_trajectory(bad_increment));
    // Huge knot values overflow the error bounds.
    PhaseTrajectory huge = modulated_trajectory(2);
    // Each value is finite, the binary64 limit being about 1.797e308, so checking the inputs for
    // finiteness would not be enough to refuse this.
    huge.knots[9].position = 1.7e308;
    huge.knots[10].position = 1.7e308;
    EXPECT_FALSE(prepare_trajectory(huge));
}

TEST(PrepareTrajectory, ChannelsFollowTheKnotsOfModulatedTrajectories) {
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        const PhaseTrajectory t = modulated_trajectory(seed);
        const auto p = prepare_trajectory(t);
        ASSERT_TRUE(p) << seed;
        const auto ch = prepare_channels(*p);
        ASSERT_TRUE(ch) << seed;
        // Knots 9 and 10 sit at x = -1/2 and +1/2; the interpolant passes through them.
        for (const std::size_t knot : {std::size_t{9}, std::size_t{10}}) {
            const Quad x = static_cast<Quad>(static_cast<double>(knot) - 9.5);
            const TrajectoryKnot& k = t.knots[knot];
            const double expected[4] = {k.phase + k.phase_offset / 6.283185307179586, k.amplitude, k.frequency,
                                        k.position};
            for (std::size_t c = 0; c < 4; ++c) {
                Quad v = 0;
                // Horner evaluation from the highest power down, using the lower endpoints. At |x|
                // = 1/2 the high powers shrink, so coefficient rounding hardly shows.
                for (std::size_t i = 20; i-- > 0;) v = v * x + static_cast<Quad>(ch->channels[c].cells[i].lower);
                EXPECT_NEAR(static_cast<double>(v), expected[c], 1e-9 * (1.0 + std::fabs(expected[c])))
                    << seed << " " << c;
            }
        }
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_TRUE(ch->errors[c].is_finite_and_ordered()) << seed << " " << c;
            EXPECT_EQ(ch->channels[c].degree, 19u) << seed << " " << c;
            for (std::size_t k = 1; k <= 19; ++k) {
                EXPECT_EQ(ch->channels[c].slope_cell(k),
                          enclosure_product(ch->channels[c].cells[k], {double(k), double(k)}));
            }
        }
    }
}

TEST(PrepareTrajectory, DegreeAndConstantComponents) {
    ChannelCoefficients c{};
    EXPECT_EQ(polynomial_degree(c), 0u);
    // Negative zero counts as zero, whereas the NaN below counts as a present coefficient. The
    // 1e-300 case shows that no tolerance is applied: the degree is the highest index not equal to
    // zero.
    c[7] = {-0.0, 0.0};
    EXPECT_EQ(polynomial_degree(c), 0u);
    c[7] = {std::nan(""), 0.0};
    EXPECT_EQ(polynomial_degree(c), 7u);
    c[19] = {1e-300, 1e-300};
    EXPECT_EQ(polynomial_degree(c), 19u);

    // A component constant but for one knot is a full-degree polynomial.
    PhaseTrajectory t = steady(0.0);
    t.knots[3].position = 0.31;
    EXPECT_TRUE(component_is_constant(t, 0));
    EXPECT_FALSE(component_is_constant(t, 3));
    const auto p = prepare_trajectory(t);
    ASSERT_TRUE(p);
    const auto ch = prepare_channels(*p);
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->channels[3].degree, 19u);
    EXPECT_EQ(ch->channels[0].degree, 0u);
    EXPECT_GT(p->position_error(), 0.0);
    EXPECT_DEATH(component_is_constant(t, 5), "trajectory component index");
}

TEST(PrepareTrajectory, AllocatesNothing) {
    const PhaseTrajectory t = modulated_trajectory(4);
    // The trajectory is built before the guard, so the guarded stretch covers the two preparation
    // calls.
    orrin::testing::AllocationGuard guard;
    const auto p = prepare_trajectory(t);
    ASSERT_TRUE(p);
    EXPECT_TRUE(prepare_channels(*p));
}

}  // namespace
}  // namespace orrin::synth
