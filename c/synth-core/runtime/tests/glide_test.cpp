/*
 * Checks the laws that move a value smoothly to a target, from the single slew step up to note
 * glide, voice pitch and performance controls. Slew states hold a value and precomputed
 * coefficients; the mono glide works in semitones, and the wide pitch turns its result into a
 * frequency. The performance signals keep single-precision lanes beside double-precision channel,
 * note and offset smoothers. Most expectations are exact, so the order of arithmetic in these laws
 * is part of what is tested.
 */
#include "orrin/synth/modular/runtime/glide.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/nodes/adapters/slew.hpp"
#include "orrin/synth/modular/performance/performance_signals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

TEST(SlewLaw, LinearRateLandsExactlyOnTheTarget) {
    // 24 units per second at 48 kHz are 0.0005 per sample, so a distance of 12 takes 24000 steps.
    // The last step must land on 12 exactly, or the loop below would run to its limit.
    SlewState s = SlewState::create(SlewLawMode::Rates, {24.0f, 36.0f, 0.0f}, 48000.0);
    EXPECT_EQ(s.rise_coefficient, 0.0005);
    EXPECT_NEAR(slew_step(s, 12.0, false, false, false).value, 0.0005, 1e-18);
    int steps = 1;
    while (s.value != 12.0 && steps < 30000) {
        const double before = s.value;
        slew_step(s, 12.0, false, false, false);
        ASSERT_GT(s.value, before);
        ++steps;
    }
    EXPECT_EQ(s.value, 12.0);
    EXPECT_EQ(steps, 24000);
}

TEST(SlewLaw, ControlsAndCoefficients) {
    const SlewState tc = SlewState::create(SlewLawMode::TimeConstants, {120.0f, kNaNf, 0.0f}, 48000.0);
    // A time constant of 120 ms is 5760 samples, so the coefficient is 1 - exp(-1 / 5760). The NaN
    // fall control becomes the default of 250 ms.
    EXPECT_EQ(tc.rise_coefficient, -math::expm1(-1000.0 / 5'760'000.0));
    EXPECT_EQ(tc.fall_control, 250.0f);
    // Finite controls are clamped to the limits of their mode, whereas NaN takes a default: 24 for
    // a rise rate and 0 for the initial value.
    EXPECT_EQ(slew_sanitize(SlewLawMode::TimeConstants, {0.001f, 1e9f, kNaNf}), (SlewControls{0.01f, 60000.0f, 0.0f}));
    EXPECT_EQ(slew_sanitize(SlewLawMode::Rates, {kNaNf, -1.0f, 2e6f}), (SlewControls{24.0f, 0.0f, 1e6f}));
    EXPECT_EQ(SlewState::create(SlewLawMode::Rates, {}, std::nan("")).rate, 48000.0);

    // A zero rate never moves, which shows that the last flag bypasses the law and sets the value
    // straight to the input. That input is still limited to 1e6, and NaN counts as 0.
    SlewState still = SlewState::create(SlewLawMode::Rates, {0.0f, 0.0f, 0.0f}, 48000.0);
    EXPECT_EQ(slew_step(still, 5.0, false, false, false).value, 0.0);
    EXPECT_EQ(slew_step(still, 5.0, false, false, true).value, 5.0);
    EXPECT_EQ(slew_step(still, 2e6, false, false, true).value, 1e6);
    EXPECT_EQ(slew_step(still, std::nan(""), false, false, true).value, 0.0);
}

TEST(SlewLaw, ResetEdgeHoldAndModeChange) {
    // 48000 per second is exactly one unit per sample, so the first step goes from the initial 3
    // to 4.
    SlewState s = SlewState::create(SlewLawMode::Rates, {48000.0f, 48000.0f, 3.0f}, 48000.0);
    slew_step(s, 10.0, false, false, false);
    EXPECT_EQ(s.value, 4.0);
    // The reset acts on its rising edge and returns to the initial value; the change is 3 - 4 =
    // -1.
    const SlewStep reset = slew_step(s, 10.0, true, false, false);
    EXPECT_EQ(reset.value, 3.0);
    EXPECT_EQ(reset.change, -1.0);
    EXPECT_EQ(slew_step(s, 10.0, true, false, false).value, 4.0);  // still high: moves on
    EXPECT_EQ(slew_step(s, 10.0, false, true, false).value, 4.0);  // hold
    // A new mode recomputes the coefficients but keeps the current value, and the new initial
    // value of 0 is not applied.
    s.configure(SlewLawMode::TimeConstants, {120.0f, 250.0f, 0.0f});
    EXPECT_EQ(s.value, 4.0);
    EXPECT_EQ(s.rise_coefficient, -math::expm1(-1000.0 / (120.0 * 48000.0)));
}

TEST(SlewLaw, NeverPassesItsTarget) {
    // The fixed seed makes a failure repeatable, and the trial number in the message identifies
    // the case.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-2000.0, 2000.0);
    std::uniform_real_distribution<float> control(0.0f, 100000.0f);
    for (int trial = 0; trial < 200; ++trial) {
        const auto mode = trial % 2 == 0 ? SlewLawMode::Rates : SlewLawMode::TimeConstants;
        SlewState s = SlewState::create(mode, {control(random), control(random), 0.0f}, 48000.0);
        s.value = value(random);
        const double target = value(random);
        // Decided once before the first step. The value may reach the target but not cross it, so
        // equality passes in both directions.
        const bool rising = s.value <= target;
        for (int i = 0; i < 500; ++i) {
            slew_step(s, target, false, false, false);
            ASSERT_TRUE(rising ? s.value <= target : s.value >= target) << trial;
        }
    }
}

MonoConfig mono(Glide glide, GlideApplication application = GlideApplication::OverlapOnly) {
    MonoConfig config;
    config.glide = glide;
    config.glide_application = application;
    return config;
}

TEST(MonoGlide, FirstNoteJumpsOverlappingNoteGlides) {
    // Values are semitones relative to 440 Hz here, so 880 Hz reads 12. Rising and falling have
    // separate rates, and the way back down uses 36 per second, or 0.00075 per sample.
    MonoGlide g = MonoGlide::create(mono(Glide{LinearGlideControls{24.0f, 36.0f}}), 48000.0);
    ASSERT_TRUE(g.start(false, 440.0, 0.0));
    EXPECT_EQ(g.step(), 0.0);
    ASSERT_TRUE(g.start(false, 880.0, 0.0));  // not overlapping: jumps
    EXPECT_EQ(g.step(), 12.0);
    ASSERT_TRUE(g.start(true, 440.0, 0.0));  // overlapping: glides down at 36 st/s
    EXPECT_DOUBLE_EQ(g.step(), 12.0 - 36.0 / 48000.0);
    // A frequency of zero or an offset beyond 96 semitones is refused, and a refused start leaves
    // the earlier target in place.
    EXPECT_FALSE(g.start(true, 0.0, 0.0));
    EXPECT_FALSE(g.start(true, 440.0, 97.0));
    EXPECT_EQ(g.target, 0.0);
}

TEST(MonoGlide, InvalidGlideFallsBackToOff) {
    // One NaN rate invalidates the whole glide setting, so the application falls back from Always
    // to OverlapOnly too. The overlapping note below therefore jumps a full octave.
    MonoGlide g = MonoGlide::create(mono(Glide{LinearGlideControls{kNaNf, 36.0f}}, GlideApplication::Always), 48000.0);
    EXPECT_TRUE(std::holds_alternative<GlideOff>(g.settings.glide.law));
    EXPECT_EQ(g.settings.glide_application, GlideApplication::OverlapOnly);
    g.start(false, 440.0, 0.0);
    g.start(true, 880.0, 0.0);
    EXPECT_EQ(g.step(), 12.0);
}

TEST(WidePitch, StartSanitisesReferenceAndDetune) {
    WidePitch p = WidePitch::create(PlayMode{}, 48000.0);
    EXPECT_FALSE(p.glide.has_value());
    // The reference of 0 is replaced by 440 Hz and the offset of 200 is cut to 96 semitones, which
    // is 8 octaves. The note number counts in the returned pitch only; the frequency comes from
    // the reference and the offset.
    EXPECT_EQ(p.start(60, false, 0.0, 200.0), 60.0 + 96.0);
    EXPECT_EQ(p.reference, 440.0);
    EXPECT_EQ(p.offset, 96.0);
    EXPECT_EQ(p.frequency(0.0, 0.0), 440.0 * math::exp2(8.0));
    EXPECT_EQ(p.frequency(std::nan(""), 0.0), 440.0 * math::exp2(8.0));  // cached
    p.start(69, false, 440.0, 0.0);
    EXPECT_EQ(p.frequency(12.0, 0.0), 880.0);
    EXPECT_EQ(p.frequency(-1e9, 0.0), 1e-6);  // clamped
}

TEST(WidePitch, GlideMeasuresFromTheSoundingFrequency) {
    WidePitch p = WidePitch::create(PlayMode{mono(Glide{LinearGlideControls{24.0f, 36.0f}})}, 48000.0);
    p.start(69, false, 440.0, 0.0);
    // This call sets the sounding frequency from which the next glide is measured.
    EXPECT_EQ(p.frequency(0.0, 0.0), 440.0);
    p.start(81, true, 880.0, 0.0);
    EXPECT_DOUBLE_EQ(p.glide->target, 12.0);
    EXPECT_EQ(p.glide->start_hz, 440.0);
    const double first = p.frequency(0.0, 0.0);
    EXPECT_GT(first, 440.0);
    EXPECT_LT(first, 880.0);
    // An octave at 24 semitones per second takes about 24000 samples, far below the limit. Once
    // settled, the frequency is exactly 880 with no rounding left over.
    for (int i = 0; i < 480000 && !p.glide->settled; ++i) p.frequency(0.0, 0.0);
    EXPECT_TRUE(p.glide->settled);
    EXPECT_EQ(p.frequency(0.0, 0.0), 880.0);
}

TEST(WidePitch, CheckpointCopyContinuesMidGlide) {
    const PlayMode play_mode{mono(Glide{LinearGlideControls{24.0f, 36.0f}})};
    WidePitch source = WidePitch::create(play_mode, 48000.0);
    source.start(69, false, 440.0, 0.0);
    source.frequency(0.0, 0.0);
    source.start(81, true, 880.0, 0.0);
    // 1000 samples cover half a semitone of the twelve. The 1000 compared below still lie inside
    // the glide, which the last check confirms.
    for (int i = 0; i < 1000; ++i) source.frequency(0.0, 0.0);
    WidePitch copy = WidePitch::create(play_mode, 48000.0);
    {
        testing::AllocationGuard guard;
        pitch_delivery_copy(copy, source);
    }
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(copy.frequency(0.0, 0.5), source.frequency(0.0, 0.5)) << i;
    EXPECT_FALSE(copy.glide->settled);
}

TEST(WidePitchDeathTest, CopyBetweenGlideAndNoGlideStops) {
    WidePitch poly = WidePitch::create(PlayMode{}, 48000.0);
    const WidePitch glide = WidePitch::create(PlayMode{mono(Glide{LinearGlideControls{24.0f, 36.0f}})}, 48000.0);
    // A pitch with glide and one without have different layouts, so a copy between them ends the
    // process instead of dropping the glide state.
    EXPECT_DEATH(pitch_delivery_copy(poly, glide), "pitch delivery topology");
}

TEST(PerformanceSignals, CoefficientsAtTheNodeRate) {
    const PerformanceSignals p = PerformanceSignals::create(48000.0f);
    // 240 samples are 5 ms at 48 kHz. The lanes compute this in single precision and the channel
    // in double, so the two coefficients need not be equal.
    EXPECT_EQ(p.lanes[0].coefficient, 1.0f - math::expf(-1.0f / 240.0f));
    EXPECT_EQ(p.channel[3].coefficient, -math::expm1(-1.0 / (48000.0 * 0.005)));
    const PerformanceSignals slow = PerformanceSignals::create(0.0f);
    // A rate of 0 is treated as 1 Hz, which gives an exponent of -1 / 0.005 = -200.
    EXPECT_EQ(slow.channel[0].coefficient, -math::expm1(-200.0));
}

TEST(PerformanceSignals, NonFiniteChannelValuesKeepTheLane) {
    PerformanceSignals p = PerformanceSignals::create(48000.0f);
    p.set_channel_targets({2.0f, 0.5f, 0.25f, 0.75f});
    // Each value is judged separately: the NaN and the infinity leave their lanes at the earlier
    // targets, while 0.5 replaces 0.25 in lane 2.
    p.set_channel_targets({kNaNf, std::numeric_limits<float>::infinity(), 0.5f, 0.75f});
    EXPECT_EQ(p.lanes[0].target, 2.0f);
    EXPECT_EQ(p.channel[1].target, 0.5);
    EXPECT_EQ(p.lanes[2].target, 0.5f);
    EXPECT_TRUE(std::isnan(p.inputs[0]));  // stored as given
}

TEST(PerformanceSignals, OffsetsAndNotes) {
    PerformanceSignals p = PerformanceSignals::create(48000.0f);
    // All-zero offsets leave the offset path inactive even when they are to be applied at once.
    p.store_four_finite_targets({0.0f, 0.0f, 0.0f, 0.0f}, true);
    EXPECT_FALSE(p.offsets_active);
    p.store_four_finite_targets({1.0f, 0.5f, 0.0f, 0.0f}, true);
    // The flag makes the current value jump to the target. Offset 0 keeps its 1.0 because NaN is
    // skipped, and offset 1 moves to 0.25.
    p.store_four_finite_targets({kNaNf, 0.25f, 0.0f, 0.0f}, true);
    EXPECT_TRUE(p.offsets_active);
    EXPECT_EQ(p.offsets[0].current, 1.0);
    EXPECT_EQ(p.offsets[1].current, 0.25);
    // Without the flag only the target changes, and the current value is left to be smoothed
    // towards it.
    p.store_four_finite_targets({3.0f, 0.0f, 0.0f, 0.0f}, false);
    EXPECT_EQ(p.offsets[0].target, 3.0);
    EXPECT_EQ(p.offsets[0].current, 1.0);
}

TEST(PerformanceSignals, LegatoExpressionContinuesFromTheSinglePrecisionLanes) {
    PerformanceSignals p = PerformanceSignals::create(48000.0f);
    p.set_channel_targets({1.0f, 1.0f, 1.0f, 1.0f});
    p.start_note(false, std::nullopt);  // snaps the channel
    EXPECT_EQ(p.lanes[1].current, 1.0f);
    p.set_channel_targets({0.0f, 0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 10; ++i) p.step_lane(1);
    const float midway = p.lanes[1].current;
    ASSERT_LT(midway, 1.0f);
    // A legato note with its own expression switches to the double-precision smoothers. They take
    // over at the lane's present value, so the control does not jump, while the note's own values
    // start at once.
    p.start_note(true, PerformanceSignals::Values{0.5f, 0.1f, 0.2f, 0.3f});
    EXPECT_TRUE(p.precise);
    EXPECT_EQ(p.channel[1].current, static_cast<double>(midway));
    EXPECT_EQ(p.channel[1].target, 0.0);
    EXPECT_EQ(p.note[1].current, static_cast<double>(0.1f));
    // A new note without legato or expression leaves the precise path, clears the note values and
    // snaps the lanes to the channel targets, here 0.
    p.start_note(false, std::nullopt);
    EXPECT_FALSE(p.precise);
    EXPECT_EQ(p.note[1].current, 0.0);
    EXPECT_EQ(p.lanes[1].current, 0.0f);
}

TEST(PerformanceSignals, LawStepsDoNotAllocate) {
    PerformanceSignals p = PerformanceSignals::create(48000.0f);
    SlewState s = SlewState::create(SlewLawMode::Rates, {24.0f, 36.0f, 0.0f}, 48000.0);
    MonoGlide g = MonoGlide::create(MonoConfig{}, 48000.0);
    // The three objects are created first, so that only the work done while a note sounds runs
    // under the guard.
    testing::AllocationGuard guard;
    p.set_channel_targets({1.0f, 0.5f, 0.5f, 0.5f});
    for (std::size_t lane = 0; lane < 4; ++lane) {
        p.step_lane(lane);
        p.smooth(lane);
        p.smooth_lanes(lane);
    }
    slew_step(s, 3.0, false, false, false);
    g.start(true, 220.0, 0.0);
    g.step();
}

}  // namespace
}  // namespace orrin::synth
