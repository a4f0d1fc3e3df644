/*
 * Runs the slew node frame by frame at 48000 Hz, under both its rate law and its time-constant
 * law. The state holds the current value between frames, so consecutive steps in a test build on
 * each other. A helper wraps the float form and returns the five outputs, while one test calls the
 * double form directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "orrin/synth/modular/nodes/adapters/slew_node.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// rise, fall, reset value, reset on note, gain, offset
constexpr std::array<float, 6> kRates{24.0f, 36.0f, 0.0f, 0.0f, 1.0f, 0.0f};
// Same layout as kRates, but under the time-constant law the first two slots are read as times.
constexpr std::array<float, 6> kTimes{120.0f, 250.0f, 0.0f, 0.0f, 1.0f, 0.0f};

// target, reset, bypass, hold, rise_offset, fall_offset
std::array<float, 5> step(SlewNodeState& s, std::array<float, 6> in, const std::array<float, 6>& p = kRates) {
    // Output 1 is the slewed value and output 0 the same value after gain and offset. Outputs 2
    // and 3 flag rising and falling, and output 4 is the movement flag.
    std::array<float, 5> out{};
    slew_node_step(s, in, p, out, 48000.0f);
    return out;
}

TEST(SlewNode, RiseRateLandsExactlyOnTheTarget) {
    SlewNodeState s = slew_node_new(SlewLawMode::Rates, kRates, 48000.0f);
    std::array<float, 5> out{};
    // A rise of 24 per second is 24/48000 = 0.0005 per frame, so the target of 1 takes 2000
    // frames, with 0.5 at frame 1000. The last step has to land on exactly 1, whatever rounding
    // the sum has gathered, and still counts as rising.
    for (int i = 1; i <= 2000; ++i) {
        out = step(s, {1.0f, 0, 0, 0, 0, 0});
        ASSERT_LE(out[1], 1.0f);
        if (i == 1000) {
            EXPECT_NEAR(out[1], 0.5f, 1e-6f);
        }
        ASSERT_EQ(out[2], 1.0f) << i;
    }
    EXPECT_EQ(out[1], 1.0f);
    out = step(s, {1.0f, 0, 0, 0, 0, 0});
    EXPECT_EQ(out[4], 0.0f);  // arrived: no more movement
}

TEST(SlewNode, TimeConstantsNeverOvershoot) {
    // The fixed seed gives the same targets on every run.
    std::mt19937 g(4);
    std::uniform_real_distribution<float> target(-10.0f, 10.0f);
    SlewNodeState s = slew_node_new(SlewLawMode::TimeConstants, kTimes, 48000.0f);
    float value = 0.0f;
    for (int k = 0; k < 50; ++k) {
        const float t = target(g);
        for (int i = 0; i < 300; ++i) {
            const float before = value;
            value = step(s, {t, 0, 0, 0, 0, 0}, kTimes)[1];
            // Each frame must stay between the previous value and the target, which rules out
            // overshoot in either direction.
            ASSERT_GE(value, std::min(before, t));
            ASSERT_LE(value, std::max(before, t));
        }
    }
}

TEST(SlewNode, ResetBypassAndHold) {
    auto p = kRates;
    p[2] = 5.0f;  // reset value
    p[4] = 2.0f;  // gain
    p[5] = 1.0f;  // offset
    SlewNodeState s = slew_node_new(SlewLawMode::Rates, p, 48000.0f);
    // Runs one frame with reset low, so that the next one is an edge. The value starts at 5 and
    // falls slightly towards 0, which is why the jump back to 5 reads as rising.
    step(s, {0.0f, 0, 0, 0, 0, 0}, p);
    std::array<float, 5> out = step(s, {0.0f, 1.0f, 0, 0, 0, 0}, p);  // reset edge publishes 5
    EXPECT_EQ(out[1], 5.0f);
    // Gain and offset apply after the slew: 5 × 2 + 1 = 11.
    EXPECT_EQ(out[0], 11.0f);
    EXPECT_EQ(out[4], 1.0f);
    EXPECT_EQ(out[2], 1.0f);
    out = step(s, {0.0f, 1.0f, 0, 0, 0, 0}, p);  // held high: follows again
    EXPECT_LT(out[1], 5.0f);
    EXPECT_EQ(out[3], 1.0f);
    out = step(s, {-3.0f, 0, 1.0f, 1.0f, 0, 0}, p);  // bypass wins over hold
    EXPECT_EQ(out[1], -3.0f);
    out = step(s, {7.0f, 0, 0, 1.0f, 0, 0}, p);  // hold keeps the value
    EXPECT_EQ(out[1], -3.0f);
    EXPECT_EQ(out[4], 0.0f);
}

TEST(SlewNode, WideFormAndNoteStart) {
    const std::array<double, 6> p{24.0, 36.0, 0.5, 1.0, 1.0, 0.0};
    SlewNodeState s = slew_node_new(SlewLawMode::Rates, p, 48000.0f);
    EXPECT_EQ(s.law.value, 0.5);
    std::array<double, 5> out{};
    for (int i = 0; i < 100; ++i) slew_node_step(s, std::array<double, 6>{1.0, 0, 0, 0, 0, 0}, p, out, 48000.0f);
    // Starting at the reset value 0.5, 100 frames of 0.0005 add 0.05. The tolerance is finer than
    // float resolution, so the value must be kept in double throughout.
    EXPECT_NEAR(out[1], 0.55, 1e-12);
    // The note start takes the value it is given, not the 0.5 in the parameters, and leaves the
    // rise control as it was.
    slew_note_start(s, -2.0f);
    EXPECT_EQ(s.law.value, -2.0);
    EXPECT_EQ(s.law.rise_control, 24.0f);
}

TEST(SlewNode, StepsAllocateNothing) {
    SlewNodeState s = slew_node_new(SlewLawMode::TimeConstants, kTimes, 48000.0f);
    testing::AllocationGuard guard;
    float sum = 0.0f;
    // Target and rise offset change from frame to frame, and a NaN or infinity in any output 0
    // would carry through to the sum.
    for (int i = 0; i < 5000; ++i) sum += step(s, {float(i % 100), 0, 0, 0, float(i % 3), 0}, kTimes)[0];
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace orrin::synth
