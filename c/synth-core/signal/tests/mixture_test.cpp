/*
 * Checks the small value types behind wavetable and sample reads. A frame mixture turns a pair of
 * frames and a fraction into one or two weighted frames, whose weights are intervals that enclose
 * the exact value. The complement of a weighted offset gives the other side of such a blend. The
 * remaining cases cover the text of an integration failure and the mapping of start and end
 * fractions to a frame range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orrin/synth/phase_reconstruction/integration_error.hpp"
#include "orrin/synth/sample/region.hpp"
#include "orrin/synth/wavetable/mixture.hpp"

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;

TEST(FrameMixture, SingleAndBlendedFrames) {
    const RoundedInterval one{1.0, 1.0};
    // Two routes lead to a single frame of weight one: both frames being the same, or a fraction
    // of zero.
    for (const auto& m : {FrameMixture::between(3, 3, 0, 0.25), FrameMixture::between(3, 4, 0, 0.0)}) {
        EXPECT_EQ(m.first.frame, 3u);
        EXPECT_EQ(m.first.weighted.weight, one);
        EXPECT_FALSE(m.second);
    }
    // At fraction 1 the later frame moves into the first slot, so a reader can rely on that slot
    // being filled.
    const FrameMixture last = FrameMixture::between(3, 4, 1, 1.0);
    EXPECT_EQ(last.first.frame, 4u);
    EXPECT_EQ(last.first.weighted.kind, 1);
    const FrameMixture blend = FrameMixture::between(3, 4, 0, 0.25);
    EXPECT_EQ(blend.first.frame, 3u);
    // 1 - 0.25 is widened outward, so the interval strictly contains 0.75.
    EXPECT_LT(blend.first.weighted.weight.lower, 0.75);
    EXPECT_GT(blend.first.weighted.weight.upper, 0.75);
    // Testing the sign bit also accepts -0.0, which a comparison with zero would miss.
    EXPECT_TRUE(std::signbit(blend.first.weighted.offset.lower));
    ASSERT_TRUE(blend.second);
    EXPECT_EQ(blend.second->frame, 4u);
    EXPECT_EQ(blend.second->weighted.weight, (RoundedInterval{0.25, 0.25}));
    // An unknown fraction gives both frames an unbounded weight instead of a plausible wrong one.
    const FrameMixture nan = FrameMixture::between(3, 4, 0, std::nan(""));
    EXPECT_EQ(nan.first.weighted.weight, RoundedInterval::whole());
    EXPECT_EQ(nan.second->weighted.weight, RoundedInterval::whole());
}

TEST(WeightedOffset, ComplementNegatesTheOffsetAndRefusesBadOnes) {
    // The offset comes first, then the weight, then the kind. The complement negates the offset
    // and swaps its ends, and takes the weight from one: 1 - 0 stays exactly 1, while 1 - 0.25
    // below is widened.
    const WeightedOffset w{{0.25, 0.5}, {0.0, 0.0}, 1};
    const auto c = w.complement();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->offset, (RoundedInterval{-0.5, -0.25}));
    EXPECT_EQ(c->weight, (RoundedInterval{1.0, 1.0}));
    EXPECT_EQ(c->kind, 1);
    const auto d = WeightedOffset{{0.0, 0.0}, {0.25, 0.25}, 0}.complement();
    EXPECT_LT(d->weight.lower, 0.75);
    EXPECT_GT(d->weight.upper, 0.75);
    const double inf = std::numeric_limits<double>::infinity();
    // An infinite end or reversed ends yield no complement.
    EXPECT_FALSE((WeightedOffset{{0.0, inf}, {}, 0}.complement()));
    EXPECT_FALSE((WeightedOffset{{0.5, 0.25}, {}, 0}.complement()));
}

TEST(PhaseMixtureIntegrationError, MessageNamesTheFailureAndItsInterval) {
    const PhaseMixtureIntegrationError e{PhaseMixtureFailure::DepthLimit, 12, 0.25, 0.5, {40}};
    EXPECT_EQ(e.message(), "moving wavetable integration DepthLimit at interval 12, [0.25, 0.5] after 40 candidates");
    EXPECT_EQ(debug_name(PhaseMixtureFailure::AccuracyNotMet), "AccuracyNotMet");
}

TEST(SampleRegion, FractionsSelectFrames) {
    struct Case {
        std::uint64_t frames;
        float start, end;
        SampleRegion expected;
    };
    const float nan = std::nanf("");
    // Ranges are half-open and hold at least one frame: 0.5 to 0.5 of 1000 gives 500 to 501, and a
    // start of 1.0 is pulled back to frame 999. NaN falls back to the full range, values outside 0
    // to 1 are clamped, and an end before the start still leaves one frame.
    const Case cases[] = {
        {1000, 0.25f, 0.75f, {250, 750}}, {1000, 0.5f, 0.5f, {500, 501}}, {1000, 1.0f, 1.0f, {999, 1000}},
        {1000, nan, nan, {0, 1000}},      {1000, -3.0f, 7.0f, {0, 1000}}, {1, 0.9f, 0.1f, {0, 1}},
    };
    for (const Case& c : cases) {
        const auto r = SampleRegion::create(c.frames, c.start, c.end);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, c.expected) << c.frames << " " << c.start << " " << c.end;
    }
    // With no source frames that one-frame minimum cannot be met, so the result is an error and
    // not an empty region.
    const auto none = SampleRegion::create(0, 0.0f, 1.0f);
    ASSERT_FALSE(none);
    EXPECT_EQ(message(none.error()), "sample region requires source frames");
}

}  // namespace
}  // namespace orrin::synth
