// The moment prefilter, the dense alignment and the moment source's texts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "orrin/synth/phase_reconstruction/prefilter/filters/filter.hpp"
#include "orrin/synth/phase_reconstruction/source/moments/dense_alignment/history.hpp"
#include "orrin/synth/phase_reconstruction/source/moments/errors.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;
constexpr double kPhasePrefilterNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPhasePrefilterInf = std::numeric_limits<double>::infinity();

// Rows are the taps c and columns the lanes j. Each column adds up to 5040, for example 1 + 120 +
// 1191 + 2416 + 1191 + 120 + 1 + 0 in column 0, so a law divided by 5040 has unit gain per lane.
// The table also mirrors itself: entry [c][j] equals entry [7 - c][7 - j].
TEST(Prefilter, NumeratorsAreTheSplinePiecesOverSeventhFactorial) {
    const PrefilterNumerators expected{{{1, 0, 0, 0, 0, 0, 0, 0},
                                        {120, 64, 32, 16, 8, 4, 2, 1},
                                        {1191, 946, 716, 520, 368, 256, 176, 120},
                                        {2416, 2416, 2336, 2176, 1952, 1696, 1436, 1191},
                                        {1191, 1436, 1696, 1952, 2176, 2336, 2416, 2416},
                                        {120, 176, 256, 368, 520, 716, 946, 1191},
                                        {1, 2, 4, 8, 16, 32, 64, 120},
                                        {0, 0, 0, 0, 0, 0, 0, 1}}};
    EXPECT_EQ(build_prefilter_numerators(), expected);
    const PrefilterLaw law = PrefilterLaw::create();
    for (std::size_t c = 0; c < 8; ++c) {
        for (std::size_t j = 0; j < 8; ++j) {
            const double n = static_cast<double>(expected[c][j]);
            EXPECT_EQ(law.point[c][j], n / 5040.0);
            if (n == 0.0) {
                // A zero numerator has to stay an exact zero interval. If it were widened like the
                // others, a tap that plays no part in a lane would still add width to the
                // enclosures.
                EXPECT_EQ(law.bound[c][j], RoundedInterval::zero());
            } else {
                // A nonzero entry must have real width, while the rounded quotient may sit on
                // either end of it.
                EXPECT_LT(law.bound[c][j].lower, law.bound[c][j].upper);
                EXPECT_LE(law.bound[c][j].lower, n / 5040.0);
                EXPECT_GE(law.bound[c][j].upper, n / 5040.0);
            }
        }
    }
}

// The limits are set to exactly the size of one law and one allocation, so the first build has to
// fit with nothing to spare and a second must be refused while the first is alive.
TEST(Prefilter, LawIsOneBlockPaidByTheBudget) {
    const dsp::StorageSize size = PrefilterLawHandle::block_size();
    EXPECT_EQ(size.allocations, 1u);
    const dsp::SynthesisBudget budget(dsp::ResourceLimits{size.bytes, 1});
    {
        // The inner scope ends the handle's life before the last check, which expects its bytes
        // and its allocation to have gone back to the budget.
        auto law = build_prefilter_law(budget);
        ASSERT_TRUE(law);
        EXPECT_EQ(budget.retained(), size);
        EXPECT_EQ((*law)->point[3][0], 2416.0 / 5040.0);
        EXPECT_FALSE(build_prefilter_law(budget)) << "a second law exceeds the budget";
    }
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
}

// A dense block whose every row holds the same moments as values and points.
std::array<CellMoments, kBlockCells> constant_block(double moment) {
    std::array<CellMoments, kBlockCells> b{};
    for (CellMoments& row : b) {
        row.midpoints.fill(moment);
        row.enclosures.fill({moment, moment});
    }
    return b;
}

// With 0.125 in each of the eight lanes, the full set of taps gives 8 * 5040 / 5040 * 0.125 = 1.
// Interval t of the first block has reached only taps 0 to t, because the history before it is
// empty, so the value 1 first appears at t = 7.
TEST(Prefilter, ConstantOneReachesOneFromTheEighthInterval) {
    const PrefilterLaw law = PrefilterLaw::create();
    const auto block = constant_block(0.125);  // the moments of 1 over a whole interval
    PointHistory points;
    BoundHistory bounds;
    for (int sample = 0; sample < 2; ++sample) {
        // The guard sits in an optional so that it can be ended straight after the step; the
        // assertions below then run outside it.
        std::optional<orrin::testing::AllocationGuard> guard;
        guard.emplace();
        const auto out = prefilter_step(law, points, block, bounds);
        guard.reset();
        ASSERT_TRUE(out);
        // Exact outputs: the partial column sums of the taps reached so far.
        for (std::size_t t = 0; t < kBlockCells; ++t) {
            // From t = 7 on, and throughout the second block, the eight taps are filled and the
            // output is 1. The second block only gets this because the histories returned by the
            // first are handed back in.
            double exact = 1.0;
            if (sample == 0 && t < 7) {
                std::int64_t n = 0;
                // Sums the numerators of the taps reached so far. Row 0 adds 1 and row 1 adds 247,
                // so t = 1 expects 248 / 40320, where 40320 is 5040 * 8 and the 8 comes from the
                // moment 0.125.
                for (std::size_t c = 0; c <= t; ++c) {
                    for (std::size_t j = 0; j < 8; ++j) n += build_prefilter_numerators()[c][j];
                }
                exact = static_cast<double>(n) / 40320.0;
            }
            EXPECT_NEAR(out->values[t], exact, 4e-16) << sample << " " << t;
            EXPECT_LE(out->enclosures[t].lower, exact) << t;
            EXPECT_GE(out->enclosures[t].upper, exact) << t;
            EXPECT_LT(out->enclosures[t].upper - out->enclosures[t].lower, 1e-14) << t;
        }
        if (sample == 0) {
            // The first output comes from a single nonzero product, so it is held to bit-exact
            // equality instead of the tolerance used above.
            EXPECT_EQ(out->values[0], 1.0 / 40320.0);
        }
        // A whole block brings both positions back to where they started. The step returns new
        // histories, and the caller has to store them before the next block.
        EXPECT_EQ(out->points.position, points.position);
        EXPECT_EQ(out->bounds.position, bounds.position);
        points = out->points;
        bounds = out->bounds;
    }
    // The bound history holds the block's last eight rows in the point history's slots.
    for (std::size_t k = 0; k < 8; ++k) {
        // The distance back and the row add up to 32: k = 0 asks for 8 back and gets row 24, k = 7
        // asks for 1 back and gets row 31.
        EXPECT_EQ(bound_frame_read(bounds, block, 8 - k, 3, 0), block[24 + k].enclosures[3]);
    }
}

TEST(Prefilter, FailuresNameTheirKindAndInterval) {
    const PrefilterLaw law = PrefilterLaw::create();
    PointHistory points;
    // Both histories start at the same nonzero position, so the first three cases fail only
    // through the bad cell and the last only through the mismatch.
    points.position = 3;
    BoundHistory bounds;
    bounds.position = 3;
    struct Case {
        const char* what;
        std::size_t row;
        double value;
        RoundedInterval enclosure;
        // A value of 3 matches the point history. With 4 the two histories disagree and the
        // expected failure is a Bound failure at interval 0, although the cells are finite.
        std::uint64_t bound_position;
        PrefilterFailure failure;
    };
    const std::vector<Case> cases{
        {"NaN value", 5, kPhasePrefilterNaN, {0.1, 0.1}, 3, {PrefilterFailure::Kind::NonfiniteValue, 5}},
        {"infinite value", 7, kPhasePrefilterInf, {0.1, 0.1}, 3, {PrefilterFailure::Kind::NonfiniteValue, 7}},
        {"infinite enclosure end", 9, 0.1, {0.1, kPhasePrefilterInf}, 3, {PrefilterFailure::Kind::Bound, 9}},
        {"histories out of step", 9, 0.1, {0.1, 0.1}, 4, {PrefilterFailure::Kind::Bound, 0}},
    };
    for (const Case& k : cases) {
        auto block = constant_block(0.1);
        // Lane 2 has numerator 0 in tap row 0, the tap that meets the current interval, yet the
        // failure is expected at the spoiled row itself. A zero weight must therefore not hide a
        // nonfinite cell until a later tap reaches it.
        block[k.row].midpoints[2] = k.value;
        block[k.row].enclosures[2] = k.enclosure;
        BoundHistory b = bounds;
        b.position = k.bound_position;
        const auto out = prefilter_step(law, points, block, b);
        ASSERT_FALSE(out) << k.what;
        EXPECT_EQ(out.error(), k.failure) << k.what;
    }
}

// A block has 32 cells and the delay is 28, so the first block yields 28 zeros followed by its own
// first four cells, and the other 28 cells wait in the returned history.
TEST(DenseAlignment, DelaysByTwentyEightIntervalsAndChecksValuesFirst) {
    std::array<double, kBlockCells> values{};
    std::array<RoundedInterval, kBlockCells> enclosures{};
    for (std::size_t i = 0; i < kBlockCells; ++i) {
        // Counting from 1 keeps the real values apart from the zeros that fill the delay.
        values[i] = static_cast<double>(i + 1);
        enclosures[i] = {values[i] - 0.5, values[i] + 0.5};
    }
    std::optional<orrin::testing::AllocationGuard> guard;
    guard.emplace();
    const auto first = align_dense_block(AlignmentHistory{}, values, enclosures);
    guard.reset();
    ASSERT_TRUE(first);
    for (std::size_t i = 0; i < 28; ++i) {
        EXPECT_EQ(first->values[i], 0.0);
        EXPECT_EQ(first->enclosures[i], RoundedInterval::zero());
    }
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(first->values[28 + i], values[i]);
        EXPECT_EQ(first->enclosures[28 + i], enclosures[i]);
    }
    const auto second = align_dense_block(first->history, values, enclosures);
    ASSERT_TRUE(second);
    // The second block opens with what the first left over: output 0 is the old cell 4, output 27
    // the old cell 31.
    for (std::size_t i = 0; i < 28; ++i) EXPECT_EQ(second->values[i], values[4 + i]);

    struct Case {
        const char* what;
        // Indices below 32 name the cell to spoil; 32 is one past the block and leaves that array
        // untouched.
        std::size_t value_at, enclosure_at;  // 32: none
        AlignmentFailure failure;
    };
    using K = AlignmentFailure::Kind;
    // The whole value array is checked before the enclosures. In the second case the enclosure at
    // 2 comes earlier by index, but the value at 9 is the one reported.
    for (const Case& k : std::vector<Case>{
             {"value and enclosure at one index", 6, 6, {K::NonfiniteValue, {PhaseReturnStage::Input, 6}}},
             {"enclosure before a later value", 9, 2, {K::NonfiniteValue, {PhaseReturnStage::Input, 9}}},
             {"enclosure alone", 32, 2, {K::NonfiniteEnclosure, {PhaseReturnStage::Input, 2}}}}) {
        auto v = values;
        auto e = enclosures;
        if (k.value_at < 32) v[k.value_at] = kPhasePrefilterNaN;
        if (k.enclosure_at < 32) e[k.enclosure_at].upper = kPhasePrefilterInf;
        const auto out = align_dense_block(first->history, v, e);
        ASSERT_FALSE(out) << k.what;
        EXPECT_EQ(out.error(), k.failure) << k.what;
    }
}

TEST(MomentSourceError, Texts) {
    PhaseMixtureWork work;
    work.candidate_panels = 40;
    const PhaseMixtureIntegrationError integration{PhaseMixtureFailure::DepthLimit, 12, 0.25, 0.5, work};
    // The expected strings fix the exact wording, including how numbers print: 48000.0 loses its
    // decimals and 44100.5 keeps them. An integration error passes its own message through
    // unchanged, and the work record passed to the other errors does not show in their text.
    const std::vector<std::pair<MomentSourceError, std::string>> cases{
        {MomentSourceError::unsupported_arithmetic(),
         "moment source requires supported IEEE rounding and underflow controls"},
        {MomentSourceError::lookup_rate_mismatch(48000.0, 44100.5),
         "moment source requires lookup rate 48000 Hz, received 44100.5 Hz"},
        {MomentSourceError::integration_failed(integration), integration.message()},
        {MomentSourceError::prefilter(7, work), "nonfinite moment prefilter output at dense interval 7"},
        {MomentSourceError::phase_return({PhaseReturnStage::Halfband3, 2}, work),
         "nonfinite phase return at Halfband3, lane 2"},
        {MomentSourceError::bounds(MomentBoundFailure::prefilter(3), work),
         "nonfinite moment source bound at Prefilter { interval_index: 3 }"},
        {MomentSourceError::bounds(MomentBoundFailure::phase_return({PhaseReturnStage::Halfband2, 1}), work),
         "nonfinite moment source bound at Return(PhaseReturnFailure { stage: Halfband2, lane: 1 })"},
        {MomentSourceError::bounds(MomentBoundFailure::output(), work), "nonfinite moment source bound at Output"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

}  // namespace
}  // namespace orrin::synth
