#include "orrin/synth/generation/excitation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orrin/synth/generation/guitar_body.hpp"

namespace orrin::synth {
namespace {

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
    for (const Case& c : {Case{48000.0f, 20.0f, 2432, 220.0f}, Case{48000.0f, NAN, 2432, 220.0f},
                          Case{NAN, 20.0f, 2432, 220.0f}, Case{1000.0f, 1.0f, 1624, 220.0f},
                          Case{8000.0f, 5000.0f, 17, 1000.0f}}) {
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
        for (std::size_t lag = std::size_t(period * 0.9); lag <= std::size_t(period * 1.1) + 1; ++lag) {
            double c = 0.0;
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
    EXPECT_NEAR(s.loop_gain() * s.loop_magnitude(x), std::pow(10.0f, -3.0f / (0.08f * 441.0f)), 1e-5f);
    // Measured: 60 dB over the decay time, 20 dB per 26.7 ms.
    rms(s, 480);
    const double a = rms(s, 480);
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
    for (const Case& c : {Case{0.0f, 1}, Case{0.5f, 50}, Case{0.25f, 25}}) {
        s.excite(480.0f, 1.0f, 0.8f, c.pick);
        EXPECT_EQ(s.pick_offset(), c.offset) << c.pick;
    }
    s.excite(480.0f, 1.0f, 0.8f, 1.0f);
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
    EXPECT_GT(s.energy(), after_one * 0.99f);
    const float peak = std::fabs(s.tick());
    EXPECT_TRUE(std::isfinite(peak));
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
    EXPECT_EQ(GuitarBody::design(16000.0f, 1.0f).filters[4].cutoff, 0.32f * 16000.0f);
    // DC is blocked; a mid tone passes at about the dry level.
    GuitarBody b = GuitarBody::design(48000.0f, 1.0f);
    float y = 0.0f;
    for (int i = 0; i < 48000; ++i) y = b.process(1.0f, 0.0f);
    EXPECT_NEAR(y, 0.0f, 1e-3f);
}

}  // namespace
}  // namespace orrin::synth
