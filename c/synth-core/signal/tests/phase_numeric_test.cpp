// Small numeric services of the phase and source kernels.
#include "orrin/synth/phase_reconstruction/cubic/transforms.hpp"
#include "orrin/synth/phase_reconstruction/prefilter/weights.hpp"
#include "orrin/synth/phase_reconstruction/source/work.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial/midpoint/endpoints.hpp"
#include "orrin/synth/sample/prepared/read/levels/request.hpp"
#include "orrin/synth/sync/shape/phase.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;
constexpr double kPhaseNumericNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CubicTransforms, ShiftScaleIsTheSameCubicInTheNewVariable) {
    const Cubic c{0.3, -1.25, 2.5, 0.75};
    // A shift of 0 with a scale of 1 must return the coefficients bit for bit, so this comparison
    // is exact while the ones below allow roundoff.
    EXPECT_EQ(shift_scale_cubic(c, 0.0, 1.0), c);
    const auto p = [](const Cubic& q, double t) { return ((q[3] * t + q[2]) * t + q[1]) * t + q[0]; };
    const Cubic d = shift_scale_cubic(c, 0.4, -0.5);
    for (const double u : {-1.0, 0.0, 0.3, 2.0}) EXPECT_NEAR(p(d, u), p(c, 0.4 - 0.5 * u), 1e-14) << u;
    // The weights are distinct, so a swapped index changes a result: x = (2.5 * 4 + 0.3 * 3) * 2 =
    // 21.8, and y = ((5.25 - 7.5) * 5 + 21.8) * 2 = 21.1. The second weight enters twice because y
    // is built on the finished x.
    const auto [y, x] = weighted_cubic_pair(c, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0});
    EXPECT_EQ(x, (2.5 * 4.0 + 0.3 * 3.0) * 2.0);
    EXPECT_EQ(y, ((0.75 * 7.0 + -1.25 * 6.0) * 5.0 + x) * 2.0);
}

TEST(PrefilterWeights, QuotientsOverSevenFactorial) {
    const RoundedInterval one = prefilter_weight_interval(5040.0);
    EXPECT_LE(one.lower, 1.0);
    EXPECT_GE(one.upper, 1.0);
    // Next to 1.0 one step up is epsilon and one step down is half of it, so a quotient widened by
    // one step each way still fits.
    EXPECT_LE(one.upper - one.lower, 2.0 * std::numeric_limits<double>::epsilon());
    EXPECT_EQ(prefilter_weight_interval(0.0), RoundedInterval::zero());
    const double numerators[] = {0.0, 1.0, 120.0};
    std::span<const double> rest(numerators);
    // Each call drops the numerator it used from the front of the span, so the two calls take 0.0
    // and 1.0 and leave 120.0.
    EXPECT_EQ(next_prefilter_weight_interval(rest), RoundedInterval::zero());
    const RoundedInterval w = next_prefilter_weight_interval(rest);
    // One ulp of 1/5040 is about 2.7e-20, so 1e-30 vanishes in the sum. Both ends must therefore
    // lie strictly outside the rounded quotient.
    EXPECT_LT(w.lower, 1.0 / 5040.0 + 1e-30);
    EXPECT_GT(w.upper, 1.0 / 5040.0 - 1e-30);
    EXPECT_EQ(rest.size(), 1u);
}

TEST(RoundoffEnclosure, BoundsThreeRoundingsAndRefusesUnorderedInput) {
    for (const RoundedInterval x :
         {RoundedInterval{0.0, 0.0}, RoundedInterval{-3.0, 5.0}, RoundedInterval{1e-300, 2e-300}}) {
        const RoundedInterval e = roundoff_enclosure(x);
        ASSERT_TRUE(e.is_finite_and_ordered());
        // Each of the three steps can err by an ulp of a value up to about 2X,
        // with the sign of X's ends.
        EXPECT_GE(e.upper, 6.0 * 0x1p-53 * x.upper);
        if (x.lower < 0.0) {
            EXPECT_LE(e.lower, 6.0 * 0x1p-53 * x.lower);
        }
        // The absolute term carries the zero interval, whose relative allowance is 0 and could not
        // pass a strict comparison.
        EXPECT_LT(e.upper - e.lower, 1e-14 * x.magnitude() + 1e-300);
    }
    EXPECT_EQ(roundoff_enclosure({1.0, -1.0}), RoundedInterval::whole());
    EXPECT_EQ(roundoff_enclosure({kPhaseNumericNaN, 1.0}), RoundedInterval::whole());
}

TEST(CheckedIntervalPair, PassesOrderedFiniteEnds) {
    EXPECT_EQ(checked_interval_pair(-1.0, 2.0), (std::pair{-1.0, 2.0}));
    EXPECT_DEATH(checked_interval_pair(2.0, 1.0), "fixed midpoint basis has finite ordered endpoints");
    EXPECT_DEATH(checked_interval_pair(0.0, kPhaseNumericNaN), "fixed midpoint basis has finite ordered endpoints");
}

TEST(SampleLevelWeight, CrossfadeBetweenStepLimits) {
    const double limits[] = {2.0, 4.0, 8.0};
    const std::array<std::uint32_t, 8> levels{0, 0, 1, 1, 2, 3, 1, 0};
    const std::array<double, 8> steps{2.0, 1.5, 3.0, 5.0, 4.0, 9.0, kPhaseNumericNaN, 0.5};
    // These values fit a ramp from 0 at half a level's limit to 1 at the limit: step 3 on level 1
    // gives (3 - 2) / (4 - 2) = 0.5. Level 3, which has no limit, and the NaN step both weigh 0.
    const double expected[] = {1.0, 0.5, 0.5, 1.0, 0.0, 0.0, 0.0, 0.0};
    for (std::size_t lane = 0; lane < 8; ++lane) {
        EXPECT_EQ(sample_level_weight(limits, levels, steps, lane), expected[lane]) << lane;
    }
    const std::array<std::uint32_t, 4> four{2, 0, 0, 0};
    EXPECT_EQ(sample_level_weight(limits, four, {8.0, 0, 0, 0}, 0), 1.0);
}

TEST(SyncShape, ShapesOfTheOffsetPhase) {
    SyncPhaseRecord r;
    r.second_offset = 0.25;
    // Shapes 0..3 packed lowest byte first; b = 0.25.
    const auto at_quarter = sync_shapes(r, 0x03020100u, 0.5);
    EXPECT_NEAR(at_quarter[0], 1.0, 1e-15);
    EXPECT_EQ(at_quarter[1], -0.5);
    EXPECT_EQ(at_quarter[2], 1.0);
    EXPECT_EQ(at_quarter[3], 0.0);
    // The first offset applies only with the flag set and a stored exact zero.
    r.flag = true;
    r.first_offset = 0.75;
    // With b = 0.75 shape 2 is in its second half. Adding both offsets would wrap to b = 0 and
    // give 1.0, so the first offset replaces the second.
    EXPECT_EQ(sync_shape(r, 2, 0.5), -1.0);
    r.stored = 1e-300;
    EXPECT_EQ(sync_shape(r, 2, 0.5), 1.0);
    r.phase = kPhaseNumericNaN;
    // The result is 2 * 0 - 1, not the -0.5 of b = 0.25, so the offset is dropped along with the
    // phase.
    EXPECT_EQ(sync_shape(r, 1, 0.5), -1.0) << "a non-finite phase counts as 0";
    r.phase = -1.25;
    EXPECT_EQ(sync_shape(r, 1, 0.5), -1.0) << "-1.25 + 0.25 reduces to b = 0";
    EXPECT_EQ(sync_shape(r, 9, 0.5), 0.0);
}

TEST(PhaseSourceWork, StartsZeroedAndKeepsItsOwner) {
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    auto block = build_phase_resources(budget);
    ASSERT_TRUE(block);
    const PhaseSourceWork work = PhaseSourceWork::create(2, block->share());
    EXPECT_EQ(work.mode(), 2);
    EXPECT_TRUE(work.owner().same_block(*block));
    EXPECT_EQ(block->use_count(), 2u);
    EXPECT_EQ(work.area().decimator.final_ring.ring[511], 0.0);
    EXPECT_EQ(work.area().window[59], 0.0);
}

}  // namespace
}  // namespace orrin::synth
