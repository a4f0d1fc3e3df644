/*
 * Checks the envelope from its settings through to idle: how bad settings are replaced, how long
 * attack and release last in samples, and which stage follows which. The tests step an envelope
 * one sample at a time and count the steps against the configured milliseconds at 48 kHz.
 */
#include "orrin/synth/envelope/adsr.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orrin::synth {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(Adsr, SanitisesEachFieldToItsDefaultThenItsRange) {
    EXPECT_EQ(sanitize_adsr({kNan, kNan, kNan, kNan}), (AdsrConfig{5.0f, 150.0f, 0.7f, 250.0f}));
    EXPECT_EQ(sanitize_adsr({0.0f, 0.0f, -1.0f, 0.0f}), (AdsrConfig{0.5f, 1.0f, 0.0f, 2.0f}));
    const float inf = std::numeric_limits<float>::infinity();
    // Infinity is treated like NaN: the release of -inf takes the default 250, not the lower limit
    // 2.
    EXPECT_EQ(sanitize_adsr({1e9f, 1e9f, 2.0f, -inf}), (AdsrConfig{20000.0f, 20000.0f, 1.0f, 250.0f}));
    EXPECT_EQ(AdsrEnvelope({}, kNan).sample_rate(), 48000.0f);
    EXPECT_EQ(AdsrEnvelope({}, 100.0f).sample_rate(), 8000.0f);
}

TEST(Adsr, AttackCrossesOneAfterTheAttackTime) {
    AdsrEnvelope env({.attack_ms = 10.0f, .decay_ms = 100.0f, .sustain = 0.5f, .release_ms = 100.0f}, 48000.0f);
    env.start();
    int steps = 0;
    while (env.stage() == AdsrStage::Attack) {
        env.step();
        ++steps;
    }
    // 10 ms at 48 kHz is 480 samples; the slack allows for rounding in the recurrence.
    EXPECT_NEAR(steps, 480, 2);
    EXPECT_EQ(env.level(), 1.0f);
    EXPECT_EQ(env.stage(), AdsrStage::Decay);
}

TEST(Adsr, SustainOneEntersSustainAtTheFirstDecayStep) {
    AdsrEnvelope env({.attack_ms = 0.5f, .decay_ms = 50.0f, .sustain = 1.0f, .release_ms = 10.0f}, 48000.0f);
    env.start();
    while (env.stage() == AdsrStage::Attack) env.step();
    env.step();
    EXPECT_EQ(env.stage(), AdsrStage::Sustain);
}

TEST(Adsr, ReleaseEndsAtTheFloorAndConfigureKeepsLevelAndStage) {
    AdsrEnvelope env({.attack_ms = 1.0f, .decay_ms = 1.0f, .sustain = 0.6f, .release_ms = 20.0f}, 48000.0f);
    env.start();
    // Attack and decay last about 48 samples each, so 2000 steps end well inside sustain.
    for (int i = 0; i < 2000; ++i) env.step();
    EXPECT_EQ(env.stage(), AdsrStage::Sustain);
    const float level = env.level();
    env.configure({.attack_ms = 1.0f, .decay_ms = 1.0f, .sustain = 0.2f, .release_ms = 40.0f});
    EXPECT_EQ(env.level(), level);
    EXPECT_EQ(env.stage(), AdsrStage::Sustain);
    env.release();
    // The new 40 ms release gives 1920 samples of full time. From 0.6 the fraction is about 0.87,
    // so roughly 1669 steps are expected.
    int steps = 0;
    // Starts away from zero so that a loop that never ran would fail the check below.
    float last = 1.0f;
    while (!env.is_idle()) {
        last = env.step();
        ++steps;
    }
    EXPECT_EQ(last, 0.0f);
    // From level L the release reaches the floor after ln((L + 1e-4) / 2e-4) / ln(10001) of its time.
    EXPECT_NEAR(steps, 1920.0 * std::log((level + 1e-4) / 2e-4) / std::log(10001.0), 3.0);
    // Release of an idle envelope does nothing.
    env.release();
    EXPECT_TRUE(env.is_idle());
}

}  // namespace
}  // namespace orrin::synth
