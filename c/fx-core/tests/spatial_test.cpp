/*
 * These tests drive the flanger, chorus, detune and phaser one frame at a time through a Studio
 * wrapper that owns an effect's values and state, then check the output, the state or both. Three
 * inputs recur: a ramp that turns an output sample into the delay it was read at, seeded noise,
 * and constants or sines whose result can be worked out by hand. The chorus and detune also have a
 * run form that takes whole spans; it is played on a second instance with identical settings and
 * must agree bit for bit with the frame form. Control changes must therefore reach both instances
 * at the same frame. The last group strings seven effects into one graph and renders it under an
 * allocation guard.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "orrin/fx/spatial/stereo_phaser.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "runtime_fixtures.hpp"
#include "spatial_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

using Flanger = Studio<StudioKind::Flanger>;
using Chorus = Studio<StudioKind::StereoChorus>;
using Detune = Studio<StudioKind::StereoDetune>;
using Phaser = Studio<StudioKind::StereoPhaser>;

constexpr double kSpatialNaN = std::numeric_limits<double>::quiet_NaN();

// A straight line of exactly representable samples: its interpolated reads are
// exact, so an output sample gives the delay it was read at.
constexpr float kSlope = 1.0f / 4096.0f;
float ramp(int n) { return static_cast<float>(n) * kSlope; }
// Inverts ramp for a unity-gain, fully wet signal: at frame 500 an output of 404/4096 means a
// delay of 96. It holds only once the read lands on the ramp; a read from before frame 0 gives
// silence, which would measure as a delay of n.
double delay_of(int n, float out) { return n - out / kSlope; }

// The seed is fixed, so a failure repeats from run to run. Tests that need unrelated channels pass
// two different seeds; otherwise left and right would carry the same samples and a swapped channel
// would not show.
std::vector<float> mono_noise(std::size_t count, unsigned seed = 3) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> out(count);
    for (float& x : out) x = u(rng);
    return out;
}

TEST(Flanger, ShortestDelayPolarityAndDryMix) {
    const float rate = 8000.0f;
    // Two instances differing only in the inversion flag run in lockstep, so their outputs must be
    // exact negatives. The 8 Hz sweep at 8 kHz takes 1000 frames, so the 4000 frames below cover
    // four full cycles and reach both extremes.
    const auto make = [&](double invert) {
        return Flanger(C::Flanger, rate,
                       {{P::BaseDelayMs, 1.0},
                        {P::ModDepthMs, 8.0},
                        {P::Feedback, 0.0},
                        {P::Mix, 1.0},
                        {P::LfoRateHz, 8.0},
                        {P::InvertWet, invert}});
    };
    Flanger f = make(0.0);
    Flanger inverted = make(1.0);
    // Both start values lie outside the sweep, so the first measured frame replaces them.
    double shortest = 1e9;
    double longest = 0.0;
    for (int n = 0; n < 4000; ++n) {
        const StereoFrame out = f(ramp(n), ramp(n));
        EXPECT_EQ(inverted(ramp(n), ramp(n)), (StereoFrame{-out.left, -out.right})) << n;
        // The longest delay is 14 samples, so before that many frames a read can fall ahead of the
        // ramp and measure too short. Skipping 40 leaves a margin.
        if (n < 40) continue;
        for (const float y : {out.left, out.right}) {
            shortest = std::min(shortest, delay_of(n, y));
            longest = std::max(longest, delay_of(n, y));
        }
    }
    // 8 ms of depth against 8 samples of base: the depth stops at base - 2.
    EXPECT_NEAR(shortest, 2.0, 1e-3);
    // The limited depth of 6 samples works both ways around the base of 8, giving 2 at one end and
    // 14 at the other; the unlimited 64 would have reached far past either.
    EXPECT_NEAR(longest, 14.0, 1e-3);

    EXPECT_FALSE(f.at_rest());
    f.set(P::Mix, 0.0);
    // The comparison is exact and starts with the first frame after the change, so the flanger's
    // dry setting has to apply at once, with no glide.
    for (const float x : mono_noise(200)) EXPECT_EQ(f(x, -x), (StereoFrame{x, -x}));
    f.reset();
    EXPECT_TRUE(f.at_rest());
}

// Voices 1, no depth, no wet filter: the wet signal is voice 0 at the base
// delay (tap factor 0, whatever the tap spread), times the wet gain.
Chorus single_voice(float rate, double gain_db = 0.0) {
    return Chorus(C::StereoChorus, rate,
                  {{P::Voices, 1.0},
                   {P::ModDepthMs, 0.0},
                   {P::BaseDelayMs, 2.0},
                   {P::TapSpreadMs, 18.0},
                   {P::LowCutHz, 0.0},
                   {P::HighCutHz, 0.0},
                   {P::GainDb, gain_db},
                   {P::Mix, 1.0}});
}

TEST(StereoChorus, OneVoiceAtFullMixIsTheDelayedInputTimesTheWetGain) {
    Chorus c = single_voice(48000.0f, 6.0);
    const std::vector<float> in = mono_noise(2000);
    // 6 dB as an amplitude factor is 10^(6/20) = 10^0.3, about 1.995.
    const double gain = std::pow(10.0, 0.3);
    for (std::size_t n = 0; n < in.size(); ++n) {
        const StereoFrame out = c(in[n], -in[n]);
        // 2 ms at 48 kHz is 96 samples. Until frame 96 the read falls on the empty line, so
        // silence is expected there.
        const double expected = n >= 96 ? gain * in[n - 96] : 0.0;
        ASSERT_NEAR(out.left, expected, 1e-6) << n;
        ASSERT_NEAR(out.right, -expected, 1e-6) << n;
    }
}

TEST(StereoChorus, VoicesFadeInOverTheRampAndSnapOut) {
    Chorus c = single_voice(48000.0f);
    for (int i = 0; i < 10; ++i) c(0.1f, 0.1f);
    // Voices beyond the set count must rest at exactly 0, not merely close to it; the fade below
    // is measured from that start.
    for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(c.state->voice_gains[k].value, 0.0);
    c.set(P::Voices, 4.0);
    // 864 frames are one time constant of the fade, which takes a gain from 0 to 1 - 1/e, about
    // 0.632.
    for (int i = 0; i < 864; ++i) c(0.1f, 0.1f);  // 18 ms
    EXPECT_NEAR(c.state->voice_gains[3].value, 1.0 - std::exp(-1.0), 2e-3);
    EXPECT_EQ(c.state->voice_gains[0].value, 1.0);
    c.set(P::Voices, 1.0);
    // The fade-out starts from that 0.632 rather than from 1, which saves about 0.46 time
    // constants, or 400 frames, of the 17900 that ln(1e9) x 864 gives. The tolerance of one time
    // constant covers the difference.
    int frames = 0;
    // The frame limit ends the loop if the gain never snaps to zero; the frame count check then
    // fails instead of the test hanging.
    while (c.state->voice_gains[3].value != 0.0 && frames < 100000) {
        const double before = c.state->voice_gains[3].value;
        c(0.1f, 0.1f);
        ++frames;
        if (c.state->voice_gains[3].value == 0.0) {
            // On the frame of the snap, one more ordinary decay step from the value before it must
            // already fall under 1e-9. This catches a snap that comes too early, which would be a
            // jump in level.
            EXPECT_LT(before * (1.0 - 1.0 / 864.0), 1e-9);
        }
    }
    // From about 1 to below 1e-9 at 18 ms per e-fold: about 20.7 time constants.
    EXPECT_NEAR(frames, 864.0 * std::log(1e9), 864.0);
    EXPECT_EQ(c.state->voice_gains[1].value, 0.0);
    EXPECT_EQ(c.state->voice_gains[2].value, 0.0);
}

// An update whose values repeat the last ones' bits is skipped; any other
// bits, even ones giving the same settings, are worked out again.
TEST(StereoChorus, UpdatesKeepTheSettingsOfTheLastValues) {
    Chorus c(C::StereoChorus, 48000.0f);
    const std::vector<double> defaults = c.values;
    // The order matters, as each step is judged against the one before. 0.5 twice is a plain
    // repeat; 0.0 and -0.0 compare equal yet differ in the sign bit; NaN differs from itself under
    // ==, so only a comparison of bits treats these cases as described.
    const struct {
        EffectParameter key;
        double value;
    } steps[] = {{P::Mix, 0.5},    {P::Mix, 0.5},         {P::Mix, kSpatialNaN}, {P::Mix, 0.36},
                 {P::Mix, 0.5},    {P::LfoRateHz, 400.0}, {P::LfoRateHz, 12.0},  {P::GainDb, -0.0},
                 {P::GainDb, 0.0}, {P::GainDb, -0.0},     {P::Voices, 4.0},      {P::Voices, 4.0}};
    for (const auto& step : steps) {
        c.set(step.key, step.value);
        // The expected settings are worked out afresh from the full value list, so settings left
        // over from an earlier step cannot pass.
        EXPECT_EQ(c.state->settings, chorus_settings(c.values)) << static_cast<int>(step.key) << " " << step.value;
    }
    // Several values change here at once, behind set, and only the mix is then named. The update
    // that follows has to pick up the whole list and not just the key it was given.
    c.values = defaults;
    c.set(P::Mix, defaults[c.index(P::Mix)]);
    EXPECT_EQ(c.state->settings, chorus_settings(defaults));
}

TEST(StereoChorus, CycleInBeatsFollowsTheTempoThroughTheRamp) {
    const float rate = 48000.0f;
    // Four beats at 120 beats per minute last 2 s, which is 0.5 Hz.
    Chorus c(C::StereoChorus, rate, {{P::CycleBeats, 4.0}});
    for (int i = 0; i < 48000; ++i) c(0.0f, 0.0f, 120.0);
    EXPECT_NEAR(c.state->lfo_phase, 0.5, 1e-9);  // 0.5 Hz for one second
    // Tempos that are not positive and finite change nothing.
    for (const double tempo : {0.0, -90.0, kSpatialNaN, std::numeric_limits<double>::infinity()}) {
        c(0.0f, 0.0f, tempo);
        // The last valid tempo has to stay, and with it the target increment, counted in cycles
        // per frame. A NaN or an infinity let through here would spoil the phase for good.
        EXPECT_EQ(c.state->tempo_bpm, 120.0);
        EXPECT_EQ(c.state->increment.target, 0.5 / rate);
    }
    // 60 beats per minute halves the rate to 0.25 Hz. After one time constant of 864 frames, 1/e
    // of the 0.25 Hz gap is left, so the rate is about 0.342 Hz; multiplying the increment by the
    // sample rate turns it back into Hz.
    for (int i = 0; i < 864; ++i) c(0.0f, 0.0f, 60.0);
    EXPECT_NEAR(c.state->increment.value * rate, 0.25 + 0.25 * std::exp(-1.0), 1e-3);
}

TEST(StereoChorus, DelayChangesCrossfadeOverTwentyFourMilliseconds) {
    Chorus c = single_voice(48000.0f);
    c.set(P::TapSpreadMs, 0.0);
    int n = 0;
    // The run-in must exceed the 480 samples of the new delay. At frame 500 a read 480 back lands
    // on ramp(20); with a shorter run-in it would hit the empty line and measure wrongly.
    for (; n < 500; ++n) c(ramp(n), ramp(n));
    c.set(P::BaseDelayMs, 10.0);  // 96 -> 480 samples
    std::vector<double> delays;
    // n carries on from the run-in so the ramp has no break, while i counts the frames since the
    // change and indexes the list. A weighted blend of two reads of a ramp measures as the same
    // blend of their delays, which is what makes the fade visible.
    for (int i = 0; i <= 1200; ++i, ++n) delays.push_back(delay_of(n, c(ramp(n), ramp(n)).left));
    EXPECT_NEAR(delays[0], 96.0, 1e-2);
    // 24 ms are 1152 frames, so frame 576 is the midpoint, where a smoothstep is 0.5 and the delay
    // is (96 + 480) / 2 = 288.
    EXPECT_NEAR(delays[576], 288.0, 1e-1);  // half way along the smoothstep
    EXPECT_NEAR(delays[1152], 480.0, 1e-2);
    EXPECT_NEAR(delays[1200], 480.0, 1e-2);
    // The delay may only grow on its way from 96 to 480; the slack is for rounding in the output
    // samples.
    for (std::size_t i = 1; i < delays.size(); ++i) EXPECT_GE(delays[i], delays[i - 1] - 1e-2) << i;

    // A new tap spread starts a crossfade of its own even though the one sounding voice ignores
    // the spread. One frame is enough to see it begin: a length of 24 ms x 48 = 1152, one frame
    // done, and the new spread of 5 ms x 48 = 240 samples as a target.
    c.set(P::TapSpreadMs, 5.0);
    c(0.0f, 0.0f);
    EXPECT_EQ(c.state->delays.length, 1152u);
    EXPECT_EQ(c.state->delays.progress, 1u);
    EXPECT_EQ(c.state->delays.to[1], 240.0);
}

// Held runs through the chorus's run form give the frame form's bits and
// leave its state: runs cut anywhere against its 64-frame pieces, inputs
// rounded to binary32 first, and after one change between runs each glide,
// snap, crossfade and tempo step crossing run edges.
TEST(StereoChorus, HeldRunsGiveTheFrameBits) {
    // One scenario: start is given at construction, key and value are set on both instances at the
    // first run that begins at frame 1500 or later, and tempo_after replaces 120 from that same
    // run on.
    struct Case {
        const char* what;
        // An initializer list only refers to its elements. They live as long as the cases array
        // because that array is built in place, so a Case copied out of the test must not outlive
        // it.
        std::initializer_list<std::pair<EffectParameter, double>> start;
        EffectParameter key;
        double value;
        double tempo_after;
    };
    const Case cases[] = {
        {"a delay crossfade", {}, P::BaseDelayMs, 20.0, 120.0},
        // Reads nearer than a piece go frame by frame, after the pushes; the fade leaves them.
        {"a crossfade from a delay nearer than a piece", {{P::BaseDelayMs, 2.0}}, P::BaseDelayMs, 20.0, 120.0},
        {"a depth glide", {}, P::ModDepthMs, 9.0, 120.0},
        {"the mix snapping to dry", {{P::Mix, 1.0}, {P::WaveShape, 0.6}, {P::Drift, 1.0}}, P::Mix, 0.0, 120.0},
        {"voices snapping out at the longest delays",
         {{P::Voices, 4.0}, {P::ModDepthMs, 12.0}, {P::BaseDelayMs, 48.0}, {P::TapSpreadMs, 18.0}},
         P::Voices,
         1.0,
         120.0},
        {"from dry", {{P::Mix, 0.0}, {P::WaveShape, 1.0}}, P::Mix, 0.5, 120.0},
        {"a tempo change", {{P::CycleBeats, 2.0}}, P::CycleBeats, 2.0, 87.0},
    };
    // At 8 kHz long enough for the mix to glide from 1 to below 1e-9 and snap.
    const float rate = 8000.0f;
    // The change comes near frame 1500 and leaves at least 3000 frames. A voice gain fading with
    // an 18 ms constant, 144 frames at this rate, needs about 20.7 x 144 = 2980 of them to snap to
    // zero.
    const std::vector<float> left = mono_noise(5000, 11), right = mono_noise(5000, 12);
    std::vector<WideFrame> in(left.size());
    // Adding 1e-9 in double precision gives left samples that a float cannot hold, so a run form
    // that skipped the rounding would differ from the frame form, which is fed rounded values.
    // Halving the right channel keeps the two sides apart.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = {left[i] + 1e-9, 0.5 * right[i]};
    // Comparing bit patterns is stricter than ==, as it tells 0.0 from -0.0.
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const Case& c : cases) {
        // The lengths sit around the 64-frame piece: single frames, one short of a piece, exactly
        // one, one over, four whole pieces, and 1000, which is 15 pieces and 40 frames left over.
        for (const std::size_t run : {1, 63, 64, 65, 256, 1000}) {
            const std::string label = std::string(c.what) + ", runs of " + std::to_string(run);
            Chorus frames(C::StereoChorus, rate, c.start);
            Chorus runs(C::StereoChorus, rate, c.start);
            std::vector<StereoFrame> out(in.size());
            for (std::size_t t = 0; t < in.size(); t += run) {
                const std::size_t n = std::min(run, in.size() - t);
                // Run starts lie run frames apart, so exactly one of them falls in this window and
                // the change is made once. With runs of 1000 that is frame 2000; with single
                // frames it is 1500.
                if (t >= 1500 && t < 1500 + run) {
                    frames.set(c.key, c.value);
                    runs.set(c.key, c.value);
                }
                const double tempo = t >= 1500 ? c.tempo_after : 120.0;
                stereo_chorus_process_run(*runs.state, std::span(in).subspan(t, n), std::span(out).subspan(t, n),
                                          tempo);
                for (std::size_t i = t; i < t + n; ++i) {
                    // The reference instance has its own state and is stepped over the same frames
                    // after the run, so at the end of each run both have seen identical input.
                    const StereoFrame want =
                        frames(static_cast<float>(in[i].left), static_cast<float>(in[i].right), tempo);
                    ASSERT_EQ(bits(out[i].left), bits(want.left)) << label << ", frame " << i;
                    ASSERT_EQ(bits(out[i].right), bits(want.right)) << label << ", frame " << i;
                }
            }
            if (c.key == P::Mix && c.value == 0.0) {
                // Checks that the scenario got as far as the snap. Without it the case could pass
                // while the mix was still gliding.
                EXPECT_EQ(runs.state->mix.value, 0.0) << label << ": no snap";
                // The wet filter's state shows again once the mix returns.
                frames.set(P::Mix, 1.0);
                runs.set(P::Mix, 1.0);
            }
            // What the states hold shows in a tail rendered frame by frame.
            for (std::size_t i = 0; i < 1000; ++i) {
                // The tail uses a silent right channel and a tempo not used before, so a
                // difference left in the lines, phases or glides has a further 1000 frames in
                // which to reach the output.
                const StereoFrame a = frames(static_cast<float>(in[i].left), 0.0f, 140.0);
                const StereoFrame b = runs(static_cast<float>(in[i].left), 0.0f, 140.0);
                ASSERT_EQ(bits(a.left), bits(b.left)) << label << ", tail frame " << i;
                ASSERT_EQ(bits(a.right), bits(b.right)) << label << ", tail frame " << i;
            }
        }
    }
}

// Glides that stall a step short of their targets (a step too small to move
// the value) hold from there on: runs through the stall, and through pieces
// that start on it, give the frame form's bits and leave its state.
TEST(StereoChorus, GlidesThatStallShortOfTheirTargetsGiveTheFrameBits) {
    // The control that is changed and its new value, which sets the glide that has to stall.
    struct Case {
        EffectParameter key;
        double value;
    };
    // The depth and the mix glide toward 9 ms and 0.7; voices 2-4 fade in toward a gain of 1.
    const Case cases[] = {{P::ModDepthMs, 9.0}, {P::Voices, 4.0}, {P::Mix, 0.7}};
    const float rate = 8000.0f;
    // 12000 frames at 8 kHz are about 83 time constants of 18 ms. A voice gain needs only some 32
    // before its step falls below what a double near 1 can register, so much of the run is spent
    // on the stall.
    const std::vector<float> left = mono_noise(12000, 21), right = mono_noise(12000, 22);
    std::vector<WideFrame> in(left.size());
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = {left[i], right[i]};
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    // The glides are held in double precision. Their state is compared in all 64 bits, because a
    // difference in the last place would vanish once the output is rounded to float.
    const auto wide_bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    for (const Case& c : cases) {
        for (const std::size_t run : {64, 100, 1000}) {
            const std::string label =
                "control " + std::to_string(static_cast<int>(c.key)) + ", runs of " + std::to_string(run);
            // The start values leave a gap for the voice and mix glides to cross: one voice
            // against four, and a mix of 0.2 against 0.7.
            const std::initializer_list<std::pair<EffectParameter, double>> start = {{P::Voices, 1.0}, {P::Mix, 0.2}};
            Chorus frames(C::StereoChorus, rate, start);
            Chorus runs(C::StereoChorus, rate, start);
            std::vector<StereoFrame> out(in.size());
            for (std::size_t t = 0; t < in.size(); t += run) {
                const std::size_t n = std::min(run, in.size() - t);
                // The change waits for the second run, so the first one is rendered with the
                // controls still.
                if (t == run) {
                    frames.set(c.key, c.value);
                    runs.set(c.key, c.value);
                }
                stereo_chorus_process_run(*runs.state, std::span(in).subspan(t, n), std::span(out).subspan(t, n),
                                          120.0);
                for (std::size_t i = t; i < t + n; ++i) {
                    const StereoFrame want =
                        frames(static_cast<float>(in[i].left), static_cast<float>(in[i].right), 120.0);
                    ASSERT_EQ(bits(out[i].left), bits(want.left)) << label << ", frame " << i;
                    ASSERT_EQ(bits(out[i].right), bits(want.right)) << label << ", frame " << i;
                }
            }
            EXPECT_EQ(wide_bits(runs.state->depth.value), wide_bits(frames.state->depth.value)) << label;
            EXPECT_EQ(wide_bits(runs.state->mix.value), wide_bits(frames.state->mix.value)) << label;
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(wide_bits(runs.state->voice_gains[i].value), wide_bits(frames.state->voice_gains[i].value))
                    << label << ", voice " << i;
            }
            // Guards the premise of the test: if the gain had landed exactly on 1 there would be
            // no stall, and the comparisons above would prove nothing about one.
            if (c.key == P::Voices) {
                EXPECT_LT(runs.state->voice_gains[3].value, 1.0) << label << ": no stall";
            }
            // The same check for the depth, which must have stopped beside its target and not on
            // it.
            if (c.key == P::ModDepthMs) {
                EXPECT_NE(runs.state->depth.value, runs.state->depth.target) << label << ": no stall";
            }
        }
    }
}

// Both voices unpanned to their own side, no protection, no drift, no dry.
Detune plain_detune(float rate, double detune_a, double detune_b = 0.0) {
    return Detune(C::StereoDetune, rate,
                  {{P::DetuneDry, 0.0},
                   {P::DetuneWet, 1.0},
                   {P::VoiceADetune, detune_a},
                   {P::VoiceBDetune, detune_b},
                   {P::VoiceALevel, 1.0},
                   {P::VoiceBLevel, 1.0},
                   {P::VoiceAPan, -1.0},
                   {P::VoiceBPan, 1.0},
                   {P::LowCutHz, 0.0},
                   {P::HighCutHz, 18000.0},
                   {P::DetuneDriftCents, 0.0},
                   {P::DetuneProtection, 0.0}});
}

TEST(StereoDetune, StillHeadsGiveTheDelayedInput) {
    Detune d = plain_detune(48000.0f, 0.0);
    // The delay of both voices is 17 ms, 816 frames at 48 kHz. The 4000 frames after it give the
    // constant input time to come through and settle.
    for (int n = 0; n < 816 + 4000; ++n) {
        const StereoFrame out = d(0.25f, -0.5f);
        if (n < 816) {
            ASSERT_EQ(out, (StereoFrame{0.0f, 0.0f})) << n;  // 17 ms
        } else if (n > 816 + 2000) {
            // The 2000 frames after the input first arrives are left unchecked while the output
            // settles. From then on each side must show its own input, which also proves that the
            // hard-panned voices do not leak into each other.
            ASSERT_NEAR(out.left, 0.25f, 1e-6f) << n;
            ASSERT_NEAR(out.right, -0.5f, 1e-6f) << n;
        }
        // With a detune of 0 the heads may not creep: the offset stays exactly 0, since even a
        // tiny step per frame would add up and one day force a splice.
        for (const DetuneVoice& v : d.state->voices) {
            ASSERT_EQ(v.offset, 0.0);
            ASSERT_FALSE(v.splicing);
        }
    }
    EXPECT_FALSE(d.at_rest());
    d.reset();
    EXPECT_TRUE(d.at_rest());
}

TEST(StereoDetune, AHeadRunsItsRangeThenSplicesBack) {
    Detune d = plain_detune(48000.0f, -9.0);
    // A voice tuned down reads a little slower than the line is written, so its delay grows each
    // frame by 1 minus the pitch ratio. At -9 cents the ratio is about 0.99481 and the growth
    // about 0.0052 samples.
    const double inc = 1.0 - std::exp2(-9.0 / 1200.0);
    // A head may stray 0.58 of its delay, here 473.28 samples. At 0.0052 a frame that takes about
    // 91300 frames, well under the loop's limit of 200000.
    const double limit = 0.58 * 816.0;  // below 13 ms
    EXPECT_NEAR(inc, 0.0052, 1e-4);
    double previous = 0.0;
    int frames = 0;
    for (; frames < 200000; ++frames) {
        d(0.0f, 0.0f);
        const DetuneVoice& v = d.state->voices[0];
        // Leaving before previous is updated keeps the last offset from before the splice, which
        // the range checks below need.
        if (v.splicing) break;
        ASSERT_NEAR(v.offset - previous, inc, 1e-9) << frames;
        previous = v.offset;
    }
    const DetuneVoice& a = d.state->voices[0];
    // Together these two lines say the head splices on the first frame after its offset reaches
    // the limit: the last offset is at or past it, the one before was still short of it.
    EXPECT_GE(previous, limit);
    EXPECT_LT(previous - inc, limit);
    EXPECT_NEAR(frames, limit / inc, 2.0);
    // On silence the search keeps its default: D - 0.65 j, then one step.
    EXPECT_NEAR(a.offset, -0.65 * limit + inc, 1e-9);
    // The splice lasts 6 ms, 288 frames at 48 kHz. The frame that began it has been rendered
    // already, so the loop below starts from 1 and adds the remaining 287.
    EXPECT_EQ(a.splice_length, 288u);
    for (int i = 1; i < 288; ++i) d(0.0f, 0.0f);
    EXPECT_FALSE(d.state->voices[0].splicing);
    // Voice B has a detune of 0 and never leaves its place, so a splice in voice A must not set
    // one off here.
    EXPECT_FALSE(d.state->voices[1].splicing);
}

TEST(StereoDetune, ADelayChangeSplicesToTheNewDelay) {
    Detune d = plain_detune(48000.0f, -9.0);
    for (int i = 0; i < 1000; ++i) d(0.1f, 0.1f);
    // The full distance of the head behind the input: the set delay plus how far the head has
    // strayed from it.
    const double head = d.state->voices[0].base_delay + d.state->voices[0].offset;
    d.set(P::VoiceADelayMs, 30.0);
    d(0.1f, 0.1f);
    const double inc = 1.0 - std::exp2(-9.0 / 1200.0);
    const DetuneVoice& a = d.state->voices[0];
    EXPECT_TRUE(a.splicing);
    EXPECT_EQ(a.base_delay, 1440.0);
    // The new head starts exactly at the new delay of 30 ms, 1440 samples, and has taken one step
    // by the time the frame ends. The old head, still heard during the splice, goes on at the same
    // speed from where it was, hence the same inc on the next line.
    EXPECT_NEAR(a.offset, inc, 1e-12);
    EXPECT_NEAR(a.old_head, head + inc, 1e-9);
    for (int i = 1; i < 288; ++i) d(0.1f, 0.1f);
    EXPECT_FALSE(d.state->voices[0].splicing);
    EXPECT_FALSE(d.state->voices[1].splicing);
}

// Runs at 8 kHz long enough for both heads to run their range and splice
// back (the search over noise), then a change mid-way that splices (a delay
// change, a head stilled away from its delay): the frame step's bits, and
// its state in a tail.
TEST(StereoDetune, HeldRunsThroughSplicesGiveTheFrameBits) {
    // One scenario, as in the chorus test: settings at construction, then one change at the first
    // run that begins at frame 5000 or later.
    struct Case {
        const char* what;
        std::initializer_list<std::pair<EffectParameter, double>> start;
        EffectParameter key;
        double value;
    };
    const Case cases[] = {
        {"wide detunes", {{P::VoiceADetune, -40.0}, {P::VoiceBDetune, 45.0}}, P::VoiceBDelayMs, 40.0},
        {"the voice input blended, no drift",
         {{P::VoiceADetune, 50.0}, {P::VoiceBDetune, -30.0}, {P::DetuneSource, 1.0}, {P::DetuneDriftCents, 0.0}},
         P::VoiceBDelayMs,
         40.0},
        {"a head stilled", {{P::VoiceADetune, -40.0}, {P::DetuneDriftCents, 0.0}}, P::VoiceADetune, 0.0},
    };
    // At this rate the 17 ms delay is 136 samples and a head may stray about 79 of them. At -40
    // cents it moves some 0.0228 a frame, so without drift it splices after roughly 3450 frames,
    // before the change at 5000.
    const float rate = 8000.0f;
    const std::vector<float> left = mono_noise(9000, 21), right = mono_noise(9000, 22);
    std::vector<WideFrame> in(left.size());
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = {left[i], 0.5 * right[i]};
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const Case& c : cases) {
        for (const std::size_t run : {1, 63, 64, 65, 256, 1000}) {
            const std::string label = std::string(c.what) + ", runs of " + std::to_string(run);
            Detune frames(C::StereoDetune, rate, c.start);
            Detune runs(C::StereoDetune, rate, c.start);
            std::vector<StereoFrame> out(in.size());
            std::size_t splices = 0;
            for (std::size_t t = 0; t < in.size(); t += run) {
                const std::size_t n = std::min(run, in.size() - t);
                if (t >= 5000 && t < 5000 + run) {
                    frames.set(c.key, c.value);
                    runs.set(c.key, c.value);
                }
                stereo_detune_process_run(*runs.state, std::span(in).subspan(t, n), std::span(out).subspan(t, n));
                // Sees voice A only at the end of a run, so a splice that begins and ends inside a
                // longer run goes uncounted. The count is therefore checked for runs of one frame
                // alone, where no splice can be missed.
                splices += runs.state->voices[0].splicing ? 1 : 0;
                for (std::size_t i = t; i < t + n; ++i) {
                    const StereoFrame want = frames(static_cast<float>(in[i].left), static_cast<float>(in[i].right));
                    ASSERT_EQ(bits(out[i].left), bits(want.left)) << label << ", frame " << i;
                    ASSERT_EQ(bits(out[i].right), bits(want.right)) << label << ", frame " << i;
                }
            }
            // Shows that the comparison really passed through a splice; without one the test would
            // only cover plain reading.
            if (run == 1) {
                EXPECT_GT(splices, 0u) << label << ": no splice";
            }
            for (std::size_t i = 0; i < 1000; ++i) {
                const StereoFrame a = frames(static_cast<float>(in[i].left), 0.0f);
                const StereoFrame b = runs(static_cast<float>(in[i].left), 0.0f);
                ASSERT_EQ(bits(a.left), bits(b.left)) << label << ", tail frame " << i;
                ASSERT_EQ(bits(a.right), bits(b.right)) << label << ", tail frame " << i;
            }
        }
    }
}

// Voice input 1 blends each voice's read halfway toward the other line: both
// voices then carry (left + right) / 2.
TEST(StereoDetune, VoiceInputOneFeedsBothVoicesTheAverage) {
    for (const double source : {0.0, 1.0}) {
        Detune d = plain_detune(48000.0f, 0.0);
        d.set(P::DetuneSource, source);
        // The reset makes the smoothed voice input jump to its set value. The first pass then
        // glides from 0 to 1, the second begins at 1 and stays there, and both must end at the
        // same output.
        d.reset();  // the voice input starts where it is set
        d.set(P::DetuneSource, 1.0);
        // 240 frames are the 5 ms time constant of that glide, so from 0 it should stand at about
        // 0.632.
        for (int i = 0; i < 240; ++i) d(0.4f, 0.0f);
        if (source == 0.0) {
            EXPECT_NEAR(d.state->source, 1.0 - std::exp(-1.0), 1e-3);  // 5 ms
        }
        StereoFrame out;
        // Long enough for the delayed input to arrive and the output to settle. Left 0.4 and right
        // 0 average to 0.2 on both sides.
        for (int i = 0; i < 816 + 4000; ++i) out = d(0.4f, 0.0f);
        EXPECT_NEAR(out.left, 0.2f, 1e-5f);
        EXPECT_NEAR(out.right, 0.2f, 1e-5f);
    }
}

TEST(StereoDetune, TransientsDuckTheVoicesThenRecover) {
    // The two instances differ only in their protection amount. Voice B is silenced so the left
    // output carries voice A alone.
    const auto make = [](double protection) {
        Detune d = plain_detune(48000.0f, 0.0);
        d.set(P::DetuneProtection, protection);
        d.set(P::VoiceBLevel, 0.0);
        return d;
    };
    Detune guarded = make(1.0);
    Detune open = make(0.0);
    double deepest = 1.0;
    double last = 0.0;
    for (int n = 0; n < 816 + 48000; ++n) {
        const float g = guarded(0.5f, 0.5f).left;
        const float o = open(0.5f, 0.5f).left;
        // Before the delay has passed, both outputs are silent and there is no ratio to take.
        // Skipping these frames also avoids dividing by zero.
        if (o == 0.0f) continue;
        // Delay, filtering and level are the same in both instances and cancel, so the quotient is
        // the gain that protection applies. The input's step from silence to 0.5 is the transient.
        last = g / o;
        deepest = std::min(deepest, last);
        ASSERT_GE(last, 1.0 - 0.78 - 1e-6) << n;
    }
    // Full protection may take off at most 0.78, leaving 0.22. Going below 0.3 shows that the duck
    // comes close to that floor, and the last ratio shows the gain back near 1 after a second of
    // steady input.
    EXPECT_LT(deepest, 0.3);
    EXPECT_GT(last, 0.999);
}

TEST(StereoDetune, SpliceSearchMatchesTheWaveform) {
    Detune d = plain_detune(48000.0f, 0.0);
    const double limit = 0.58 * 816.0;
    // The search window is uneven: from 473.28 samples below the set delay up to 0.35 of that
    // above it, or 342.72 to about 981.6. The fallback, about 508.4, lies inside.
    const double low = 816.0 - limit;
    const double high = 816.0 + 0.35 * limit;
    const double fallback = 816.0 - 0.65 * limit;
    EXPECT_EQ(detune_splice_search(*d.state, 0, 0.0, 900.0, fallback, low, high), fallback);  // silence

    // A 500 Hz sine repeats every 96 samples: the match lies a whole number of periods away.
    for (int n = 0; n < 7200; ++n) {
        // 7200 frames hold 75 periods, so the line is filled with the sine well past the longest
        // delay searched.
        const auto x = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 500.0 * n / 48000.0));
        d(x, x);
    }
    const double h = detune_splice_search(*d.state, 0, 0.0, 900.0, fallback, low, high);
    EXPECT_GE(h, low);
    EXPECT_LE(h, high);
    // Starting from a head at 900, matching places in the window are 900 itself and 804, 708, 612,
    // 516 and 420; 996 is already outside. The result must be a near-whole number of periods away,
    // whichever is chosen.
    const double periods = (h - 900.0) / 96.0;
    EXPECT_NEAR(periods, std::round(periods), 0.01) << h;
}

// Between splices a steady sine through voice A at -9 cents sounds 9 cents lower.
TEST(StereoDetune, VoiceASoundsItsDetune) {
    const float rate = 48000.0f;
    Detune d = plain_detune(rate, -9.0);
    d.set(P::VoiceBLevel, 0.0);
    std::vector<double> crossings;
    float previous = 0.0f;
    // At -9 cents the first splice comes after about 91300 frames. Stopping at 90000 keeps the
    // pitch measurement clear of it, and the assertion below holds the test to that.
    for (int n = 0; n < 90000; ++n) {
        const auto x = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * n / rate));
        const float y = d(x, x).left;
        ASSERT_FALSE(d.state->voices[0].splicing) << n;
        // A rising zero crossing is placed between frames by a straight line: from -0.01 to 0.03
        // it falls a quarter of the way after frame n - 1. The first 2000 frames are skipped for
        // the delay and the settling.
        if (n > 2000 && previous < 0.0f && y >= 0.0f) crossings.push_back(n - 1 + previous / (previous - y));
        previous = y;
    }
    // The first and last crossing enclose one period fewer than there are crossings. Averaging
    // over the whole stretch makes the error of a single crossing negligible: 9 cents below 1000
    // Hz is about 994.8 Hz.
    const double period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
    const double cents = 1200.0 * std::log2(rate / period / 1000.0);
    EXPECT_NEAR(cents, -9.0, 0.5);
}

// Coefficient of a first-order allpass whose phase turns 90 degrees at hz, by the bilinear
// transform. It rises steadily with frequency, from near -1 at 0 Hz through 0 at a quarter of the
// sample rate, so limits on frequency can be checked as limits on the coefficient.
double stage_coefficient(double hz, double rate) {
    const double t = std::tan(std::numbers::pi * hz / rate);
    return (t - 1.0) / (t + 1.0);
}

TEST(StereoPhaser, DryAtMixZeroAndTrimmedWetAtMixOne) {
    Phaser dry(C::StereoPhaser, 48000.0f, {{P::Mix, 0.0}});
    Phaser wet(C::StereoPhaser, 48000.0f, {{P::Mix, 1.0}});
    Phaser trimmed(C::StereoPhaser, 48000.0f, {{P::Mix, 1.0}, {P::GainDb, 6.0}});
    const double trim = std::pow(10.0, 0.3);
    for (const float x : mono_noise(4000)) {
        // Dry must be the input bit for bit, while the trimmed output needs a tolerance because
        // both outputs have been rounded to float. The trim may only scale the wet signal, by
        // 10^(6/20), about 1.995.
        EXPECT_EQ(dry(x, -x), (StereoFrame{x, -x}));
        const StereoFrame w = wet(x, -x);
        const StereoFrame t = trimmed(x, -x);
        EXPECT_NEAR(t.left, w.left * trim, 1e-6);
        EXPECT_NEAR(t.right, w.right * trim, 1e-6);
    }
    EXPECT_FALSE(wet.at_rest());
    wet.reset();
    EXPECT_TRUE(wet.at_rest());
}

TEST(StereoPhaser, AStageChangeCrossfadesTheTaps) {
    const float rate = 48000.0f;
    Phaser p(C::StereoPhaser, rate, {{P::PhaserStages, 1.0}});
    p(0.1f, 0.1f);
    // Each weight belongs to one tap, and a setting that has been in force from the start gives
    // its tap the full weight. Setting 1 fills slot 1, and the change below moves the weight to
    // slot 3.
    EXPECT_EQ(p.state->weights, (std::array<double, 4>{0.0, 1.0, 0.0, 0.0}));
    p.set(P::PhaserStages, 3.0);
    p(0.1f, 0.1f);
    // The share of the gap closed per frame with a 3.5 ms time constant, 168 frames at 48 kHz, is
    // about 0.0059. It is rounded to float because the weight after one frame is expected to be
    // that rounded number.
    const double c = static_cast<float>(1.0 - std::exp(-1000.0 / (3.5 * rate)));
    EXPECT_DOUBLE_EQ(p.state->weights[3], c);
    for (int i = 1; i < 168; ++i) p(0.1f, 0.1f);  // 3.5 ms
    EXPECT_NEAR(p.state->weights[3], 1.0 - std::exp(-1.0), 1e-3);
    for (int i = 0; i < 48000; ++i) p(0.1f, 0.1f);
    // A second is nearly 286 time constants. The comparison is exact, so the fade has to finish on
    // 0 and 1 and not just come close.
    EXPECT_EQ(p.state->weights, (std::array<double, 4>{0.0, 0.0, 0.0, 1.0}));
}

TEST(StereoPhaser, CycleInBeatsSetsTheLfoRate) {
    const float rate = 48000.0f;
    struct Case {
        double beats;
        double hz;
    };
    // One beat at 120 beats per minute is 2 Hz. A tenth of a beat would be 20 Hz, but the rate
    // stops at 16. Zero beats turns the tempo off and leaves the free rate of 0.45 Hz.
    for (const Case c : {Case{1.0, 2.0}, Case{0.1, 16.0}, Case{0.0, 0.45}}) {
        Phaser p(C::StereoPhaser, rate, {{P::CycleBeats, c.beats}});
        for (int i = 0; i < 1000; ++i) p(0.0f, 0.0f, 120.0);
        // The phase counts cycles and keeps only the fraction. At 16 Hz, 1000 frames give 0.333 of
        // a cycle.
        const double expected = 1000.0 * c.hz / rate;
        EXPECT_NEAR(p.state->lfo_phase, expected - std::floor(expected), 1e-9) << c.beats;
    }
}

TEST(StereoPhaser, NoSpreadAndTheEnvelopeSetTheStages) {
    const float rate = 48000.0f;
    // The envelope blend, a constant input level and the sweep they should hold. At a blend of 1,
    // silence pulls the stages down and a loud input pushes them up; at -1 the directions swap.
    struct Case {
        double blend;
        float level;
        double octaves;  // expected sweep from the centre
    };
    // Depth 0.4: 1 octave either way.
    for (const Case c : {Case{1.0, 0.0f, -1.0}, Case{-1.0, 0.0f, 1.0}, Case{1.0, 1e5f, 1.0}, Case{-1.0, 1e5f, -1.0}}) {
        Phaser p(C::StereoPhaser, rate, {{P::PhaserSpread, 0.0}, {P::PhaserEnvelope, c.blend}, {P::Depth, 0.4}});
        // 200 ms of constant input let the envelope settle, so the coefficients can be compared
        // with one fixed frequency.
        for (int i = 0; i < 9600; ++i) p(c.level, c.level);
        // One octave around the 870 Hz centre is 435 Hz downward and 1740 Hz upward. With no
        // spread between the stages, one expected value serves for all of them.
        const double expected = stage_coefficient(870.0 * std::exp2(c.octaves), rate);
        for (const PhaserStage& s : p.state->channels.stages) {
            for (const double k : s.coefficient) EXPECT_NEAR(k, expected, 1e-4) << c.blend;
        }
    }
}

// Silence after a burst: each channel's stages and feedback decay through
// the subnormal range, which they never hold (it is flushed to +0), and
// come to rest.
TEST(StereoPhaser, TailsRestWithoutSubnormalStates) {
    Phaser p(C::StereoPhaser, 48000.0f, {{P::Mix, 1.0}, {P::Feedback, 0.6}, {P::LowCutHz, 200.0}});
    const auto normal = [](double x) { return std::fpclassify(x) != FP_SUBNORMAL; };
    const std::vector<float> burst = mono_noise(2000);
    std::size_t frames = 0;
    // The effect may be at rest before the burst has done its work, so rest counts only after the
    // burst. The limit of 480000 frames is 10 s, after which the check below the loop fails.
    for (; frames < 480000 && !(frames > burst.size() && p.at_rest()); ++frames) {
        // The channels go quiet apart, the right first.
        const float x = frames < burst.size() ? burst[frames] : 0.0f;
        // The right channel gets only the first 1000 frames of the burst, so it decays alone while
        // the left is still driven. Flushing decided for both channels together would leave
        // subnormals in one of them.
        p(x, frames < burst.size() / 2 ? x : 0.0f);
        const StereoPhaserChannels& c = p.state->channels;
        for (std::size_t k = 0; k < 2; ++k) {
            ASSERT_TRUE(normal(c.feedback[k])) << frames;
            for (const PhaserStage& s : c.stages) ASSERT_TRUE(normal(s.state[k])) << frames;
        }
    }
    EXPECT_TRUE(p.at_rest());
}

TEST(StereoPhaser, StageFrequenciesStayInsideTheirRange) {
    for (const float rate : {8000.0f, 384000.0f}) {
        // The settings push the stages as far apart as they can. At 8 kHz the ceiling of 0.45 x
        // 8000 = 3600 Hz lies below the requested 6000 Hz, so the upper limit has to act.
        Phaser p(C::StereoPhaser, rate,
                 {{P::Frequency, 6000.0},
                  {P::Depth, 1.0},
                  {P::PhaserSpread, 3.0},
                  {P::PhaserStereoOffset, 12.0},
                  {P::LfoRateHz, 12.0},
                  {P::PhaserEnvelope, 0.5}});
        const double lowest = stage_coefficient(25.0, rate);
        const double highest = stage_coefficient(0.45 * rate, rate);
        // A sixth of a second covers two full cycles of the 12 Hz sweep, so the stages pass both
        // of its ends.
        const std::vector<float> in = mono_noise(static_cast<std::size_t>(rate / 6.0));
        for (const float x : in) {
            const StereoFrame out = p(x * 4.0f, x);
            ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right));
            for (const PhaserStage& s : p.state->channels.stages) {
                for (const double k : s.coefficient) {
                    ASSERT_GE(k, lowest - 1e-9);
                    ASSERT_LE(k, highest + 1e-9);
                }
            }
        }
    }
}

TEST(StereoPhaser, SweepRangeForThePage) {
    const auto range = phaser_sweep_range(48000.0f, 1000.0, 0.5, 12.0);
    ASSERT_TRUE(range);
    // Low, centre and high for one channel, then for the other. An offset of 12 semitones puts the
    // centres half an octave to either side, and a depth of 0.5 sweeps 1.25 octaves each way: -0.5
    // - 1.25 = -1.75, and so on.
    const std::array<double, 6> octaves = {-1.75, -0.5, 0.75, -0.75, 0.5, 1.75};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR((*range)[i], 1000.0 * std::exp2(octaves[i]), 1e-9) << i;
    // Values clamp to their controls' ranges at the rate; stage frequencies to 0.45 x rate.
    const auto clamped = phaser_sweep_range(8000.0f, 9000.0, 3.0, 0.0);
    ASSERT_TRUE(clamped);
    // The centre of 9000 Hz is held to 3600 Hz at this rate, and the top of the sweep is cut to
    // the same figure. The depth of 3 counts as 1, which is 2.5 octaves, so the low end is about
    // 636 Hz.
    EXPECT_EQ((*clamped)[1], 3600.0);
    EXPECT_EQ((*clamped)[2], 3600.0);
    EXPECT_NEAR((*clamped)[0], 3600.0 * std::exp2(-2.5), 1e-9);
    // A number that is not finite cannot be clamped to a range, so the result is empty instead of
    // a guess.
    EXPECT_FALSE(phaser_sweep_range(48000.0f, kSpatialNaN, 0.5, 0.0));
    EXPECT_FALSE(phaser_sweep_range(48000.0f, 870.0, std::numeric_limits<double>::infinity(), 0.0));
}

// Every control at its lower or upper end at both rate ends: the longest and
// shortest delays, the steepest heads and their splice searches stay inside
// the lines (a read outside stops the process).
template <StudioKind K>
void run_at_range_ends(EffectKindCode code) {
    // A failed ASSERT leaves only this helper, so the kinds that its caller runs afterwards are
    // still tested. It also requires the helper to return void.
    for (const float rate : {8000.0f, 384000.0f}) {
        for (const bool upper : {false, true}) {
            Studio<K> node(code, rate);
            for (std::size_t i = 0; i < node.values.size(); ++i) {
                node.values[i] = upper ? node.descriptors[i].maximum : node.descriptors[i].minimum;
            }
            const std::vector<float> in = mono_noise(4096);
            const auto frames = static_cast<std::size_t>(rate * 0.6f);  // past the detune's first splice
            for (std::size_t n = 0; n < frames; ++n) {
                // The right channel is the left one read 7 frames ahead. Both indices wrap, as the
                // noise is much shorter than the 230400 frames rendered at the higher rate.
                const StereoFrame out = node(in[n % in.size()], in[(n + 7) % in.size()]);
                ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right)) << rate << " " << upper;
            }
        }
    }
}

TEST(ModulationKinds, ReadsStayInsideTheLinesAtTheRangeEnds) {
    run_at_range_ends<StudioKind::Flanger>(C::Flanger);
    run_at_range_ends<StudioKind::StereoChorus>(C::StereoChorus);
    run_at_range_ends<StudioKind::StereoDetune>(C::StereoDetune);
}

// input -> the seven kinds in a chain, the detune short and steep so its heads splice within the run.
EffectDocument modulation_chain() {
    EffectDocument doc;
    doc.schema_version = 18;
    const EffectKindCode codes[] = {C::StereoTremolo, C::AutoPan,      C::Flanger,        C::StereoChorus,
                                    C::StereoDetune,  C::StereoPhaser, C::HarmonicTremolo};
    // Ids start at 1 because input 0 stands for the graph's own input; each node is then fed by
    // the one before it.
    std::uint32_t id = 1;
    for (const EffectKindCode code : codes) {
        EffectNodeSpec node = plain_node(id, code).with_input(id - 1, 1.0);
        if (code == C::StereoDetune) {
            // 6 ms at 8 kHz is 48 samples, of which a head may stray about 28. At -50 cents it
            // moves some 0.0285 a frame, so without drift a splice falls near frame 980.
            node = std::move(node)
                       .with_parameter(P::VoiceADetune, -50.0)
                       .with_parameter(P::VoiceBDetune, 50.0)
                       .with_parameter(P::VoiceADelayMs, 6.0)
                       .with_parameter(P::VoiceBDelayMs, 6.0);
        }
        doc.nodes.push_back(std::move(node));
        ++id;
    }
    // After the loop id is one past the last node, so the output is node 7.
    doc.output = id - 1;
    return doc;
}

TEST(ModulationKinds, RenderWithoutTouchingTheHeap) {
    // The graphs and the comparison document need the heap, so they are made before the guard.
    // Anything built below it would be counted.
    EffectGraphRuntime running = built(modulation_chain(), 8000.0f);
    EffectGraphRuntime fresh = built(modulation_chain(), 8000.0f);
    const EffectDocument same = modulation_chain();
    const orrin::testing::AllocationGuard guard;
    for (int n = 0; n < 3000; ++n) {
        const auto x = static_cast<float>(0.5 * std::sin(0.05 * n));
        process_effect_block(running, x, -x);
        if (n == 1000) {
            // The ids follow the order of the chain: 4 is the chorus, 5 the detune, 6 the phaser
            // and 7 the harmonic tremolo. The changes come mid-render, so crossfades and a splice
            // to a new delay also run under the guard.
            EXPECT_TRUE(set_effect_parameter_target(running, 4, P::BaseDelayMs, 20.0));
            EXPECT_TRUE(set_effect_parameter_target(running, 5, P::VoiceADelayMs, 9.0));
            EXPECT_TRUE(set_effect_parameter_target(running, 6, P::PhaserStages, 3.0));
            EXPECT_TRUE(set_effect_parameter_target(running, 7, P::TremoloDivision, 2.0));
        }
    }
    EXPECT_FALSE(effect_graph_at_rest(running));
    // A runtime still has to match its document after its parameter targets have moved away from
    // the document's values.
    EXPECT_TRUE(effect_runtime_matches(running, same));
    EXPECT_TRUE(transfer_effect_state(fresh, running));
    for (int n = 0; n < 64; ++n) process_effect_block(fresh, 0.25f, 0.0f);
    reset_effect_graph(fresh);
    EXPECT_TRUE(effect_graph_at_rest(fresh));
    // Frees are counted apart from allocations, since releasing memory touches the heap too. A
    // failed expectation above builds its message on the heap, so it can raise these counts as
    // well.
    EXPECT_EQ(guard.counts().allocations, 0u);
    EXPECT_EQ(guard.counts().frees, 0u);
}

// A chorus whose controls hold runs in turns with one whose controls keep
// gliding, from one call site: each piece of the held one finds the gliding
// one's values in its scratch, so a row that a reader takes every frame of
// but that was left unfilled shows. Against each one's frame form, through
// held shapes and phases, shape 0 with held taps, a delay crossfade and reads
// nearer than a piece.
TEST(StereoChorus, HeldAndGlidingChorusesRunInTurnsGiveEachOnesFrameBits) {
    using Settings = std::initializer_list<std::pair<EffectParameter, double>>;
    // These values stay put for the whole test unless a case changes them once, so this chorus can
    // reuse what it has worked out while the other one keeps recomputing.
    const Settings held = {{P::Voices, 3.0}, {P::ModDepthMs, 5.0},   {P::BaseDelayMs, 20.0},
                           {P::Spread, 0.3}, {P::StereoPhase, 90.0}, {P::WaveShape, 0.6},
                           {P::Drift, 0.5},  {P::Mix, 0.7},          {P::GainDb, 2.0}};
    // The gliding chorus turns between these every 400 frames.
    const std::array<Settings, 2> turns = {Settings{{P::Voices, 4.0},
                                                    {P::ModDepthMs, 8.0},
                                                    {P::Spread, 0.8},
                                                    {P::StereoPhase, 170.0},
                                                    {P::WaveShape, 0.2},
                                                    {P::Drift, 1.0},
                                                    {P::Mix, 0.4},
                                                    {P::GainDb, -3.0}},
                                           Settings{{P::Voices, 2.0},
                                                    {P::ModDepthMs, 2.0},
                                                    {P::Spread, 0.1},
                                                    {P::StereoPhase, 20.0},
                                                    {P::WaveShape, 0.9},
                                                    {P::Drift, 0.1},
                                                    {P::Mix, 0.9},
                                                    {P::GainDb, 5.0}}};
    struct Case {
        const char* what;
        // Set on the held chorus before its first frame.
        Settings start;
        // Set on the held chorus from frame 2000 on.
        Settings later;
    };
    const Case cases[] = {
        {"held blends", {}, {}},
        {"held taps at shape 0", {{P::WaveShape, 0.0}}, {}},
        {"a delay crossfade at shape 0", {{P::WaveShape, 0.0}}, {{P::BaseDelayMs, 30.0}}},
        {"reads nearer than a piece", {{P::BaseDelayMs, 2.0}}, {{P::WaveShape, 0.0}}},
    };
    const float rate = 8000.0f;
    const std::vector<float> left = mono_noise(6000, 31), right = mono_noise(6000, 32);
    std::vector<WideFrame> in(left.size());
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = {left[i], right[i]};
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const Case& c : cases) {
        // 64 gives whole pieces only; 100 ends each run with a short piece of 36.
        for (const std::size_t run : {64, 100}) {
            const std::string label = std::string(c.what) + ", runs of " + std::to_string(run);
            // Index 0 is the chorus with held controls, index 1 the gliding one. Each exists
            // twice, once per form.
            std::array<Chorus, 2> frames = {Chorus(C::StereoChorus, rate, held), Chorus(C::StereoChorus, rate, {})};
            std::array<Chorus, 2> runs = {Chorus(C::StereoChorus, rate, held), Chorus(C::StereoChorus, rate, {})};
            // Sets the frame form and the run form together; a change given to one alone would
            // show up as a mismatch.
            const auto set = [&](std::size_t k, const Settings& values) {
                for (const auto& [key, value] : values) {
                    frames[k].set(key, value);
                    runs[k].set(key, value);
                }
            };
            set(0, c.start);
            std::array<std::vector<StereoFrame>, 2> out = {std::vector<StereoFrame>(in.size()),
                                                           std::vector<StereoFrame>(in.size())};
            for (std::size_t t = 0; t < in.size(); t += run) {
                const std::size_t n = std::min(run, in.size() - t);
                if (t >= 2000 && t < 2000 + run) set(0, c.later);
                // Picks the first run that starts at or after each multiple of 400 and alternates
                // the two lists. With runs of 64, t = 448 is 48 past 400, so list 1 is set there.
                if (t % 400 < run) set(1, turns[t / 400 % 2]);
                // Both choruses render their run before any frame form is stepped. Folding the
                // comparison into this loop would put other rendering between the two run calls,
                // and they could then no longer meet each other's leftover scratch values.
                for (std::size_t k = 0; k < 2; ++k) {
                    stereo_chorus_process_run(*runs[k].state, std::span(in).subspan(t, n),
                                              std::span(out[k]).subspan(t, n), 120.0);
                }
                for (std::size_t k = 0; k < 2; ++k) {
                    for (std::size_t i = t; i < t + n; ++i) {
                        const StereoFrame want =
                            frames[k](static_cast<float>(in[i].left), static_cast<float>(in[i].right), 120.0);
                        ASSERT_EQ(bits(out[k][i].left), bits(want.left))
                            << label << ", chorus " << k << ", frame " << i;
                        ASSERT_EQ(bits(out[k][i].right), bits(want.right))
                            << label << ", chorus " << k << ", frame " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace orrin::fx
