/*
 * Checks the conversion between beats and seconds over a tempo map, then the clock that places
 * audio frames on such a map. Expected values come from closed formulas worked out by hand, from
 * round trips over random maps and from limits tried on both sides. Exact comparison is used where
 * the result must match to the bit, and a tolerance where logarithms round. Guards around the
 * query calls check that these do not allocate.
 */
#include "orrin/rhythm/clock/tempo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"

namespace orrin::rhythm {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// For points that are meant to be valid; the reason for a refusal goes into the failure message.
TempoMap make(std::vector<TempoPoint> points) {
    auto map = TempoMap::create(points);
    EXPECT_TRUE(map) << (map ? "" : message(map.error()));
    return std::move(*map);
}

TEST(TempoMap, SinglePointIsConstantWhateverItsCurve) {
    for (auto curve : {TempoCurve::Step, TempoCurve::Linear, TempoCurve::Exponential}) {
        const TempoMap map = make({{0.0, 120.0, curve}});
        // With no second point there is nothing to ramp towards, so the rate of change is zero for
        // all three curves.
        EXPECT_EQ(map.segments()[0].coefficient, 0.0);
        for (double beat : {-5.0, 0.0, 3.5, 1e6}) {
            EXPECT_EQ(*map.tempo_at(beat), 120.0);
            EXPECT_TRUE(*map.is_constant_at(beat));
        }
        // 120 beats a minute are two a second, and the same rate holds before beat zero.
        EXPECT_EQ(*map.seconds_to_beats(1.0), 2.0);
        EXPECT_EQ(*map.seconds_to_beats(-1.0), -2.0);
        EXPECT_EQ(*map.beats_to_seconds(-2.0), -1.0);
    }
}

TEST(TempoMap, LinearSegmentRampsAndTakesClosedFormTime) {
    const TempoMap map = make({{0.0, 120.0, TempoCurve::Linear}, {4.0, 240.0, TempoCurve::Step}});
    // The tempo rises by 240 - 120 = 120 bpm over four beats, or 30 bpm per beat, so beat 2 has
    // 120 + 2 × 30 = 180.
    EXPECT_EQ(map.segments()[0].coefficient, 30.0);
    EXPECT_EQ(*map.tempo_at(2.0), 180.0);
    // Before the first point the tempo is held. Running the ramp backwards would give 90 here.
    EXPECT_EQ(*map.tempo_at(-1.0), 120.0);
    EXPECT_EQ(*map.tempo_at(10.0), 240.0);
    EXPECT_FALSE(*map.is_constant_at(1.0));
    // A point belongs to the segment it starts, so beat 4 is already in the constant part.
    EXPECT_TRUE(*map.is_constant_at(4.0));
    EXPECT_TRUE(*map.is_constant_at(-0.5));
    const double ramp = map.segments()[1].start_seconds;
    // One beat lasts 60 / tempo seconds. Summed over a ramp from 120 with slope 30, four beats
    // take (60 / 30) × ln(1 + 4 × 30 / 120) = 2 ln 2, about 1.386 seconds. The comparison is
    // exact, so a reordered formula in the map may fail here while the next line still passes.
    EXPECT_EQ(ramp, (60.0 / 30.0) * std::log1p(4.0 * 30.0 / 120.0));
    EXPECT_NEAR(ramp, 2.0 * std::log(2.0), 1e-15);
    EXPECT_EQ(*map.beats_to_seconds(4.0), ramp);
    EXPECT_NEAR(*map.seconds_to_beats(ramp), 4.0, 1e-12);
    // After the ramp the tempo holds at 240 bpm: four beats a second.
    EXPECT_NEAR(*map.seconds_to_beats(ramp + 1.0), 8.0, 1e-12);
    // Beats before zero fall into the first segment; there is no separate one for them.
    EXPECT_EQ(*map.segment_at(3.999), 0u);
    EXPECT_EQ(*map.segment_at(4.0), 1u);
    EXPECT_EQ(*map.segment_at(-3.0), 0u);
}

TEST(TempoMap, ExponentialSegmentDoublesPerBeat) {
    const TempoMap map = make({{0.0, 120.0, TempoCurve::Exponential}, {1.0, 240.0, TempoCurve::Step}});
    // The coefficient is the natural logarithm of the tempo ratio per beat, here ln(240 / 120)
    // over one beat. Half a beat in, the tempo has grown by the square root of two.
    EXPECT_NEAR(map.segments()[0].coefficient, std::log(2.0), 1e-15);
    EXPECT_NEAR(*map.tempo_at(0.5), 120.0 * std::sqrt(2.0), 1e-12);
    // Time of a doubling tempo over one beat: (60 / 120) / ln 2 × (1 − 1/2).
    EXPECT_NEAR(*map.beats_to_seconds(1.0), 0.25 / std::log(2.0), 1e-15);
    EXPECT_NEAR(*map.seconds_to_beats(*map.beats_to_seconds(0.3)), 0.3, 1e-14);
}

TEST(TempoMap, RefusesMalformedPointLists) {
    // In order: no points, a start after beat zero, a repeated beat, a falling beat, tempos of
    // zero, below zero, infinite and NaN, beats of NaN and infinity, and one point too many.
    const std::vector<std::vector<TempoPoint>> cases = {
        {},
        {{0.5, 120.0, TempoCurve::Step}},
        {{0.0, 120.0, TempoCurve::Step}, {1.0, 100.0, TempoCurve::Step}, {1.0, 90.0, TempoCurve::Step}},
        {{0.0, 120.0, TempoCurve::Step}, {2.0, 100.0, TempoCurve::Step}, {1.0, 90.0, TempoCurve::Step}},
        {{0.0, 0.0, TempoCurve::Step}},
        {{0.0, -10.0, TempoCurve::Step}},
        {{0.0, kInf, TempoCurve::Step}},
        {{0.0, kNaN, TempoCurve::Step}},
        {{0.0, 120.0, TempoCurve::Step}, {kNaN, 120.0, TempoCurve::Step}},
        {{0.0, 120.0, TempoCurve::Step}, {kInf, 120.0, TempoCurve::Step}},
        std::vector<TempoPoint>(kMaxTempoPoints + 1),
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        auto map = TempoMap::create(cases[c]);
        // Stops at the first list that is accepted, since the lines below read an error that would
        // not be there.
        ASSERT_FALSE(map) << "case " << c;
        EXPECT_EQ(map.error(), RhythmError::InvalidTempoPoints);
        EXPECT_EQ(message(map.error()), "tempo points must start at beat zero, be ordered, bounded and representable");
    }
    // Minus zero counts as beat zero; the full 4096 points are accepted.
    EXPECT_TRUE(TempoMap::create(std::vector<TempoPoint>{{-0.0, 120.0, TempoCurve::Step}}));
    std::vector<TempoPoint> full(kMaxTempoPoints);
    // Tempos run from 60 to 66 and drop back to 60, so neighbouring points differ and each ramp
    // has a real slope.
    for (std::size_t j = 0; j < full.size(); ++j) full[j] = {static_cast<double>(j), 60.0 + j % 7, TempoCurve::Linear};
    EXPECT_TRUE(TempoMap::create(full));
}

TEST(TempoMap, NonFiniteQueriesAreUnrepresentable) {
    const TempoMap map = make({{0.0, 120.0, TempoCurve::Linear}, {4.0, 240.0, TempoCurve::Step}});
    for (double beat : {kInf, -kInf, kNaN}) {
        EXPECT_EQ(map.segment_at(beat).error(), RhythmError::UnrepresentablePosition);
        EXPECT_EQ(map.tempo_at(beat).error(), RhythmError::UnrepresentablePosition);
        EXPECT_EQ(map.is_constant_at(beat).error(), RhythmError::UnrepresentablePosition);
        EXPECT_EQ(map.beats_to_seconds(beat).error(), RhythmError::UnrepresentablePosition);
        EXPECT_EQ(map.seconds_to_beats(beat).error(), RhythmError::UnrepresentablePosition);
    }
    // A finite input whose result overflows is refused too.
    EXPECT_EQ(map.seconds_to_beats(1e308).error(), RhythmError::UnrepresentablePosition);
    EXPECT_EQ(message(RhythmError::UnrepresentablePosition), "musical position cannot be represented");
}

TEST(TempoMap, SecondsToBeatsRoundTripsOverRandomMaps) {
    // The fixed seed starts the generator the same way in each run, so a reported map and time can
    // be found again.
    std::mt19937_64 rng(0x5eed);
    std::uniform_real_distribution<double> bpm(20.0, 400.0);
    // The lower bound is above zero, so beats strictly increase as the map requires.
    std::uniform_real_distribution<double> span(1.0 / 64.0, 32.0);
    std::uniform_int_distribution<int> curve(0, 2);
    std::uniform_int_distribution<int> count(1, 40);
    for (int m = 0; m < 300; ++m) {
        std::vector<TempoPoint> points;
        double beat = 0.0;
        const int n = count(rng);
        for (int j = 0; j < n; ++j) {
            // The point is added before the beat moves on, which puts the first one at beat zero.
            points.push_back({beat, bpm(rng), static_cast<TempoCurve>(curve(rng))});
            beat += span(rng);
        }
        const TempoMap map = make(points);
        // Reaches past the last point, so the open final segment is tested too. The added second
        // keeps a useful range for a one-point map, whose last segment starts at 0.
        const double end = map.segments().back().start_seconds * 1.25 + 1.0;
        std::uniform_real_distribution<double> time(-2.0, end);
        for (int q = 0; q < 200; ++q) {
            const double t = time(rng);
            // Declared outside the guard so that the results can be checked after it ends; the
            // test's own checks and messages stay out of the guarded part.
            Result<double, RhythmError> beats = 0.0, back = 0.0;
            {
                // Queries run on the audio thread.
                orrin::testing::AllocationGuard guard;
                beats = map.seconds_to_beats(t);
                if (beats) {
                    back = map.beats_to_seconds(*beats);
                    (void)map.tempo_at(*beats);
                    (void)map.is_constant_at(*beats);
                    (void)map.segment_at(*beats);
                }
            }
            ASSERT_TRUE(beats);
            ASSERT_TRUE(back);
            // The tolerance is 1e-9 seconds for times up to one second and grows in proportion
            // beyond that, as rounding errors do.
            ASSERT_NEAR(*back, t, 1e-9 * std::max(1.0, std::abs(t))) << "map " << m << " time " << t;
        }
    }
}

std::shared_ptr<const TempoMap> shared(std::vector<TempoPoint> points) {
    return std::make_shared<const TempoMap>(make(std::move(points)));
}

TEST(MusicalClock, SampleRateBounds) {
    const auto map = shared({{0.0, 120.0, TempoCurve::Step}});
    // Zero, and the values one below and one above the accepted range; the two limits themselves
    // are accepted below.
    for (std::uint32_t rate : {0u, 7999u, 384001u}) {
        auto clock = MusicalClock::create(map, 0, 0.0, rate);
        ASSERT_FALSE(clock);
        EXPECT_EQ(clock.error(), RhythmError::InvalidSampleRate);
        EXPECT_EQ(message(clock.error()), "musical frame clock sample rate must be 8..=384kHz");
    }
    EXPECT_TRUE(MusicalClock::create(map, 0, 0.0, 8000));
    EXPECT_TRUE(MusicalClock::create(map, 0, 0.0, 384000));
    EXPECT_EQ(MusicalClock::create(map, 0, kNaN, 48000).error(), RhythmError::UnrepresentablePosition);
}

TEST(MusicalClock, AnchorIsExactAndEarlierFramesExtrapolate) {
    const auto map = shared({{0.0, 97.0, TempoCurve::Exponential}, {3.0, 211.0, TempoCurve::Step}});
    const double anchor_beat = 0.1 + 0.2;  // not a value a round trip would reproduce bit for bit
    const auto clock = MusicalClock::create(map, 1'000'000, anchor_beat, 44100);
    ASSERT_TRUE(clock);
    // Compared exactly: the anchor frame must return the beat it was given, not one that went
    // through seconds and back.
    EXPECT_EQ(*clock->beat_at_frame(1'000'000), anchor_beat);
    // 44100 frames later is one second at this rate, so the clock must agree with the map asked
    // one second past the anchor.
    EXPECT_NEAR(*clock->beat_at_frame(1'000'000 + 44100), *map->seconds_to_beats(clock->anchor_seconds() + 1.0), 1e-12);

    // At frame 0 of a 120 bpm clock anchored at beat 0 on frame 48000: one second earlier is beat −2.
    const auto steady = MusicalClock::create(shared({{0.0, 120.0, TempoCurve::Step}}), 48000, 0.0, 48000);
    ASSERT_TRUE(steady);
    EXPECT_EQ(*steady->beat_at_frame(0), -2.0);
    // Half a second before the anchor at two beats a second.
    EXPECT_EQ(*steady->beat_at_frame(24000), -1.0);
}

TEST(MusicalClock, FrameAtBeatFindsTheFirstFrameNotBelow) {
    // 120 bpm at 48 kHz: one beat every 24000 frames, exactly representable.
    const auto clock = MusicalClock::create(shared({{0.0, 120.0, TempoCurve::Step}}), 0, 0.0, 48000);
    ASSERT_TRUE(clock);
    {
        orrin::testing::AllocationGuard guard;
        (void)clock->frame_at_beat(0, 100000, 1.00001);
        (void)clock->beat_at_frame(123457);
    }
    EXPECT_EQ(*clock->frame_at_beat(0, 100000, 1.0), std::optional<std::uint64_t>(24000));
    // The target lies at frame 24000.24, and the first whole frame that is not below it is 24001.
    EXPECT_EQ(*clock->frame_at_beat(0, 100000, 1.00001), std::optional<std::uint64_t>(24001));
    // Frame 30000 is already at beat 1.25, past the target, so the start of the range is the
    // answer.
    EXPECT_EQ(*clock->frame_at_beat(30000, 100000, 1.0), std::optional<std::uint64_t>(30000));
    // Beat 5 comes at frame 120000, outside the range. That is an empty answer, not an error.
    EXPECT_EQ(*clock->frame_at_beat(0, 100000, 5.0), std::nullopt);
    // A range whose start equals its end still holds that one frame.
    EXPECT_EQ(*clock->frame_at_beat(7, 7, -1.0), std::optional<std::uint64_t>(7));
    // A reversed range is an error, unlike a target that is simply not reached.
    EXPECT_EQ(clock->frame_at_beat(10, 9, 1.0).error(), RhythmError::UnrepresentablePosition);
    EXPECT_EQ(clock->frame_at_beat(0, 10, kNaN).error(), RhythmError::UnrepresentablePosition);
    EXPECT_EQ(clock->frame_at_beat(0, 10, kInf).error(), RhythmError::UnrepresentablePosition);

    // On a ramp the answer is still the first frame whose beat reaches the target.
    const auto ramp =
        MusicalClock::create(shared({{0.0, 60.0, TempoCurve::Linear}, {8.0, 300.0, TempoCurve::Step}}), 0, 0.0, 44100);
    ASSERT_TRUE(ramp);
    // Beat 3 on this ramp comes after 2 × ln(1 + 3 × 30 / 60) seconds, about 1.83, so near frame
    // 80,800.
    const auto frame = *ramp->frame_at_beat(0, 1'000'000, 3.0);
    // The frame must be above zero because the last check looks one frame earlier, and an unsigned
    // 0 would wrap.
    ASSERT_TRUE(frame && *frame > 0);
    EXPECT_GE(*ramp->beat_at_frame(*frame), 3.0);
    // The frame reaches the target and the one before it does not; as beats rise with frames, that
    // makes it the first.
    EXPECT_LT(*ramp->beat_at_frame(*frame - 1), 3.0);
}

}  // namespace
}  // namespace orrin::rhythm
