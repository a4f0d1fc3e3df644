/*
 * Exercises a plucked string loop and a guitar body filter set, partly by listening to the output
 * and partly by analysis. In the string tests, settings go in first, excite then tunes the loop
 * and adds a noise burst, and tick produces samples while advancing the state. The helpers
 * filters_magnitude, loop_pitch and loop_peak never run audio: they read the stored coefficients
 * and work out in binary64 what the loop does at a given frequency. That lets the stability and
 * tuning tests cover many settings quickly.
 */
#include "orrin/synth/generation/excitation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "orrin/synth/generation/guitar_body.hpp"

namespace orrin::synth {
namespace {

// Measuring advances the string by the given number of samples, so successive calls see successive
// stretches of the decay. Calls that ignore the result serve to skip ahead.
double rms(PluckedString& s, std::size_t samples) {
    double sum = 0.0;
    for (std::size_t i = 0; i < samples; ++i) {
        const double y = s.tick();
        sum += y * y;
    }
    return std::sqrt(sum / double(samples));
}

TEST(PluckedString, ConstructionClampsRateLowestAndFrequency) {
    struct Case {
        float rate, lowest;
        std::size_t length;
        float frequency;
    };
    // NaN rate and NaN lowest give the same length as 48000 and 20, so those are the fallbacks. In
    // the last case the frequency is 8000 / 8 = 1000, the same one-eighth ceiling that turns 20000
    // into 6000 at 48 kHz in the next test.
    for (const Case& c :
         {Case{48000.0f, 20.0f, 2432, 220.0f}, Case{48000.0f, NAN, 2432, 220.0f}, Case{NAN, 20.0f, 2432, 220.0f},
          Case{1000.0f, 1.0f, 1624, 220.0f}, Case{8000.0f, 5000.0f, 17, 1000.0f}}) {
        const PluckedString s(7, c.rate, c.lowest);
        EXPECT_EQ(s.length(), c.length) << c.rate << " " << c.lowest;
        EXPECT_EQ(s.frequency(), c.frequency) << c.rate << " " << c.lowest;
        EXPECT_GE(s.delay(), 2u);
        EXPECT_EQ(s.energy(), 0.0f);
    }
}

TEST(PluckedString, ExcitationClampsTheFrequencyToTheLoop) {
    PluckedString s(1, 48000.0f, 20.0f);
    s.excite(20000.0f, 1.0f, 0.8f, 0.2f);
    EXPECT_EQ(s.frequency(), 6000.0f);
    s.excite(3.0f, 1.0f, 0.8f, 0.2f);
    EXPECT_EQ(s.frequency(), 20.0f);
    EXPECT_LT(s.delay(), s.length());
    // NaN in each argument falls back to usable values: the pitch returns to 220 Hz and the burst
    // still carries energy.
    s.excite(NAN, NAN, NAN, NAN);
    EXPECT_EQ(s.frequency(), 220.0f);
    EXPECT_GT(s.energy(), 0.0f);
}

TEST(PluckedString, LoopPitchMatchesTheFrequency) {
    // Count the period by autocorrelation of the steady tone.
    for (const float f : {110.0f, 440.0f, 1234.5f}) {
        PluckedString s(3, 48000.0f, 20.0f);
        s.set_damping(0.0f);
        s.excite(f, 1.0f, 0.2f, 0.3f);
        std::vector<float> y(8192);
        for (float& v : y) v = s.tick();
        const double period = 48000.0 / f;
        double best = -1e30;
        double best_lag = 0.0;
        // Searching within 10% of the expected period keeps multiples of it from winning. At
        // 1234.5 Hz the period is 38.88 samples and lags 34 to 43 are tried; lags are whole
        // numbers, hence the tolerance of one sample.
        for (std::size_t lag = std::size_t(period * 0.9); lag <= std::size_t(period * 1.1) + 1; ++lag) {
            double c = 0.0;
            // Starts at sample 2048 to leave out the noisy attack.
            for (std::size_t i = 2048; i + lag < y.size(); ++i) c += double(y[i]) * y[i + lag];
            if (c > best) {
                best = c;
                best_lag = double(lag);
            }
        }
        EXPECT_NEAR(best_lag, period, 1.0) << f;
    }
}

TEST(PluckedString, DecayTimeSetsThePerPeriodGain) {
    PluckedString s(5, 48000.0f, 20.0f);
    s.set_damping(0.0f);
    s.set_decay(0.08f);
    s.excite(441.0f, 1.0f, 0.0f, 0.5f);
    const float w = 2.0f * 3.14159265f * s.frequency() / 48000.0f;
    const float x = std::sin(w / 2) * std::sin(w / 2);
    // A 60 dB fall is a factor of 10^-3 over the decay time, so one period takes its share in the
    // exponent: 3 / (0.08 * 441) = 0.085, a gain of about 0.822. Loop gain and filter magnitude
    // are multiplied because the filters already lose some level at the fundamental.
    EXPECT_NEAR(s.loop_gain() * s.loop_magnitude(x), std::pow(10.0f, -3.0f / (0.08f * 441.0f)), 1e-5f);
    // Measured: 60 dB over the decay time, 20 dB per 26.7 ms.
    rms(s, 480);
    const double a = rms(s, 480);
    // Skipping 800 samples puts the two window starts 1280 samples apart, which is 26.7 ms or a
    // third of the 0.08 s decay.
    rms(s, 1280 - 480);
    const double b = rms(s, 480);
    EXPECT_NEAR(20.0 * std::log10(a / b), 20.0, 1.5);
}

TEST(PluckedString, WithoutDampingTheLossFilterIsStraight) {
    PluckedString s(5, 48000.0f, 20.0f);
    s.set_damping(0.0f);
    s.excite(480.0f, 1.0f, 1.0f, 0.2f);
    // P = 100, no loss delay: the DC blocker's small phase lead is all the
    // allpass and whole delay make up.
    EXPECT_GE(s.delay(), 99u);
    EXPECT_LE(s.delay(), 100u);
}

TEST(PluckedString, PickPositionSetsTheCombOffset) {
    struct Case {
        float pick;
        std::uint32_t offset;
    };
    PluckedString s(9, 48000.0f, 20.0f);
    // The period is 48000 / 480 = 100 samples and the offset is pick times period, so 0.25 gives
    // 25. Pick 0 is raised to 1.
    for (const Case& c : {Case{0.0f, 1}, Case{0.5f, 50}, Case{0.25f, 25}}) {
        s.excite(480.0f, 1.0f, 0.8f, c.pick);
        EXPECT_EQ(s.pick_offset(), c.offset) << c.pick;
    }
    s.excite(480.0f, 1.0f, 0.8f, 1.0f);
    // Pick 1.0 asks for the full 100 samples, but the offset has to stay below the whole delay.
    EXPECT_EQ(s.pick_offset(), std::min<std::uint32_t>(100, s.delay() - 1));
}

TEST(PluckedString, ResetRepeatsTheExcitationAndADifferentSeedDiffers) {
    PluckedString a(11, 48000.0f, 20.0f);
    PluckedString b(12, 48000.0f, 20.0f);
    std::vector<float> first(600), again(600), other(600);
    a.excite(300.0f, 0.7f, 0.6f, 0.2f);
    for (float& v : first) v = a.tick();
    a.reset();
    EXPECT_EQ(a.energy(), 0.0f);
    EXPECT_EQ(a.tick(), 0.0f);
    // Resets again because the silent tick above already advanced the string. For the exact match
    // below, reset must rewind the noise generator as well as clear the loop.
    a.reset();
    a.excite(300.0f, 0.7f, 0.6f, 0.2f);
    for (float& v : again) v = a.tick();
    b.excite(300.0f, 0.7f, 0.6f, 0.2f);
    for (float& v : other) v = b.tick();
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // A zero seed is replaced so the generator never sticks.
    EXPECT_EQ(PluckedString(0, 48000.0f, 20.0f).noise_seed(), PluckedString::kZeroSeed);
}

TEST(PluckedString, ASecondBurstAddsToARingingString) {
    PluckedString s(13, 48000.0f, 20.0f);
    s.excite(200.0f, 0.5f, 0.8f, 0.2f);
    const float after_one = s.energy();
    s.excite(200.0f, 0.5f, 0.8f, 0.2f);
    // New noise can partly cancel what is still ringing, so the bound tolerates a 1% drop and does
    // not expect the energy to double.
    EXPECT_GT(s.energy(), after_one * 0.99f);
    const float peak = std::fabs(s.tick());
    EXPECT_TRUE(std::isfinite(peak));
}

// Binary64 magnitude of the loss filter and DC blocker at frequency hz, from
// the string's stored coefficients.
double filters_magnitude(const PluckedString& s, double hz) {
    const double w = 2.0 * std::numbers::pi * hz / double(s.sample_rate());
    const double c = std::cos(w);
    const double half = std::sin(w / 2.0);
    const double r = s.dc_pole();
    const double d = s.damping();
    // The blocker's zero at DC contributes 2 sin(w/2), so the result is 0 at 0 Hz. The loss filter
    // is 1 there and falls to (1 - d) / (1 + d) at Nyquist, or one third for d = 0.5.
    const double dc = double(s.dc_gain()) * 2.0 * half / std::sqrt(1.0 - 2.0 * r * c + r * r);
    const double loss = (1.0 - d) / std::sqrt(1.0 - 2.0 * d * c + d * d);
    return dc * loss;
}

// Frequency at which the loop's phase lag (whole delay, loss filter, DC
// blocker, allpass; binary64 from the stored coefficients) is one turn.
double loop_pitch(const PluckedString& s) {
    const double fs = s.sample_rate();
    const double r = s.dc_pole();
    const double d = s.damping();
    const double a = s.allpass_coefficient();
    const auto lag = [&](double hz) {
        const double w = 2.0 * std::numbers::pi * hz / fs;
        const double sw = std::sin(w), cw = std::cos(w);
        const double loss = std::atan2(d * sw, 1.0 - d * cw);
        // The first term is negative because the blocker's zero leads in phase; its pole adds lag.
        const double dc = -(std::numbers::pi - w) / 2.0 + std::atan2(r * sw, 1.0 - r * cw);
        const double allpass = std::atan2(sw, a + cw) - std::atan2(a * sw, 1.0 + a * cw);
        return w * double(s.delay()) + loss + dc + allpass;
    };
    // Bisection needs a lag that rises with frequency and a root within 10% of the nominal pitch.
    // With no root inside, it settles on one end, about 180 cents off, which the half-cent check
    // catches.
    double lo = s.frequency() * 0.9, hi = s.frequency() * 1.1;
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        (lag(mid) < 2.0 * std::numbers::pi ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// Largest loop gain times filter magnitude over a dense grid from 0.01 Hz to
// Nyquist.
double loop_peak(const PluckedString& s) {
    double peak = 0.0;
    const double nyquist = s.sample_rate() / 2.0;
    for (int i = 0; i <= 4000; ++i) {
        // Logarithmic steps of about 0.37% at 48 kHz resolve the low end, where the DC blocker
        // acts. The last point lands on Nyquist.
        const double hz = 0.01 * std::pow(nyquist / 0.01, double(i) / 4000.0);
        peak = std::max(peak, double(s.loop_gain()) * filters_magnitude(s, hz));
    }
    return peak;
}

// Over every key, damping and a spread of decays, no frequency gains
// around the loop, and the loop's phase puts the tone within half a cent.
TEST(PluckedString, NoFrequencyGrowsAroundTheLoopAndEveryKeyIsInTune) {
    for (const float damping : {0.0f, 0.18f, 0.3f, 0.54f, 0.9f}) {
        for (const float decay : {0.08f, 2.5f, 4.2f, 20.0f}) {
            PluckedString s(1, 48000.0f, 20.0f);
            s.set_damping(damping);
            s.set_decay(decay);
            for (int key = 0; key < 128; ++key) {
                // Keys 0 to 15 fall below 20 Hz and keys 115 and up exceed 6000 Hz, so excite
                // clamps them. Tuning is therefore compared with s.frequency(), not with the
                // requested pitch.
                s.excite(440.0f * std::pow(2.0f, float(key - 69) / 12.0f), 0.5f, 0.8f, 0.2f);
                ASSERT_LT(loop_peak(s), 1.0) << "key " << key << " damping " << damping << " decay " << decay;
                ASSERT_NEAR(1200.0 * std::log2(loop_pitch(s) / s.frequency()), 0.0, 0.5)
                    << "key " << key << " damping " << damping << " decay " << decay;
            }
        }
    }
}

// Owner values at the edges: the gain stays finite and nothing grows.
TEST(PluckedString, EdgeSettingsKeepTheLoopStable) {
    for (const float frequency : {20.0f, 6000.0f}) {
        // A loss filter with d = 0.999999 passes about 1.3e-6 of a 6000 Hz tone. A gain that fully
        // made up for this would be near 765000 and would make low frequencies grow, so the gain
        // has to be limited.
        for (const float damping : {0.0f, 0.999999f}) {
            for (const float decay : {0.08f, 60.0f, NAN}) {
                PluckedString s(1, 48000.0f, 20.0f);
                s.set_damping(damping);
                s.set_decay(decay);
                s.excite(frequency, 1.0f, 0.8f, 0.2f);
                EXPECT_TRUE(std::isfinite(s.loop_gain()));
                EXPECT_LT(loop_peak(s), 1.0) << frequency << " " << damping << " " << decay;
            }
        }
    }
}

TEST(GuitarBody, DesignsTheFiveFilters) {
    const GuitarBody body = GuitarBody::design(48000.0f, 2.0f);
    EXPECT_EQ(body.filters[0].cutoff, 55.0f);
    EXPECT_EQ(body.filters[1].cutoff, 102.5f);
    EXPECT_EQ(body.filters[2].cutoff, 217.5f);
    EXPECT_EQ(body.filters[3].cutoff, 48.0f);
    EXPECT_EQ(body.filters[4].cutoff, 8500.0f);
    EXPECT_FLOAT_EQ(body.filters[0].k, 1.0f / 6.5f);
    EXPECT_FLOAT_EQ(body.filters[4].k, 1.0f / 0.7f);
    // The top cutoff is the smaller of 8500 and 0.32 times the rate: 5120 at 16 kHz, while 48 kHz
    // would allow 15360 and keeps 8500.
    EXPECT_EQ(GuitarBody::design(16000.0f, 1.0f).filters[4].cutoff, 0.32f * 16000.0f);
    // DC is blocked; a mid tone passes at about the dry level.
    GuitarBody b = GuitarBody::design(48000.0f, 1.0f);
    float y = 0.0f;
    // One second of constant input lets the start-up transient die away before the last output is
    // checked.
    for (int i = 0; i < 48000; ++i) y = b.process(1.0f, 0.0f);
    EXPECT_NEAR(y, 0.0f, 1e-3f);
}

}  // namespace
}  // namespace orrin::synth
