// The studio delays: the stereo delay and the pattern delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "runtime_fixtures.hpp"
#include "spatial_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

constexpr double kDelayNaN = std::numeric_limits<double>::quiet_NaN();

// A clean delay: no modulation, feedback or ducking, the wet alone.
StereoDelay clean_delay(float rate, double left_ms, double right_ms) {
    // Without modulation, times that are whole frames stay whole, such as 10 ms = 480 frames at 48
    // kHz, so the tests can compare samples exactly.
    return StereoDelay(C::StereoDelay, rate,
                       {{P::LeftDelayMs, left_ms},
                        {P::RightDelayMs, right_ms},
                        {P::ModDepthMs, 0.0},
                        {P::Feedback, 0.0},
                        {P::DuckDb, 0.0},
                        {P::Mix, 1.0}});
}

TEST(StereoDelay, WetIsTheInputExactlyNFramesLate) {
    StereoDelay d = clean_delay(48000.0f, 10.0, 5.0);  // 480 and 240 frames
    std::uint32_t seed = 7;
    std::vector<StereoFrame> in(3000);
    // Braces evaluate from left to right, so the left sample is always drawn before the right one
    // and the sequence is repeatable.
    for (StereoFrame& f : in) f = {noise(seed), noise(seed)};
    for (std::size_t t = 0; t < in.size(); ++t) {
        const StereoFrame out = d.step(in[t].left, in[t].right);
        // Until a channel's own delay has passed, its line has nothing to give and the output must
        // be exactly 0.
        ASSERT_EQ(out.left, t >= 480 ? in[t - 480].left : 0.0f) << t;
        ASSERT_EQ(out.right, t >= 240 ? in[t - 240].right : 0.0f) << t;
    }
}

// Mix 0 passes the input, yet the lines fill: raising the mix plays the delayed signal at once.
TEST(StereoDelay, MixZeroPassesTheInputWhileTheLinesFill) {
    StereoDelay d = clean_delay(48000.0f, 10.0, 10.0);
    d[P::Mix] = 0.0;
    std::uint32_t seed = 3;
    std::vector<float> in(1000);
    for (std::size_t t = 0; t < in.size(); ++t) {
        in[t] = noise(seed);
        const StereoFrame out = d.step(in[t], -in[t]);
        // Exact equality: at mix 0 no trace of the delayed signal may be added to the input.
        ASSERT_EQ(out, (StereoFrame{in[t], -in[t]}));
    }
    d[P::Mix] = 1.0;
    const StereoFrame out = d.step(0.0f, 0.0f);
    // This is step 1000 counted from 0, so a delay of 480 frames gives input 520. The mix acts on
    // this very step, with no glide.
    EXPECT_EQ(out.left, in[1000 - 480]);
    EXPECT_EQ(out.right, -in[1000 - 480]);
}

TEST(StereoDelay, BeatTimesFollowTheTempoWithinTheLine) {
    StereoDelay d = clean_delay(48000.0f, 340.0, 435.0);
    d[P::LeftBeats] = 1.0;
    d.step(0.0f, 0.0f);
    // clang-format off
    const struct { double tempo; double left_ms; } cases[] = {
        {120.0, 500.0}, {20.0, 2000.0}, {60.0, 1000.0}, {1e9, 1.0},
    };
    // clang-format on
    for (const auto& c : cases) {
        // One beat lasts 60000 / tempo ms: 500 at 120. At 20 it would be 3000 ms and is held to
        // 2000, and at 1e9 it is raised to 1 ms. The right channel has no beats set and keeps its
        // 435 ms at each tempo.
        const std::array<double, 2> t = stereo_delay_targets(*d.state, c.tempo);
        EXPECT_DOUBLE_EQ(t[0], c.left_ms * 48.0) << c.tempo;
        EXPECT_DOUBLE_EQ(t[1], 435.0 * 48.0) << c.tempo;
    }
}

// A change of time, beats or tempo fades over 24 ms; a further change waits for its end.
TEST(StereoDelay, ChangesCrossfadeOverTwentyFourMilliseconds) {
    StereoDelay d = clean_delay(48000.0f, 100.0, 100.0);
    d[P::RightBeats] = 1.0;
    d.step(0.0f, 0.0f, 120.0);
    // References into the state, so the checks below see the values after each further step.
    const DelayCrossfade& left = d.state->crossfades[0];
    const DelayCrossfade& right = d.state->crossfades[1];
    // 24 ms × 48 frames per ms = 1152.
    EXPECT_EQ(d.state->crossfade_length, 1152u);
    // One beat at 120 is 500 ms, or 24,000 frames.
    EXPECT_EQ(right.to, 24000.0);

    d[P::LeftDelayMs] = 200.0;
    d.step(0.0f, 0.0f, 60.0);  // the tempo moves the right channel too
    EXPECT_EQ(left.from, 4800.0);
    EXPECT_EQ(left.to, 9600.0);
    EXPECT_EQ(right.to, 48000.0);
    // Changed in the middle of the fade: the new time must wait, so the target stays at 9600 until
    // the fade has ended.
    d[P::LeftDelayMs] = 300.0;
    // The step that began the fade counts as its first, so 1151 more bring the progress to 1152.
    for (int i = 1; i < 1152; ++i) {
        d.step(0.0f, 0.0f, 60.0);
        ASSERT_EQ(left.to, 9600.0) << i;
    }
    EXPECT_EQ(left.progress, 1152u);
    // Only this step, the first after the completed fade, takes up the waiting 300 ms and fades
    // from 9600 to 14,400.
    d.step(0.0f, 0.0f, 60.0);
    EXPECT_EQ(left.from, 9600.0);
    EXPECT_EQ(left.to, 14400.0);
}

// The graph ignores a tempo that is not positive and finite, so the delay keeps its last
// tempo; handed such a tempo directly, the delay keeps its last one too.
TEST(StereoDelay, ANonNumberTempoKeepsTheLastTempo) {
    EffectGraphRuntime runtime =
        built(single(EffectNodeSpec(1, EffectKind::plain(C::StereoDelay)).with_parameter(P::LeftBeats, 1.0)));
    auto& state = std::get<StudioProcessor>(runtime.nodes[1].processor).state<StereoDelayState>();
    runtime.set_tempo(100.0);
    for (int i = 0; i < 10; ++i) process_effect_block(runtime, 0.5f, 0.5f);
    runtime.set_tempo(kDelayNaN);
    // 2000 frames are longer than a 1152-frame fade, so a change of target would have had time to
    // show.
    for (int i = 0; i < 2000; ++i) process_effect_block(runtime, 0.5f, 0.5f);
    EXPECT_EQ(runtime.tempo_bpm(), 100.0);
    // One beat at 100 is 600 ms, or 28,800 frames. Falling back to a tempo of 120 would give
    // 24,000, so the check tells the last tempo from the default.
    EXPECT_EQ(state.crossfades[0].to, 600.0 * 48.0);

    StereoDelay d = clean_delay(48000.0f, 100.0, 100.0);
    d[P::LeftBeats] = 1.0;
    d.step(0.5f, 0.5f, 100.0);
    for (const double tempo : {kDelayNaN, 0.0, -5.0, std::numeric_limits<double>::infinity()}) {
        d.step(0.5f, 0.5f, tempo);
        EXPECT_EQ(d.state->crossfades[0].to, 600.0 * 48.0) << tempo;
    }
}

TEST(StereoDelay, FeedbackFiltersHoldAndRepeatsDieAway) {
    // Low cut 0: that state stays exactly 0.
    StereoDelay off(C::StereoDelay, 48000.0f, {{P::LowCutHz, 0.0}, {P::Feedback, 0.9}});
    std::uint32_t seed = 11;
    for (int i = 0; i < 20000; ++i) {
        off.step(noise(seed), noise(seed));
        ASSERT_EQ(off.state->low_cut_states, (std::array<float, 2>{0.0f, 0.0f}));
    }
    // The high cut state has moved, which shows that signal did reach the feedback filters while
    // the low cut stayed at 0.
    EXPECT_NE(off.state->high_cut_states[0], 0.0f);

    // Feedback at its maximum with the cuts wide open: the repeats still fall.
    StereoDelay d(C::StereoDelay, 8000.0f,
                  {{P::LeftDelayMs, 50.0},
                   {P::RightDelayMs, 50.0},
                   {P::Feedback, 0.97},
                   {P::Crossfeed, 0.5},
                   {P::LowCutHz, 1.0},
                   {P::HighCutHz, 3600.0},
                   {P::ModDepthMs, 0.0},
                   {P::Mix, 1.0}});
    std::vector<float> peaks;
    // A single impulse. 50 ms are 400 frames at 8 kHz, so it returns at step 400, the last step of
    // the first window below, and each window spans one repeat.
    d.step(1.0f, -1.0f);
    for (int repeat = 0; repeat < 200; ++repeat) {
        float peak = 0.0f;
        for (int i = 0; i < 400; ++i) {
            const StereoFrame out = d.step(0.0f, 0.0f);
            peak = std::max({peak, std::fabs(out.left), std::fabs(out.right)});
        }
        peaks.push_back(peak);
    }
    // The factor 1.0001 leaves room for rounding; apart from that no repeat may be louder than the
    // one before it.
    for (std::size_t r = 1; r < peaks.size(); ++r) ASSERT_LE(peaks[r], peaks[r - 1] * 1.0001f) << r;
    EXPECT_LT(peaks.back(), peaks.front() * 0.05f);
}

// Division 0 uses the base time, the others follow the tempo: division 1 is one beat, 500 ms at
// 120, and division 4 half a beat. A tempo that is 0, negative or NaN counts as 120, and a NaN
// base time as 360 ms. Tempo-based times are held to 20 to 1500 ms.
TEST(PatternDelay, BaseTimeFromTheDivisionAndTempo) {
    PatternDelay d(C::PatternDelay, 48000.0f);
    // clang-format off
    const struct { double division; double base_ms; double tempo; double expect_ms; } cases[] = {
        {1.0, 360.0, 120.0, 500.0},   {1.0, 360.0, 0.0, 500.0},     {1.0, 360.0, kDelayNaN, 500.0},
        {1.0, 360.0, -60.0, 500.0},   {4.0, 360.0, 60.0, 500.0},    {0.0, 360.0, 120.0, 360.0},
        {1.0, 360.0, 20.0, 1500.0},   {7.0, 360.0, 1e9, 20.0},      {0.0, kDelayNaN, 120.0, 360.0},
        {0.4, 700.0, 120.0, 700.0},   {0.5, 700.0, 120.0, 500.0},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Fractions are rounded to a division: 0.4 becomes 0 and uses the 700 ms base time, while
        // 0.5 becomes 1 and gives one beat.
        d.state->controls[2] = c.division;
        d.state->controls[1] = c.base_ms;
        EXPECT_DOUBLE_EQ(pattern_delay_base(*d.state, c.tempo), c.expect_ms * 48.0) << c.division << " " << c.tempo;
    }
}

// Tap A alone at the base time: its pan spreads both lines onto one side or keeps them apart.
TEST(PatternDelay, TapPanSpreadsOrKeepsTheChannels) {
    for (const double pan : {-1.0, 0.0, 1.0}) {
        PatternDelay d(C::PatternDelay, 48000.0f,
                       {{P::Mix, 1.0},
                        {P::BaseDelayMs, 100.0},
                        {P::Feedback, 0.0},
                        {P::PatternFeedbackLowHz, 0.0},
                        {P::DampingHz, 0.0},
                        {P::LowCutHz, 0.0},
                        {P::HighCutHz, 0.0},
                        {P::DuckDb, 0.0},
                        {P::GainDb, 0.0},
                        {P::TapATime, 1.0},
                        {P::TapALevel, 1.0},
                        {P::TapAPan, pan},
                        {P::TapBLevel, 0.0},
                        {P::TapCLevel, 0.0},
                        {P::TapDLevel, 0.0}});
        d.step(1.0f, 0.5f);
        StereoFrame out;
        // The impulse went in one step earlier, so after 4800 more steps `out` holds the frame
        // that is exactly 100 ms late.
        for (int i = 0; i < 4800; ++i) out = d.step(0.0f, 0.0f);
        // Fully panned, both lines meet on one side, scaled by 1/√2: (1.0 + 0.5) × 0.7071 is about
        // 1.061. In the centre each keeps its own side at full level.
        const float spread = 1.5f * 0.70710677f;
        const StereoFrame expected = pan < 0.0   ? StereoFrame{spread, 0.0f}
                                     : pan > 0.0 ? StereoFrame{0.0f, spread}
                                                 : StereoFrame{1.0f, 0.5f};
        EXPECT_NEAR(out.left, expected.left, 1e-6) << pan;
        EXPECT_NEAR(out.right, expected.right, 1e-6) << pan;
    }
}

// Values up to 1 in size pass unchanged. Beyond that the expected results fit 2 - 1/|x| with the
// sign kept: 2 gives 1.5 and -4 gives -1.75, so even 1e30 does not pass 2.
TEST(PatternDelay, SoftLimitKeepsTheFedBackValueWithinTwo) {
    // clang-format off
    const struct { float in; float out; } cases[] = {
        {0.5f, 0.5f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {2.0f, 1.5f}, {-4.0f, -1.75f}, {1e30f, 2.0f}, {-1e30f, -2.0f},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(pattern_soft_limit(c.in), c.out) << c.in;

    // A loud input then silence: every value pushed during the silence is a limited
    // feedback value times the feedback gain.
    PatternDelay d(C::PatternDelay, 8000.0f,
                   {{P::Feedback, 0.94}, {P::Crossfeed, 0.5}, {P::PatternFeedbackLowHz, 0.0}, {P::DampingHz, 0.0}});
    for (int i = 0; i < 2000; ++i) d.step(1e6f, 3e5f);
    // Seven seconds of silence, so that what the lines hold at the end was pushed during the
    // silence and not during the loud input.
    for (int i = 0; i < 8000 * 7; ++i) d.step(0.0f, 0.0f);
    for (const HistoryBuffer& line : d.state->lines) {
        float largest = 0.0f;
        for (const float v : line.samples()) largest = std::max(largest, std::fabs(v));
        // The repeats must still sound, otherwise empty lines would meet the bound below without
        // testing it.
        EXPECT_GT(largest, 0.0f);
        // The limiter's bound of 2 times the feedback gain of 0.94 gives 1.88.
        EXPECT_LE(largest, 2.0f * 0.94f);
    }
}

TEST(PatternDelay, FeedbackTapAndTapTimesCrossfade) {
    PatternDelay d(C::PatternDelay, 48000.0f, {{P::TapELevel, 0.0}});
    d.step(0.5f, 0.5f);
    const TapCrossfade& tap = d.state->feedback_tap;
    EXPECT_EQ(tap.length, 1152u);
    // The feedback is taken from tap 2 by default, and the first step arrives there without a fade
    // to wait for.
    EXPECT_EQ(tap.to, 2u);
    d[P::PatternFeedbackTap] = 5.0;
    d.step(0.5f, 0.5f);
    EXPECT_EQ(tap.from, 2u);
    EXPECT_EQ(tap.to, 5u);
    // The step above was the first of the fade, so 1151 more complete its 1152 frames.
    for (int i = 1; i < 1152; ++i) {
        ASSERT_LT(tap.progress, 1152u);
        d.step(0.5f, 0.5f);
    }
    EXPECT_EQ(tap.progress, 1152u);

    // Tap E is silent yet its crossfade follows its time.
    d[P::TapETime] = 3.0;
    d.step(0.5f, 0.5f);
    // Index 4 is tap E. Its time is a multiple of the base time: 3 × 360 ms × 48 = 51,840 frames.
    EXPECT_EQ(d.state->tap_crossfades[4].to, 3.0 * 360.0 * 48.0);
}

// A tap at level 0 is not heard, whatever its time (when it is not the feedback tap).
TEST(PatternDelay, ATapAtLevelZeroIsNotHeard) {
    // The two delays differ only in the time of the silent tap E. At 0.25 × 360 ms it would be
    // heard after 4320 frames, well within the 48,000 compared, so any leak shows up as a
    // difference.
    PatternDelay a(C::PatternDelay, 48000.0f, {{P::TapELevel, 0.0}, {P::TapETime, 0.25}});
    PatternDelay b(C::PatternDelay, 48000.0f, {{P::TapELevel, 0.0}, {P::TapETime, 3.5}});
    std::uint32_t seed = 5;
    for (int i = 0; i < 48000; ++i) {
        // Drawn into variables so that both delays get the same samples, left first; as function
        // arguments their order of evaluation would be unspecified.
        const float l = noise(seed);
        const float r = noise(seed);
        ASSERT_EQ(a.step(l, r), b.step(l, r)) << i;
    }
}

TEST(PatternDelay, RefreshRunsEveryRateOverTwoThousandFrames) {
    PatternDelay d(C::PatternDelay, 48000.0f);
    d.step(0.0f, 0.0f);
    // 48000 / 2000 gives a refresh every 24 frames. The first step has refreshed, so 23 frames
    // remain before the next one.
    EXPECT_EQ(d.state->refresh_countdown, 23u);
    EXPECT_EQ(d.state->refresh_cache[7], -1.5);  // gain_db
    // Changed just after a refresh, the longest wait: 23 more steps still use the old trim of
    // 10^(-1.5/20), about 0.841.
    d[P::GainDb] = 0.0;
    for (int i = 0; i < 23; ++i) d.step(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(d.state->trim_gain, std::pow(10.0f, -1.5f / 20.0f));
    d.step(0.0f, 0.0f);
    // The 24th step refreshes, and 0 dB gives a trim of exactly 1, reached at once without a
    // glide.
    EXPECT_EQ(d.state->trim_gain, 1.0f);
}

}  // namespace
}  // namespace orrin::fx
