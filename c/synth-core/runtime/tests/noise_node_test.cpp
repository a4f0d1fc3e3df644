/*
 * Drives the coloured noise node sample by sample and checks its seeding, restarts, amplitude,
 * control shifts and allocation behaviour. Each test builds a state from a parameter array, then
 * steps it through a helper that collects three outputs per sample. The state carries the random
 * sequence and filter histories from one step to the next, so consecutive runs on one state
 * continue the stream unless a reset intervenes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "orrin/synth/modular/nodes/adapters/noise.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// level, slope, start, end, reference, seed, restart on note, offset
std::array<float, 8> params(float seed = 0.0f) { return {1.0f, -3.0103f, 20.0f, 20000.0f, 1000.0f, seed, 0.0f, 0.0f}; }

// reset, slope offset, start, end, reference shifts, amplitude
std::vector<std::array<float, 3>> run(ColoredNoiseState& s, const std::array<float, 8>& p, int n,
                                      std::array<float, 6> in = {0, 0, 0, 0, 0, 1}) {
    std::vector<std::array<float, 3>> out(n);
    for (int i = 0; i < n; ++i) noise_node_step(s, in, p, out[i], 48000.0f);
    return out;
}

// Picks output 2, on which the tests compare random sequences; output 0 is the one that amplitude
// and offset act on.
std::vector<float> whites(const std::vector<std::array<float, 3>>& v) {
    std::vector<float> w;
    for (const auto& x : v) w.push_back(x[2]);
    return w;
}

TEST(NoiseNode, StreamAndSeedDecideTheSequence) {
    ColoredNoiseState a = noise_node_new(false, 8, 7, params(5), 48000.0f);
    ColoredNoiseState b = noise_node_new(false, 8, 7, params(5), 48000.0f);
    ColoredNoiseState c = noise_node_new(false, 8, 7, params(6), 48000.0f);
    // Keeps seed 5 but changes the flag and the stream number from 7 to 8, so the seed alone must
    // not fix the sequence.
    ColoredNoiseState d = noise_node_new(true, 8, 8, params(5), 48000.0f);
    const auto wa = whites(run(a, params(5), 64));
    EXPECT_EQ(wa, whites(run(b, params(5), 64)));
    EXPECT_NE(wa, whites(run(c, params(6), 64)));
    EXPECT_NE(wa, whites(run(d, params(5), 64)));
    // The fraction is cut off, not rounded. Narrowing this double to float first would give
    // 16777216, so the conversion has to work on the double. Negative and NaN seeds become 0, and
    // too large ones stop at the 32-bit maximum.
    EXPECT_EQ(noise_seed_word(16777215.9), 16777215u);
    EXPECT_EQ(noise_seed_word(-3.0f), 0u);
    EXPECT_EQ(noise_seed_word(NAN), 0u);
    EXPECT_EQ(noise_seed_word(1e12), UINT32_MAX);
}

TEST(NoiseNode, RisingResetRestartsOnce) {
    const auto p = params(1);
    ColoredNoiseState s = noise_node_new(false, 4, 2, p, 48000.0f);
    const auto first = run(s, p, 10);
    // Reset is high for all ten samples, but only the first follows a low one from the run before,
    // so only that sample restarts the node.
    const auto again = run(s, p, 10, {1, 0, 0, 0, 0, 1});
    EXPECT_EQ(again[0], first[0]);  // restarted: same first draw and cleared histories
    EXPECT_EQ(again[9], first[9]);  // held high: no second restart
    noise_node_restart(s, p);
    EXPECT_EQ(run(s, p, 1)[0], first[0]);
}

TEST(NoiseNode, AmplitudeInvertsAudioOnly) {
    auto p = params(3);
    p[7] = 0.25f;  // offset
    ColoredNoiseState a = noise_node_new(true, 6, 1, p, 48000.0f);
    ColoredNoiseState b = noise_node_new(true, 6, 1, p, 48000.0f);
    const auto plus = run(a, p, 20);
    const auto minus = run(b, p, 20, {0, 0, 0, 0, 0, -1});
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(plus[i][1], minus[i][1]);
        // The offset is added after the amplitude and keeps its sign, so it is taken off both
        // sides before they are compared as mirror images.
        EXPECT_NEAR(plus[i][0] - 0.25f, -(minus[i][0] - 0.25f), 1e-6f);
        EXPECT_NE(plus[i][0], minus[i][0]);
    }
}

TEST(NoiseNode, ShiftsScaleTheRange) {
    const auto p = params();
    // Shifts are in semitones: 12 doubles 20 Hz to 40 Hz. The 300 of the next check would be 25
    // octaves but is held to 16, a factor of 65536.
    EXPECT_EQ(noise_controls(p, 0, 12, 0, 0).range_start_hz, 40.0f);
    EXPECT_EQ(noise_controls(p, 0, 300, 0, 0).range_start_hz, 20.0f * 65536.0f);
    EXPECT_EQ(noise_controls(p, 0, 0, -12, 0).range_end_hz, 10000.0f);
    EXPECT_EQ(noise_controls(p, 1.0f, 0, 0, 24).unity_hz, 4000.0f);
    EXPECT_EQ(noise_controls(p, 1.0f, 0, 0, 0).slope_db_per_octave, -3.0103f + 1.0f);
}

TEST(NoiseNode, StepsAllocateNothing) {
    const auto p = params(9);
    ColoredNoiseState s = noise_node_new(true, 32, 3, p, 48000.0f);
    std::array<float, 3> out{};
    testing::AllocationGuard guard;
    float sum = 0.0f;
    for (int i = 0; i < 5000; ++i) {
        // Raises reset for one sample in 500 and cycles the start shift through 0 to 6, so
        // restarts and range changes also run under the guard.
        const std::array<float, 6> in{float(i % 500 == 0), 0.0f, float(i % 7), 0.0f, 0.0f, 1.0f};
        noise_node_step(s, in, p, out, 48000.0f);
        sum += out[0];
    }
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace orrin::synth
