/*
 * Drives the octave synth and its pitch detector with generated sines, noise, silence and
 * non-finite samples, then checks both the output and the state left in the synth. A test builds
 * KindValues, turns them into a synth with make_synth, and feeds frames either through play or one
 * at a time. Pitch, glided and gate live in the synth and carry over from call to call, so the
 * order of the feeds is part of each scenario. Where two paths should agree, the tests compare
 * float bits instead of using a tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "kind_values.hpp"
#include "octave/octave_ops.hpp"

namespace orrin::fx {
namespace {

using namespace testing;
using P = EffectParameter;

// At this rate 48000 frames are one second, which is how the frame counts below read.
constexpr float kOctaveRate = 48000.0f;

// The constructor gets only the rate; the levels and times take effect through
// octave_synth_update, so changes to v after this call do not reach the synth.
std::unique_ptr<OctaveSynth> make_synth(const KindValues& v, float rate = kOctaveRate) {
    auto s = std::make_unique<OctaveSynth>(rate);
    octave_synth_update(*s, v.values);
    return s;
}

// Feeds `frames` of a sine of `hz` (0: silence); returns the left outputs.
std::vector<float> play(OctaveSynth& s, double hz, std::size_t frames, double amplitude = 0.5) {
    // The sine's frame index restarts at 0 on each call while the synth keeps its state, so a
    // second play continues the scenario with a new phase. Both channels get the same sample.
    std::vector<float> out;
    out.reserve(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const float x = hz > 0.0 ? sine_at(hz, s.sample_rate, n, amplitude) : 0.0f;
        out.push_back(octave_synth_process(s, {x, x}).left);
    }
    return out;
}

// Positive when a is above b. Three cents at 110 Hz are about 0.19 Hz. An unlocked pitch of 0
// gives minus infinity, so a check on the absolute value fails instead of passing.
double cents(double a, double b) { return 1200.0 * std::log2(a / b); }

TEST(PitchDetector, SizesFollowTheAnalysisRate) {
    const PitchDetector d(48000.0f);
    EXPECT_EQ(d.decimation(), 16u);
    EXPECT_EQ(d.analysis_rate(), 3000.0);
    EXPECT_EQ(d.window(), 108u);
    EXPECT_EQ(d.hop(), 11u);
    EXPECT_EQ(d.lag_limit(), 138u);  // ceil(3000 / 22) + 1
    // Steps of 250 are exact in float, so the sweep lands on 384000 itself and includes both ends.
    for (float rate = 8000.0f; rate <= 384000.0f; rate += 250.0f) {
        const PitchDetector at(rate);
        EXPECT_LT(at.lag_limit(), 210u) << rate;
        // The window and the longest lag have to fit in the ring together; at 48 kHz that is 108 +
        // 138 = 246 frames.
        EXPECT_LT(at.window() + at.lag_limit(), PitchDetector::kRingFrames) << rate;
    }
}

TEST(OctaveSynth, DryOnlyIsTheCleanedInputWithoutDelay) {
    const KindValues v(C::OctaveSynth, kOctaveRate,
                       {{P::OctaveDry, 1.0}, {P::OctaveDownOne, 0.0}, {P::OctaveDownTwo, 0.0}, {P::OctaveUp, 0.0}});
    auto s = make_synth(v);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    for (std::size_t n = 0; n < 48000; ++n) {
        float x = sine_at(110.0, kOctaveRate, n);
        // Even multiples of 997 become NaN and odd ones minus infinity: frame 0 is NaN, frame 997
        // is -inf.
        if (n % 997 == 0) x = n % 2 == 0 ? kNaN : -kInf;
        // The right channel differs from the left, so a mix of the two would show. 1e30 is huge
        // but finite and has to pass unchanged, while at frame 997 the right input is +inf and has
        // to come out as 0.
        const float y = n % 3 == 0 ? 1e30f : -x;
        const StereoFrame out = octave_synth_process(*s, {x, y});
        // Comparing bits also tells -0.0 from 0.0, which == would not.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out.left), std::bit_cast<std::uint32_t>(std::isfinite(x) ? x : 0.0f))
            << n;
        ASSERT_EQ(out.right, std::isfinite(y) ? y : 0.0f) << n;
    }
}

TEST(OctaveSynth, TracksSinesAcrossTheRange) {
    // The locked estimate stays within 3 cents of the input from the lowest to
    // the highest tracked pitch (1 % inside them: an estimate just outside unlocks).
    const KindValues v(C::OctaveSynth, kOctaveRate);
    const double low = 27.0 * 1.01;
    const double high = 350.0 * 0.99;
    // Sixteen pitches in equal ratios, from 27.27 to 346.5 Hz, each about 1.185 times the last.
    // The factor 1.0001 keeps the last one in when rounding carries it slightly past high.
    for (double hz = low; hz <= high * 1.0001; hz *= std::pow(high / low, 1.0 / 15.0)) {
        auto s = make_synth(v);
        play(*s, hz, 48000);
        // A pitch of 0 means no lock, so this stops before the logarithm is taken of it.
        ASSERT_GT(s->pitch, 0.0f) << hz << " " << s->previous;
        EXPECT_LT(std::abs(cents(s->pitch, hz)), 3.0) << hz;
    }
}

TEST(OctaveSynth, LockedVoicesSoundTheirOctavesInPhase) {
    constexpr double kHz = 110.0;
    // One synth per voice, only that voice sounding, without colour or subsonic cut.
    std::vector<std::vector<float>> wet;
    const P levels[] = {P::OctaveDownOne, P::OctaveDownTwo, P::OctaveUp};
    for (const P level : levels) {
        KindValues v(C::OctaveSynth, kOctaveRate,
                     {{P::OctaveDry, 0.0},
                      {P::OctaveSubColor, 0.0},
                      {P::OctaveUpperColor, 0.0},
                      {P::OctaveSubCutHz, 0.0},
                      {P::OctaveWetCutoffHz, 8000.0},
                      {P::OctaveDownOne, 0.0},
                      {P::OctaveDownTwo, 0.0}});
        // Raised after the list has set both lower voices to 0, and before make_synth reads the
        // values. The list leaves out the up voice because it is off by default.
        v.set(level, 1.0);
        auto s = make_synth(v);
        const std::vector<float> out = play(*s, kHz, 96000);
        EXPECT_LT(std::abs(cents(s->pitch, kHz)), 3.0);
        // The first second is dropped so that locking and fading in do not count. All three synths
        // are cut at the same frame, which keeps their crossing times comparable.
        wet.emplace_back(out.begin() + 48000, out.end());
    }
    EXPECT_NEAR(crossing_frequency(wet[0], kOctaveRate), kHz / 2.0, 0.2);
    EXPECT_NEAR(crossing_frequency(wet[1], kOctaveRate), kHz / 4.0, 0.2);
    EXPECT_NEAR(crossing_frequency(wet[2], kOctaveRate), kHz * 2.0, 0.2);
    // Every upward crossing of the lowest voice is one of each other voice too.
    const std::vector<double> low = upward_crossings(wet[1]);
    // One second at 27.5 Hz holds about 27 crossings. Without this check an empty list would skip
    // the loop below and pass.
    ASSERT_GE(low.size(), 10u);
    for (const std::size_t other : {0u, 2u}) {
        const std::vector<double> c = upward_crossings(wet[other]);
        for (const double t : low) {
            // Starts out huge so that a voice with no crossings fails the check. Positions are in
            // frames, so the tolerance is one frame out of about 218 in a 220 Hz period.
            double nearest = 1e300;
            for (const double u : c) nearest = std::min(nearest, std::abs(u - t));
            EXPECT_LT(nearest, 1.0) << other << " at " << t;
        }
    }
}

// White octave_noise from a fixed linear congruential sequence.
std::vector<float> octave_noise(std::size_t frames) {
    std::vector<float> out(frames);
    std::uint32_t x = 12345;
    for (float& f : out) {
        // The product wraps modulo 2^32, which is well defined for unsigned integers and gives the
        // same sequence on each call.
        x = x * 1664525u + 1013904223u;
        // Dividing in double keeps all 32 bits before the shift to the range -0.5 to 0.5.
        f = static_cast<float>(static_cast<double>(x) / 4294967296.0 - 0.5);
    }
    return out;
}

TEST(OctaveSynth, UnlockingFadesTheVoicesWithThePitchFrozen) {
    const KindValues v(C::OctaveSynth, kOctaveRate);
    for (const bool too_high : {true, false}) {
        auto s = make_synth(v);
        play(*s, 110.0, 48000);
        ASSERT_GT(s->pitch, 0.0f);
        double glided = 0.0;
        const std::vector<float> n = octave_noise(24000);
        // Holds the previous frame's gate, so the fade can be checked step by step.
        double gate = s->gate;
        bool unlocked = false;
        for (std::size_t i = 0; i < n.size(); ++i) {
            // Above the tracking range, or octave_noise without a clear period.
            const float x = too_high ? sine_at(600.0, kOctaveRate, i) : n[i];
            octave_synth_process(*s, {x, x});
            // Records the glided pitch on the first unlocked frame. From then on it must stay
            // exactly the same, the gate may not rise, and the pitch may not lock again.
            if (s->pitch == 0.0f && !unlocked) {
                unlocked = true;
                glided = s->glided;
            }
            if (unlocked) {
                EXPECT_EQ(s->glided, glided);
                EXPECT_LE(s->gate, gate);
                EXPECT_EQ(s->pitch, 0.0f);
            }
            gate = s->gate;
        }
        // Without this a synth that stayed locked would never run the checks inside the loop.
        EXPECT_TRUE(unlocked) << too_high;
        EXPECT_LT(s->gate, 0.01) << too_high;  // five release times
    }
}

TEST(OctaveSynth, ANoteAfterSilenceStartsWithoutGlide) {
    const KindValues v(C::OctaveSynth, kOctaveRate);
    auto s = make_synth(v);
    play(*s, 110.0, 48000);
    play(*s, 0.0, 192000);
    // After four seconds of silence the gate has to be exactly zero, not merely small.
    EXPECT_EQ(s->gate, 0.0);
    EXPECT_TRUE(octave_synth_at_rest(*s));
    // Stops on the very frame that locks, before a glide would have time to finish. A glide from
    // the old note would leave glided between 110 and 220 Hz, so the exact equality below rules it
    // out.
    for (std::size_t n = 0; n < 48000 && s->pitch == 0.0f; ++n) {
        const float x = sine_at(220.0, kOctaveRate, n);
        octave_synth_process(*s, {x, x});
    }
    ASSERT_GT(s->pitch, 0.0f);
    EXPECT_EQ(s->glided, static_cast<double>(s->pitch));
    EXPECT_LT(std::abs(cents(s->pitch, 220.0)), 3.0);
}

TEST(OctaveSynth, NonFiniteInputSoundsLikeSilence) {
    const KindValues v(C::OctaveSynth, kOctaveRate, {{P::OctaveUp, 0.5}});
    auto with_holes = make_synth(v);
    auto with_zeros = make_synth(v);
    const float holes[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
    for (std::size_t n = 0; n < 96000; ++n) {
        // Frames 4000 to 7999 of each 12000 are holes. The good frames after a hole are compared
        // too, so bad input must not leave a trace in the state.
        const bool hole = (n / 4000) % 3 == 1;
        const float x = sine_at(98.0, kOctaveRate, n);
        const float bad = holes[n % 3];
        const StereoFrame a = octave_synth_process(*with_holes, {hole ? bad : x, hole ? bad : -x});
        const StereoFrame b = octave_synth_process(*with_zeros, {hole ? 0.0f : x, hole ? 0.0f : -x});
        ASSERT_EQ(a, b) << n;
    }
}

TEST(OctaveSynth, ResetSilencesAndKeepsSettings) {
    const KindValues v(C::OctaveSynth, kOctaveRate);
    auto s = make_synth(v);
    play(*s, 110.0, 24000);
    // Shows that there is something to clear, so the same check after the reset means something.
    EXPECT_FALSE(octave_synth_at_rest(*s));
    const double release = s->release;
    octave_synth_reset(*s);
    EXPECT_TRUE(octave_synth_at_rest(*s));
    EXPECT_EQ(s->pitch, 0.0f);
    EXPECT_EQ(s->release, release);
    const StereoFrame out = octave_synth_process(*s, {0.0f, 0.0f});
    EXPECT_EQ(out, (StereoFrame{0.0f, 0.0f}));
}

// The fade's quotient with no shortcut, to hold the wave's bits where the fade starts.
TEST(OctaveSynth, VoiceWavesKeepTheirFadeBitsWhereTheFadeStarts) {
    // The last term is the fifth harmonic, faded as five times the frequency nears half the rate.
    // The fade is 1 up to 0.08 of the rate and 0 from 0.092; at 48 kHz that is 3840 and 4416 Hz,
    // and at 4128 Hz it is 0.5. An infinite frequency gives 0.
    const auto plain = [](double sine, double frequency, double rate, double colour) {
        const double fade = std::min(1.0, std::max(0.0, (0.46 - 5.0 * frequency / rate) / 0.06));
        const double s2 = sine * sine;
        return sine +
               colour * (0.25 * (3.0 - 4.0 * s2) * sine + 0.1 * (16.0 * s2 * s2 - 20.0 * s2 + 5.0) * sine * fade);
    };
    for (const double rate : {44100.0, 48000.0, 384000.0}) {
        std::vector<double> frequencies = {0.0, 1e-300, 0.092 * rate, 0.2 * rate,
                                           std::numeric_limits<double>::infinity()};
        for (int k = 0; k <= 400; ++k) frequencies.push_back(0.1 * rate * k / 400.0);
        double f = 0.08 * rate;
        // Goes 64 doubles below the fade's start, so the next loop takes 128 neighbouring values
        // that straddle it, where a shortcut and the full quotient could differ in the last bit.
        for (int k = 0; k < 64; ++k) f = std::nextafter(f, 0.0);
        for (int k = 0; k < 128; ++k, f = std::nextafter(f, rate)) frequencies.push_back(f);
        for (const double frequency : frequencies) {
            const double got = octave_voice_wave_of_sine(0.7, frequency, rate, 0.9);
            const double want = plain(0.7, frequency, rate, 0.9);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
                << rate << " " << frequency;
        }
    }
}

// Runs of every length from 1 to 300 over notes, a glide, silence and noise,
// with each voice set (the up voice off by default): the frame step's outputs
// bit for bit, then the same frames after.
TEST(OctaveSynth, RunsGiveTheFrameBits) {
    constexpr std::size_t kOctaveRunFrames = 40000;
    const std::vector<float> noise = octave_noise(kOctaveRunFrames);
    std::vector<WideFrame> in(kOctaveRunFrames);
    for (std::size_t n = 0; n < kOctaveRunFrames; ++n) {
        // A steady 110 Hz, then a rise of 0.02 Hz per frame to nearly 270 Hz at frame 19999, then
        // silence. Noise and a 330 Hz note replace parts of that silence below.
        const double hz = n < 12000 ? 110.0 : n < 20000 ? 110.0 + 0.02 * static_cast<double>(n - 12000) : 0.0;
        float x = hz > 0.0 ? sine_at(hz, kOctaveRate, n, 0.4) : 0.0f;
        if (n >= 26000 && n < 32000) x = noise[n];
        if (n >= 34000) x = sine_at(330.0, kOctaveRate, n, 0.3);
        in[n] = {x, 0.5f * x};
    }
    // Between them the sets leave out the up voice, the down-two voice and the down-one voice, and
    // the last also drops the dry signal.
    const std::vector<KindValues> sets = {
        KindValues(C::OctaveSynth, kOctaveRate),
        KindValues(C::OctaveSynth, kOctaveRate,
                   {{P::OctaveUp, 0.7}, {P::OctaveDownTwo, 0.0}, {P::OctaveSubCutHz, 0.0}}),
        KindValues(C::OctaveSynth, kOctaveRate, {{P::OctaveUp, 1.2}, {P::OctaveDownOne, 0.0}, {P::OctaveDry, 0.0}}),
    };
    for (std::size_t set = 0; set < sets.size(); ++set) {
        auto frames = make_synth(sets[set]);
        auto runs = make_synth(sets[set]);
        std::vector<StereoFrame> out(kOctaveRunFrames);
        // Run lengths go 1, 8, 15 and on to 302, then 302 % 300 + 7 = 9 starts the next pass on
        // other lengths. The last run is shortened to the frames that remain.
        for (std::size_t start = 0, cut = 1; start < kOctaveRunFrames; cut = cut % 300 + 7) {
            const std::size_t n = std::min(cut, kOctaveRunFrames - start);
            octave_synth_process_run(*runs, std::span(in).subspan(start, n), std::span(out).subspan(start, n));
            start += n;
        }
        std::size_t differing = 0;
        // The extra 2000 frames step both synths singly, so state that the runs left different
        // shows up even if their output matched.
        for (std::size_t n = 0; n < kOctaveRunFrames + 2000; ++n) {
            const WideFrame w = in[n % kOctaveRunFrames];
            const StereoFrame x{static_cast<float>(w.left), static_cast<float>(w.right)};
            const StereoFrame want = octave_synth_process(*frames, x);
            const StereoFrame got = n < kOctaveRunFrames ? out[n] : octave_synth_process(*runs, x);
            differing += std::bit_cast<std::uint32_t>(want.left) != std::bit_cast<std::uint32_t>(got.left) ||
                         std::bit_cast<std::uint32_t>(want.right) != std::bit_cast<std::uint32_t>(got.right);
        }
        EXPECT_EQ(differing, 0u) << set;
        // The voices still sound at the end, so the match is not one between two silent synths.
        EXPECT_GT(runs->gate, 0.0) << set;
    }
}

}  // namespace
}  // namespace orrin::fx
