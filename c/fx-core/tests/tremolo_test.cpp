/*
 * Tests the harmonic tremolo and the stereo motion effects (tremolo and auto pan) by running them
 * one frame at a time through a shared fixture. Steady inputs turn the output into a picture of
 * the gain, from which the tests read its range, its period and how two bands move against each
 * other. Parameters are given at construction or changed with set between frames, and the tempo
 * can be passed along with a frame. Phase and pick detection carry over from frame to frame, so
 * several tests first run a set number of frames to reach a known point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "spatial_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

using Tremolo = Studio<StudioKind::HarmonicTremolo>;
using Motion = Studio<StudioKind::StereoMotion>;

// A tremolo whose low band alone swings fully, with no lamp and no pick protection.
Tremolo plain_tremolo(float rate) {
    // With a constant input the signal stays in the low band, so the output is the modulation
    // alone and its period can be measured directly.
    return Tremolo(C::HarmonicTremolo, rate,
                   {{P::TremoloLowDepth, 1.0},
                    {P::TremoloHighDepth, 0.0},
                    {P::TremoloLampMs, 0.0},
                    {P::TremoloProtection, 0.0},
                    {P::WaveShape, 0.0}});
}

TEST(HarmonicTremolo, NoDepthAndNoTrimPassesTheInputExactly) {
    Tremolo t(C::HarmonicTremolo, 48000.0f, {{P::TremoloLowDepth, 0.0}, {P::TremoloHighDepth, 0.0}});
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 4000; ++i) {
        const float l = u(rng);
        const float r = i % 500 == 0 ? 0.9f : u(rng);  // picks change nothing either
        EXPECT_EQ(t(l, r), (StereoFrame{l, r})) << i;
    }
    // The output equals the input, yet the processor still holds state from the signal, so it
    // counts as at rest only after the reset.
    EXPECT_FALSE(t.at_rest());
    t.reset();
    EXPECT_TRUE(t.at_rest());
}

// DC sits in the low band and a signal at half the rate in the high band:
// their gains move against each other when the bands are half a cycle apart.
TEST(HarmonicTremolo, HalfACycleOfBandPhasePulsesTheBandsOppositely) {
    const float rate = 8000.0f;
    const auto make = [&] {
        return Tremolo(C::HarmonicTremolo, rate,
                       {{P::TremoloLowDepth, 1.0},
                        {P::TremoloHighDepth, 1.0},
                        {P::TremoloLampMs, 0.0},
                        {P::TremoloProtection, 0.0},
                        {P::StereoPhase, 0.0},
                        {P::TremoloBandPhase, 180.0}});
    };
    Tremolo low = make();
    Tremolo high = make();
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < 8000; ++i) {
        // A sign change on each frame is the highest frequency the rate can carry, 4 kHz here. The
        // absolute value taken below removes the alternation and leaves the band's gain.
        const float alternating = i % 2 == 0 ? 0.5f : -0.5f;
        const double x = std::abs(low(0.5f, 0.5f).left);
        const double y = std::abs(high(alternating, alternating).left);
        // The first 400 frames, 50 ms at this rate, are dropped so that the settling of the band
        // split does not distort the correlation.
        if (i >= 400) {
            a.push_back(x);
            b.push_back(y);
        }
    }
    const auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
    const double ma = mean(a);
    const double mb = mean(b);
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    // This is the correlation coefficient of the two gain curves: -1 means that one rises exactly
    // as the other falls.
    EXPECT_LT(ab / std::sqrt(aa * bb), -0.95);
}

TEST(HarmonicTremolo, DivisionsFollowTheClampedTempo) {
    const float rate = 8000.0f;
    struct Case {
        double division;
        double tempo;
        double hz;
    };
    // The frequency is tempo / 60 / beats. At 120 BPM a quarter note gives 2 Hz and an eighth
    // gives 4 Hz; 1000 BPM is held to 480, which gives 8 Hz. The slowest case, a third of a hertz,
    // takes 24000 frames per cycle, so 100000 frames hold about four.
    const Case cases[] = {
        {1.0, 120.0, 2.0},         // "1/4"
        {1.0, 10.0, 20.0 / 60.0},  // below 20 BPM
        {1.0, 1000.0, 8.0},        // above 480 BPM
        {4.0, 120.0, 4.0},         // "1/8"
        {0.0, 120.0, 3.2},         // free: the rate in Hz
    };
    for (const Case& c : cases) {
        Tremolo t = plain_tremolo(rate);
        t.set(P::TremoloDivision, c.division);
        std::vector<double> out;
        for (int i = 0; i < 100000; ++i) out.push_back(t(0.5f, 0.5f, c.tempo).left);
        EXPECT_NEAR(modulation_period(out), rate / c.hz, rate / c.hz * 2e-3) << c.division << " at " << c.tempo;
    }
}

TEST(HarmonicTremolo, APickEasesBothDepthsForItsRecovery) {
    const float rate = 48000.0f;
    Tremolo t(C::HarmonicTremolo, rate, {{P::TremoloProtection, 1.0}, {P::ReleaseMs, 95.0}, {P::TremoloLampMs, 0.0}});
    // 0.001 is -60 dB.
    for (int i = 0; i < 2000; ++i) t(0.001f, 0.001f);  // below the -40 dB floor: no pick
    EXPECT_EQ(t.state->amount, 0.0);
    t(0.9f, 0.2f);
    EXPECT_GT(t.state->amount, 0.95);
    const double after_pick = t.state->amount;
    // 95 ms at 48 frames per millisecond is 4560 frames, one recovery time, after which about 0.37
    // of the amount should remain.
    for (int i = 1; i < 95 * 48; ++i) t(0.0f, 0.0f);
    // The pick's tail holds it up for a few ms beyond the recovery's own e^-1.
    EXPECT_NEAR(t.state->amount / after_pick, std::exp(-1.0), 0.05);
    // Twenty more recovery times shrink the amount by about e^-20, or 2e-9, far under the limit
    // checked next.
    for (int i = 0; i < 20 * 95 * 48; ++i) t(0.0f, 0.0f);
    EXPECT_LT(t.state->amount, 1e-6);

    // At the LFO's trough a pick at full protection leaves its frame untouched; unprotected it is silenced.
    for (const double protection : {1.0, 0.0}) {
        Tremolo d(C::HarmonicTremolo, rate,
                  {{P::TremoloLowDepth, 1.0},
                   {P::TremoloHighDepth, 1.0},
                   {P::TremoloProtection, protection},
                   {P::TremoloLampMs, 0.0},
                   {P::WaveShape, 0.0},
                   {P::LfoRateHz, 24.0},
                   {P::TremoloBandPhase, 0.0}});
        // At 24 Hz a cycle lasts 2000 frames, so 1000 frames reach the trough. They are silent so
        // that no pick is detected before the one under test.
        for (int i = 0; i < 1000; ++i) d(0.0f, 0.0f);  // half a cycle
        EXPECT_NEAR(d(0.5f, 0.5f).left, protection == 1.0 ? 0.5f : 0.0f, 1e-6f) << protection;
    }
}

TEST(StereoMotion, TremoloAtFullDepthSwingsEachGainFromZeroToOne) {
    Motion m(C::StereoTremolo, 8000.0f, {{P::Depth, 1.0}, {P::Mix, 1.0}, {P::StereoPhase, 90.0}});
    // Both start outside the expected range, so the first frame replaces them. With an input of 1
    // the output is the gain itself.
    float low = 2.0f, high = -1.0f;
    for (int i = 0; i < 8000; ++i) {
        const StereoFrame f = m(1.0f, 1.0f);
        for (const float g : {f.left, f.right}) {
            low = std::min(low, g);
            high = std::max(high, g);
        }
    }
    EXPECT_GE(low, 0.0f);
    EXPECT_LT(low, 1e-4f);
    EXPECT_LE(high, 1.0f);
    EXPECT_GT(high, 1.0f - 1e-4f);
}

TEST(StereoMotion, AutoPanAtRestPansByBalanceAlone) {
    Motion m(C::AutoPan, 48000.0f, {{P::Depth, 0.0}, {P::Pan, 1.0}, {P::Mix, 1.0}});
    // Hard right gives gains of 0 and the square root of 2. Their squares add up to 2, the same as
    // for the two unity gains expected at the centre below.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(m(1.0f, 1.0f), (StereoFrame{0.0f, static_cast<float>(std::sqrt(2.0))}));
    m.set(P::Pan, 0.0);
    EXPECT_EQ(m(0.25f, -0.5f), (StereoFrame{0.25f, -0.5f}));
    // With no mix the dry input must come back unchanged, even with the pan hard left.
    m.set(P::Mix, 0.0);
    m.set(P::Pan, -1.0);
    EXPECT_EQ(m(0.25f, -0.5f), (StereoFrame{0.25f, -0.5f}));
}

TEST(StereoMotion, CycleInBeatsFollowsTheTempo) {
    const float rate = 8000.0f;
    struct Case {
        EffectKindCode code;
        double beats;
        double tempo;
        double hz;
    };
    // Half a beat at 120 BPM gives 4 Hz. At 6000 BPM the same cycle would be 200 Hz, and the
    // expected 30 Hz shows a ceiling on the resulting rate. Eight beats at 60 BPM take 64000
    // frames, so 200000 frames hold just over three cycles.
    const Case cases[] = {
        {C::StereoTremolo, 0.5, 120.0, 4.0},   {C::AutoPan, 0.5, 120.0, 4.0},
        {C::StereoTremolo, 8.0, 60.0, 0.125},  {C::StereoTremolo, 0.0, 120.0, 3.8},  // the rate in Hz
        {C::StereoTremolo, 0.5, 6000.0, 30.0},
    };
    for (const Case& c : cases) {
        Motion m(c.code, rate, {{P::Depth, 0.5}, {P::CycleBeats, c.beats}, {P::Mix, 1.0}});
        std::vector<double> out;
        for (int i = 0; i < 200000; ++i) out.push_back(m(1.0f, 1.0f, c.tempo).left);
        EXPECT_NEAR(modulation_period(out), rate / c.hz, rate / c.hz * 2e-3) << c.beats << " at " << c.tempo;
    }
}

}  // namespace
}  // namespace orrin::fx
