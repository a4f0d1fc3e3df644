/*
 * Tests stereo samples that are stored with a chain of shorter levels for reading at high rates.
 * SampleData holds the channels, SampleLevelPlan works out the level sizes and their storage cost,
 * and PreparedSample builds the levels and reads them. A read takes a position and a rate in
 * source frames, picks the two levels whose ratios surround the rate, and blends them. Level 0
 * means the source in read calls, so read level k corresponds to levels()[k - 1]. Comparisons are
 * largely bit-exact, because single and batch reads must agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "orrin/synth/sample/prepared/levels.hpp"
#include "orrin/synth/sample/prepared/read/levels/level.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace {

using namespace orrin::synth;
using orrin::dsp::SincFrame;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fills SampleData directly instead of going through from_channels, so the checks on rate, frame
// count and equal lengths made there do not run. Callers have to pass matching channels
// themselves.
SampleDataHandle data_of(std::vector<float> left, std::vector<float> right, std::uint32_t rate = 48000) {
    return SampleDataHandle(std::nullopt, SampleData{std::move(left), std::move(right), rate, std::nullopt});
}

std::vector<float> noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = d(g);
    return v;
}

// The channels use different seeds, so swapping left and right changes the result. Fixed seeds
// also make repeated calls with the same arguments build identical samples.
PreparedSampleHandle prepared(std::size_t frames, SampleEdge edge = SampleEdge::Clamp,
                              SampleReduction reduction = SampleReduction::OrderedF64) {
    return PreparedSample::create(data_of(noise(frames, 1), noise(frames, 2)), edge, reduction).value();
}

// Compares bit patterns, not values: +0 and -0 count as different, and identical NaNs count as
// equal, which a float comparison would reverse.
void expect_same(SincFrame a, SincFrame b) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.left), std::bit_cast<std::uint32_t>(b.left));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.right), std::bit_cast<std::uint32_t>(b.right));
}

TEST(SampleData, RefusesRateFramesAndLengthsInThatOrder) {
    struct Case {
        std::vector<float> left, right;
        std::uint32_t rate;
        std::string text;
    };
    // Each case also breaks the rules that are checked later. The first has zero rate, no left
    // frames and unequal lengths, yet reports the rate, which pins the order of the checks.
    const Case cases[] = {
        {{}, {1.0f}, 0, "sample data has zero sample rate"},
        {{}, {1.0f}, 44100, "sample data has zero frames"},
        {{1.0f, 2.0f}, {1.0f}, 44100, "stereo sample channel lengths differ: left=2, right=1"},
    };
    for (const Case& c : cases) {
        auto r = SampleData::from_channels(c.left, c.right, c.rate);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.text);
    }
}

TEST(PreparedSample, RefusesLongSamplesThenOutOfRangeAmplitudes) {
    const std::string too_long = "sample exceeds 2097152 source frames";
    const std::string amplitude = "sample amplitudes must be finite and within +/-4";
    std::vector<float> big(PreparedSample::kMaxFrames + 1, 0.0f);
    big[0] = NAN;  // the frame limit is checked first
    auto r = PreparedSample::create(data_of(big, big), SampleEdge::Clamp, SampleReduction::OrderedF64);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), too_long);

    struct Case {
        float left, right;
        bool ok;
    };
    // The limit of 4 is inclusive. The tested values sit in the last left frame and the first
    // right frame, so a check that looked at one channel or one end would miss some of them.
    for (const Case& c : {Case{4.0f, -4.0f, true}, Case{4.0001f, 0.0f, false}, Case{0.0f, -4.0001f, false},
                          Case{NAN, 0.0f, false}, Case{0.0f, INFINITY, false}}) {
        auto p = PreparedSample::create(data_of({0.0f, c.left}, {c.right, 0.0f}), SampleEdge::Clamp,
                                        SampleReduction::OrderedF64);
        EXPECT_EQ(p.has_value(), c.ok) << c.left << " " << c.right;
        if (!p) {
            EXPECT_EQ(p.error().message(), amplitude);
        }
    }
}

TEST(SampleLevelPlan, HalvesDownToOneFrame) {
    // Each level has half the frames of the one before, rounded up: 5 gives 3, 2, 1. That is 6
    // stereo frames at 8 bytes (two floats) plus 40 bytes for each of 3 levels, 168 in total.
    const SampleLevelPlan five = SampleLevelPlan::create(5).value();
    ASSERT_EQ(five.level_count, 3);
    EXPECT_EQ(five.lengths[0], 3u);
    EXPECT_EQ(five.lengths[1], 2u);
    EXPECT_EQ(five.lengths[2], 1u);
    EXPECT_EQ(five.bytes, 8u * 6 + 40 * 3);
    EXPECT_EQ(five.allocations, 7u);

    // A single frame cannot be halved further, so there are no levels and nothing to reserve.
    const SampleLevelPlan one = SampleLevelPlan::create(1).value();
    EXPECT_EQ(one.level_count, 0);
    EXPECT_EQ(one.bytes, 0u);
    EXPECT_EQ(one.allocations, 0u);

    // The limit is 2^21 frames, so 21 exact halvings reach one frame.
    EXPECT_EQ(SampleLevelPlan::create(PreparedSample::kMaxFrames).value().level_count, 21);
    EXPECT_EQ(SampleLevelPlan::create(0).error(), orrin::dsp::StorageLayoutError::InvalidShape);
    EXPECT_EQ(SampleLevelPlan::create(PreparedSample::kMaxFrames + 1).error(),
              orrin::dsp::StorageLayoutError::InvalidShape);
}

TEST(PreparedSample, BuildsLevelsWithTheirRatios) {
    const PreparedSampleHandle p = prepared(5);
    ASSERT_EQ(p->level_count(), 3u);
    // A ratio is source frames divided by level frames. Because lengths round up, it need not be a
    // power of two: 5 / 3 for the first level, not 2.
    const double ratios[] = {5.0 / 3.0, 2.5, 5.0};
    const std::size_t frames[] = {3, 2, 1};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(p->levels()[k].ratio, ratios[k]);
        EXPECT_EQ(p->levels()[k].frames(), frames[k]);
        EXPECT_EQ(p->levels()[k].right.size(), frames[k]);
    }
    const PreparedSampleHandle one =
        PreparedSample::create(data_of({0.5f}, {-0.25f}), SampleEdge::Clamp, SampleReduction::OrderedF64).value();
    EXPECT_EQ(one->level_count(), 0u);
    for (const double rate : {0.0, 1.0, 3.0, 1e9}) {
        const SincFrame f = one->read(0.0, rate);
        expect_same(f, one->read_level_sample(0, 0.0, rate));
    }
}

TEST(PreparedSample, BlendsTheTwoLevelsAroundTheRate) {
    const PreparedSampleHandle p = prepared(64);
    const double position = 20.3;
    // At rate 1 and below only the source is read.
    expect_same(p->read(position, 1.0), p->read_level_sample(0, position, 1.0));
    expect_same(p->read(position, -0.5), p->read_level_sample(0, position, 0.5));
    expect_same(p->read(position, kNaN), p->read_level_sample(0, position, 0.0));

    // The weight grows linearly between neighbouring ratios. 64 frames halve to 32, so ratio(1) is
    // 2 and rate 1.5 gives t = 0.5.
    const double t = (1.5 - 1.0) / (p->ratio(1) - 1.0);
    const SincFrame g = p->read_level_sample(0, position, 1.5);
    const SincFrame u = p->read_level_sample(1, position, 1.5);
    const SincFrame b = p->read(position, 1.5);
    // The sum is formed in double and rounded once to float. Blending in float could differ in the
    // last bit and fail this exact comparison.
    EXPECT_EQ(b.left, static_cast<float>(double(u.left) * t + double(g.left) * (1.0 - t)));
    EXPECT_EQ(b.right, static_cast<float>(double(u.right) * t + double(g.right) * (1.0 - t)));
    // Exactly on a level's ratio that level is read alone; beyond the last, the last.
    expect_same(p->read(position, 2.0), p->read_level_sample(1, position, 2.0));
    expect_same(p->read(position, 1e12), p->read_level_sample(p->level_count(), position, 1e12));
}

TEST(PreparedSample, LevelReadScalesWrapsOrClampsThePosition) {
    const PreparedSampleHandle periodic = prepared(8, SampleEdge::Periodic);
    const PreparedSampleHandle clamp = prepared(8, SampleEdge::Clamp);
    // With 8 frames, position -1 wraps to 7 on a periodic sample but sticks to 0 on a clamped one.
    // NaN is treated as the start.
    expect_same(periodic->read(-1.0, 1.0), periodic->read(7.0, 1.0));
    expect_same(clamp->read(-1.0, 1.0), clamp->read(0.0, 1.0));
    expect_same(clamp->read(100.0, 1.0), clamp->read(7.0, 1.0));
    expect_same(clamp->read(kNaN, 1.0), clamp->read(0.0, 1.0));

    // Level 1 has 4 frames and ratio 2, so the position becomes -1 and wraps to 3, while the rate
    // 8 / 2 = 4 is cut to 2.
    const LevelRead r = periodic->read_level(1, -2.0, 8.0);
    EXPECT_EQ(r.frames, 4u);
    EXPECT_EQ(r.position, 3.0);  // -2 / 2 wrapped into [0, 4)
    EXPECT_EQ(r.rate, 2.0);      // kernel rate held at 2
    // Level 2 has 2 frames and ratio 4: position 100 / 4 = 25 clamps to the last frame, 1, and the
    // rate is 3 / 4 = 0.75, below the limit.
    const LevelRead c = clamp->read_level(2, 100.0, 3.0);
    EXPECT_EQ(c.position, 1.0);
    EXPECT_EQ(c.rate, 0.75);
}

// The range of positions runs past both ends of the 1000 frames, so edge handling is covered as
// well as the interior.
TEST(PreparedSample, BatchReadsEqualSingleReadsBitForBit) {
    std::mt19937 g(7);
    std::uniform_real_distribution<double> pos(-50.0, 1100.0);
    std::uniform_real_distribution<double> rate(-40.0, 40.0);
    for (const SampleEdge edge : {SampleEdge::Clamp, SampleEdge::Periodic}) {
        for (const SampleReduction red : {SampleReduction::OrderedF64, SampleReduction::BalancedF64}) {
            const PreparedSampleHandle p = prepared(1000, edge, red);
            for (int round = 0; round < 60; ++round) {
                std::array<double, 8> positions, rates;
                for (std::size_t i = 0; i < 8; ++i) {
                    positions[i] = pos(g);
                    // In one round of four the rates stay within -1 to 1, so all eight lanes read
                    // the source alone. The other rounds mix lanes that need different levels.
                    rates[i] = round % 4 == 0 ? rate(g) / 40.0 : rate(g);
                }
                // Lane 3 belongs to both the four-wide and the eight-wide batch, while lane 5
                // below is seen by read8 alone.
                if (round == 1) rates[3] = kNaN;
                if (round == 2) positions[5] = kNaN;
                const auto eight = p->read8(positions, rates);
                const auto four = p->read4(std::span<const double, 4>(positions.data(), 4),
                                           std::span<const double, 4>(rates.data(), 4));
                for (std::size_t i = 0; i < 8; ++i) {
                    const SincFrame one = p->read(positions[i], rates[i]);
                    expect_same(eight[i], one);
                    if (i < 4) expect_same(four[i], one);
                }
            }
        }
    }
}

TEST(LevelRequest, SecondReadOnlyWhereTheWeightIsNotZero) {
    const PreparedSampleHandle p = prepared(5);
    LevelRequest<4> request;
    // The request holds a plain pointer, so the handle p has to outlive it.
    request.sample = &*p;
    // A lane with weight 0 or -0 must return its first read and leave the next level alone; lanes
    // 0 and 3 are already at the last level. NaN does not equal zero, so lane 1 does take the
    // second read.
    request.weights = {0.0, kNaN, 0.25, -0.0};
    request.levels = {3, 0, 1, 3};  // level 3 is the coarsest: level 4 does not exist
    request.steps = {1.0, 1.0, 3.0, 1.0};
    request.positions = {1.0, 2.0, 3.0, 4.0};
    // No level has 99 frames, so that count shows that lane_read handed back the first read
    // unchanged.
    for (std::size_t i = 0; i < 4; ++i) request.first_reads[i] = LevelRead{{}, {}, 99, 0.5 + double(i), 0.125};

    for (const std::size_t lane : {std::size_t{0}, std::size_t{3}}) {
        const LevelRead r = request.lane_read(lane);
        EXPECT_EQ(r.frames, 99u);
        EXPECT_EQ(r.position, 0.5 + double(lane));
    }
    const LevelRead nan_lane = request.lane_read(1);
    EXPECT_EQ(nan_lane.frames, 3u);
    EXPECT_EQ(nan_lane.position, p->read_level(1, 2.0, 1.0).position);
    // Lane 2 starts at level 1, so its second read comes from level 2, which has 2 frames.
    EXPECT_EQ(request.lane_read(2).frames, 2u);  // level 2 of 3, 2, 1 frames
}

TEST(PreparedSample, WithReservationBuildsThePlannedLevelsUnderTheBudget) {
    orrin::dsp::SynthesisBudget budget({1 << 20, 100});
    const std::vector<float> l = noise(37, 3), r = noise(37, 4);
    const SampleLevelPlan plan = SampleLevelPlan::create(37).value();
    {
        // The reservation moves into the sample and lives as long as it does. The inner scope ends
        // that life, which is why the retained bytes drop from plan.bytes to 0 afterwards.
        auto reservation = budget.reserve(plan.bytes, plan.allocations).value();
        auto p = PreparedSample::with_reservation(plan, data_of(l, r), SampleEdge::Periodic,
                                                  SampleReduction::OrderedF64, std::move(reservation));
        ASSERT_TRUE(p);
        EXPECT_TRUE((*p)->has_reservation());
        EXPECT_EQ(budget.retained().bytes, plan.bytes);
        // Built without a reservation as a reference: planning under a budget must not change the
        // level data or ratios.
        const PreparedSampleHandle plain =
            PreparedSample::create(data_of(l, r), SampleEdge::Periodic, SampleReduction::OrderedF64).value();
        ASSERT_EQ((*p)->level_count(), plain->level_count());
        for (std::size_t k = 0; k < plain->level_count(); ++k) {
            EXPECT_EQ((*p)->levels()[k].left, plain->levels()[k].left);
            EXPECT_EQ((*p)->levels()[k].ratio, plain->levels()[k].ratio);
        }
    }
    EXPECT_EQ(budget.retained().bytes, 0u);

    // One byte too many is refused as well: the reservation has to equal the plan, not just cover
    // it.
    auto wrong_size =
        PreparedSample::with_reservation(plan, data_of(l, r), SampleEdge::Clamp, SampleReduction::OrderedF64,
                                         budget.reserve(plan.bytes + 1, plan.allocations).value());
    EXPECT_EQ(wrong_size.error(), PreparedSampleRefusal::ReservationDiffers);
    // By the byte count used for five frames, plans for 36 and 37 frames need 544 and 560 bytes.
    // The reservation therefore mismatches too, and the frame difference is the one reported.
    auto wrong_frames = PreparedSample::with_reservation(SampleLevelPlan::create(36).value(), data_of(l, r),
                                                         SampleEdge::Clamp, SampleReduction::OrderedF64,
                                                         budget.reserve(plan.bytes, plan.allocations).value());
    EXPECT_EQ(wrong_frames.error(), PreparedSampleRefusal::FramesDiffer);
    // Both refused calls have given their reservations back, even though their results are still
    // in scope.
    EXPECT_EQ(budget.retained().bytes, 0u);
}

TEST(PreparedSample, ReadsAllocateNothing) {
    const PreparedSampleHandle p = prepared(300, SampleEdge::Periodic);
    const std::array<double, 8> positions{1.5, -3.0, 100.25, 299.0, 7.0, 50.5, 1e6, -1e6};
    const std::array<double, 8> rates{0.5, 1.5, 3.0, -7.0, 100.0, 1.0, 2.5, 0.0};
    // The sample and arrays are created before the guard. The inputs then mix wrapping positions,
    // negative, zero and large rates, so source, blended and last-level reads are covered.
    orrin::testing::AllocationGuard guard;
    float sum = 0.0f;
    for (int i = 0; i < 10; ++i) {
        sum += p->read(positions[i % 8], rates[i % 8]).left;
        sum += p->read8(positions, rates)[3].right;
        sum += p->read4(std::span<const double, 4>(positions.data(), 4), std::span<const double, 4>(rates.data(), 4))[1]
                   .left;
    }
    // Summing one channel value from each call uses the results, and a single NaN or infinity
    // would carry through to this check.
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
