/*
 * Checks the expander both frame by frame through expander_process and one dB level at a time
 * through expander_gate_step. The frame tests copy kDefaults, change controls by index and build a
 * state with expander_new for one look-ahead and rate. That state carries the delay and the gate
 * memory from frame to frame, so results depend on everything fed before. The step tests mostly
 * start from hand-made channel states, which makes the expected reduction easy to work out.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "orrin/fx/gate/lookahead.hpp"

namespace orrin::fx {
namespace {

using Controls = std::array<double, kExpanderControls>;
// threshold, ratio, knee, range, hysteresis, attack, hold, release, peak
// release, rms blend, detector, low cut, high cut, link, listen, mix
constexpr Controls kDefaults = {-40.0, 3.0,  6.0,  30.0, 4.0, 0.8, 25.0, 90.0,
                                12.0,  0.25, 10.0, 80.0, 0.0, 1.0, 0.0,  1.0};

TEST(Expander, LongLookAheadDelaysTheDryPathAndTheHold) {
    for (const double rate : {48000.0, 96000.0}) {
        Controls c = kDefaults;
        c[15] = 0.0;  // dry only
        auto state = expander_new(c, ExpanderLookahead::Long, rate);
        // The look-ahead is a fixed number of frames while the hold scales with the rate: 1200 +
        // 480 = 1680 steps at 48000 and 2400 + 480 = 2880 at 96000.
        EXPECT_EQ(state->settings.hold_steps, static_cast<std::uint64_t>(0.025 * rate) + 480u);
        for (int i = 0; i < 1000; ++i) {
            const float x = i == 3 ? 0.75f : 0.0f;
            const StereoFrame out = expander_process(*state, x, -x);
            ASSERT_EQ(out.left, i == 483 ? 0.75f : 0.0f) << i << " at " << rate;
            ASSERT_EQ(out.right, i == 483 ? -0.75f : 0.0f);
        }
        EXPECT_EQ(lookahead_frames(ExpanderLookahead::Short), 96u);
        EXPECT_EQ(lookahead_frames(ExpanderLookahead::Medium), 240u);
    }
}

TEST(Expander, HysteresisKeepsAGateAsItWas) {
    filter::ExpanderSettings settings;  // threshold -40, hysteresis 4
    // A coefficient of 1 takes the reduction to its target in one step, so the checks below see
    // the curve itself and not its smoothing.
    settings.attack_coefficient = settings.release_coefficient = 1.0;
    filter::ExpanderChannelState open{0, 0.0, 0.0, true};
    filter::ExpanderChannelState closed{};
    for (int i = 0; i < 100; ++i) {
        expander_gate_step(open, settings, -42.0);
        expander_gate_step(closed, settings, -42.0);
    }
    EXPECT_TRUE(open.open);
    EXPECT_FALSE(closed.open);
    // The open gate measures against -44 (inside the knee), the closed one against -40.
    EXPECT_NEAR(open.reduction_db, 2.0 * 1.0 * 1.0 / 12.0, 1e-12);
    // With slope 3 - 1 = 2 and a 6 dB knee, the reduction inside the knee is 2 * (threshold + 3 -
    // level)^2 / 12. Closed, (-40 + 3 + 42)^2 = 25 gives about 4.17 dB; open, (-44 + 3 + 42)^2 = 1
    // gives about 0.17 dB.
    EXPECT_NEAR(closed.reduction_db, 2.0 * 25.0 / 12.0, 1e-12);
}

TEST(Expander, RatioOneDecaysToNothingAndAttackZeroOpensAtOnce) {
    Controls c = kDefaults;
    c[5] = 0.0;  // attack 0 ms
    auto state = expander_new(c, ExpanderLookahead::Off, 48000.0);
    EXPECT_EQ(state->settings.attack_coefficient, 1.0);
    filter::ExpanderChannelState gate{0, 30.0, 30.0, false};
    expander_gate_step(gate, state->settings, -10.0);
    EXPECT_EQ(gate.reduction_db, 0.0);
    EXPECT_TRUE(gate.open);

    // Ratio 1 has slope 0, so the target is 0 dB even at a level of -120. The zero attack set
    // above is still in c.
    c[1] = 1.0;
    auto flat = expander_new(c, ExpanderLookahead::Off, 48000.0);
    filter::ExpanderChannelState held{0, 30.0, 30.0, false};
    for (int i = 0; i < 48000; ++i) expander_gate_step(held, flat->settings, -120.0);
    EXPECT_LT(held.reduction_db, 1e-6);
}

TEST(Expander, QuietSignalIsTurnedDownWithinTheRange) {
    auto state = expander_new(kDefaults, ExpanderLookahead::Off, 48000.0);
    StereoFrame out;
    for (int i = 0; i < 48000; ++i) {
        const float x = 0.001f * static_cast<float>(std::sin(0.1 * i));  // about -60 dBFS
        out = expander_process(*state, x, x);
        if (std::fabs(x) > 0.0009f) {
            ASSERT_GE(std::fabs(out.left), std::fabs(x) * std::pow(10.0f, -1.5f) * 0.999f);
        }
    }
    // A level of -60 is 20 dB under the threshold, which at slope 2 asks for 40 dB, so the range
    // caps it at 30. One second is about eleven releases of 90 ms, enough to settle this closely.
    EXPECT_NEAR(state->gates[2].reduction_db, 30.0, 1e-3);
    // Range 0 is the identity.
    Controls c = kDefaults;
    c[3] = 0.0;
    auto none = expander_new(c, ExpanderLookahead::Off, 48000.0);
    for (int i = 0; i < 4800; ++i) {
        const float x = 0.001f * static_cast<float>(std::sin(0.1 * i));
        ASSERT_EQ(expander_process(*none, x, -x), (StereoFrame{x, -x}));
    }
}

TEST(Expander, ListenGivesTheDelayedSidechainAndResetSilences) {
    Controls c = kDefaults;
    c[11] = 0.0;  // no low cut: the sidechain is the input
    c[14] = 1.0;
    auto state = expander_new(c, ExpanderLookahead::Short, 48000.0);
    for (int i = 0; i < 200; ++i) {
        const float x = static_cast<float>(i + 1) / 256.0f;
        const StereoFrame out = expander_process(*state, x, 0.5f * x);
        // The input at frame i - 96 was (i - 95) / 256, so frame 96 gives 1/256. These multiples
        // of 1/256 are exact floats, which allows the comparison by equality.
        const float expected = i >= 96 ? static_cast<float>(i - 95) / 256.0f : 0.0f;
        ASSERT_EQ(out.left, expected) << i;
    }
    EXPECT_FALSE(expander_at_rest(*state));
    expander_reset(*state);
    EXPECT_TRUE(expander_at_rest(*state));
    EXPECT_EQ(state->lookahead.write, 0u);
    EXPECT_EQ(expander_process(*state, 0.5f, 0.5f), (StereoFrame{}));
    // Hostile input never leaves the detector or the delay as anything but silence or the input.
    auto hostile = expander_new(kDefaults, ExpanderLookahead::Off, 384000.0);
    // One state takes all three values in turn, so the final 0.5 also shows that no NaN or
    // infinity stayed in the gate's memory.
    for (const float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.5f}) {
        expander_process(*hostile, x, -x);
        EXPECT_TRUE(std::isfinite(hostile->gates[2].reduction_db));
    }
}

}  // namespace
}  // namespace orrin::fx
