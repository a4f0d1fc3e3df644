/*
 * Checks a chorus effect against outputs worked out by hand: delay taps, shared modulation, the
 * rest state and the limits on its controls. A helper builds the effect from a few settings, and
 * another streams samples through one channel at a time. Channel state carries over between those
 * calls, so the rest test depends on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orrin/fx/graph/modulation.hpp"
#include "runtime_fixtures.hpp"

namespace orrin::fx {
namespace {

constexpr float kModulationRate = 48000.0f;
constexpr std::uint64_t kFrames = 2888;  // 60 ms + 8 at 48 kHz

// voices, rate, depth, spread, mix, base delay, excursion.
Chorus chorus(double voices, double depth, double spread, double mix) {
    // The tests' arithmetic relies on the fixed values here: 14 ms is 672 frames at 48 kHz, and 6
    // ms of excursion is 288.
    const double values[] = {voices, 0.8, depth, spread, mix, 14.0, 6.0};
    return chorus_new(kFrames, kModulationRate, values);
}

// Processes a copy, so the caller can reuse its input, while the channel keeps its history for the
// next call.
std::vector<float> run(ChorusChannel& channel, const std::vector<float>& in) {
    std::vector<float> out = in;
    chorus_channel_process(channel, out);
    return out;
}

// Length must be at least 1, since the first sample is written unconditionally.
std::vector<float> impulse(std::size_t length) {
    std::vector<float> x(length, 0.0f);
    x[0] = 1.0f;
    return x;
}

TEST(Chorus, DepthZeroOneVoiceIsAFixedDelayMixedIn) {
    Chorus c = chorus(1.0, 0.0, 0.7, 0.35);
    const std::vector<float> out = run(c.left, impulse(1400));
    for (std::size_t n = 0; n < out.size(); ++n) {
        // One still voice leaves the dry share 1 - 0.35 at frame 0 and the wet share 0.35 at frame
        // 672.
        const float expected = n == 0 ? 0.65f : n == 672 ? 0.35f : 0.0f;
        EXPECT_NEAR(out[n], expected, 1e-6f) << n;
    }
}

// Spread 0: four taps at 1, 1.27, 1.54, 1.81 x 14 ms, all swinging with one sine.
TEST(Chorus, SpreadZeroReadsFourTapsInPhase) {
    Chorus fixed = chorus(4.0, 0.0, 0.0, 1.0);
    const std::vector<float> out = run(fixed.left, impulse(1400));
    const double taps[] = {672.0, 853.44, 1034.88, 1216.32};
    for (std::size_t n = 1; n < out.size(); ++n) {
        bool near_tap = false;
        // A fractional tap such as 853.44 spreads over neighbouring samples, so a margin is left
        // around it.
        for (const double t : taps) near_tap = near_tap || std::fabs(static_cast<double>(n) - t) < 2.5;
        if (!near_tap) {
            EXPECT_EQ(out[n], 0.0f) << n;
        }
    }
    // This tap falls on a whole frame, so one of four voices gives exactly a quarter.
    EXPECT_NEAR(out[672], 0.25f, 1e-6f);
    // A ramp passes the cubic reads exactly: the output lags by the mean delay,
    // the mean centre plus the one shared swing.
    Chorus swinging = chorus(4.0, 1.0, 0.0, 1.0);
    std::vector<float> ramp(2400);
    for (std::size_t n = 0; n < ramp.size(); ++n) ramp[n] = static_cast<float>(n) / 1024.0f;
    const std::vector<float> lagged = run(swinging.left, ramp);
    const double rate_step = 2.0 * 3.141592653589793 * 0.8 / kModulationRate;
    // By frame 1400 the swing is about 42 frames, so the farthest tap, near 1258 back, already
    // reads the ramp and not the silence before it.
    for (std::size_t n = 1400; n < ramp.size(); n += 97) {
        const double swing = std::sin(rate_step * static_cast<double>(n)) * 6.0 * 48.0;
        const double lag = 672.0 * (1.0 + 1.27 + 1.54 + 1.81) / 4.0 + swing;
        EXPECT_NEAR(lagged[n] * 1024.0, static_cast<double>(n) - lag, 0.05) << n;
    }
}

TEST(Chorus, RestsOnlyOnceTheLastSoundIsOverwritten) {
    Chorus c = chorus(3.0, 0.5, 0.7, 0.35);
    std::vector<float> sound(40, 0.5f);
    run(c.left, sound);
    run(c.right, sound);
    EXPECT_FALSE(chorus_at_rest(c));
    // One frame short of the buffer length, so the last sound sample is still held.
    run(c.left, std::vector<float>(kFrames - 1, 0.0f));
    run(c.right, std::vector<float>(kFrames - 1, 0.0f));
    EXPECT_FALSE(chorus_at_rest(c));
    // Clears the left channel alone; the right still holds a sample, so the whole is not at rest.
    run(c.left, {0.0f});
    EXPECT_FALSE(chorus_at_rest(c));
    run(c.right, {0.0f});
    EXPECT_TRUE(chorus_at_rest(c));

    run(c.left, sound);
    chorus_channel_reset(c.left);
    EXPECT_TRUE(chorus_at_rest(c));
    EXPECT_EQ(c.left.buffer.write_position(), 0u);
}

TEST(Chorus, ValuesAreDefaultedAndClamped) {
    const double nan = std::nan("");
    // NaN takes the default, while out-of-range numbers go to the nearest limit: depth 7 becomes
    // 1, base delay 100 becomes 30.
    const double values[] = {nan, nan, 7.0, -1.0, nan, 100.0, nan};
    const ChorusControls s = chorus_controls(values);
    EXPECT_EQ(s.voices, 1u);
    EXPECT_EQ(s.lfo_rate_hz, 0.8f);
    EXPECT_EQ(s.depth, 1.0f);
    EXPECT_EQ(s.spread, 0.0f);
    EXPECT_EQ(s.mix, 0.35f);
    EXPECT_EQ(s.base_delay_ms, 30.0f);
    EXPECT_EQ(s.max_depth_ms, 6.0f);
    const double many[] = {9.5, 1.0, 0.5, 0.5, 0.5, 14.0, 6.0};
    EXPECT_EQ(chorus_controls(many).voices, 4u);

    // A change glides the depth and mix; the same values leave everything alone.
    Chorus c = chorus(3.0, 0.5, 0.7, 0.35);
    const double next[] = {3.0, 0.8, 0.5, 0.7, 1.0, 14.0, 6.0};
    chorus_update(c, next);
    EXPECT_EQ(c.right.mix.target, 1.0f);
    // The update moves the target alone; the value waits for processing to glide.
    EXPECT_EQ(c.right.mix.value, 0.35f);
}

}  // namespace
}  // namespace orrin::fx
