/*
 * Drives a gate one level at a time and checks its state after each step: open or closed, hold
 * count left, target attenuation and smoothed attenuation. Most tests share hard_gate, whose
 * instant smoothing makes the attenuation equal its target, and change single settings from there.
 * State carries over from step to step, so the order of the levels in a sequence matters.
 */
#include "orrin/filter/dynamics/expander.hpp"

#include "orrin/testing/allocation_guard.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orrin::filter {
namespace {

constexpr double kExpanderNaN = std::numeric_limits<double>::quiet_NaN();

// Threshold -40, closing at -44, ratio 3, hard knee, range 30; instant
// smoothing so that reduction_db shows the target of each step.
ExpanderSettings hard_gate(std::uint64_t hold) {
    ExpanderSettings s;
    s.threshold_db = -40.0;
    s.hysteresis_db = 4.0;
    s.ratio = 3.0;
    s.knee_db = 0.0;
    s.range_db = 30.0;
    s.attack_coefficient = 1.0;
    s.release_coefficient = 1.0;
    s.hold_steps = hold;
    return s;
}

// One input level and the state expected after it has been processed.
struct Step {
    double level;
    bool open;
    std::uint64_t hold_remaining;
    double target;
};

// Works on the caller's state, so a second call continues where the first ended, even with other
// settings. Settings must have both coefficients at 1, or reduction_db would lag behind the
// target.
void run(const ExpanderSettings& settings, ExpanderChannelState& state, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "step " << i << " level " << steps[i].level);
        expander_gain_step(state, settings, steps[i].level);
        EXPECT_EQ(state.open, steps[i].open);
        EXPECT_EQ(state.hold_remaining, steps[i].hold_remaining);
        EXPECT_DOUBLE_EQ(state.target_db, steps[i].target);
        EXPECT_DOUBLE_EQ(state.reduction_db, steps[i].target);
    }
}

// A closed gate at -50 gives (-40 + 50) * (3 - 1) = 20. At -60 the same rule gives 40, which the
// range limits to 30.
TEST(ExpanderGainStep, HoldFreezesForNStepsThenCloses) {
    ExpanderChannelState state;
    run(hard_gate(3), state,
        {
            {-50.0, false, 0, 20.0},  // closed: (T - x)(R - 1)
            {-42.0, false, 0, 4.0},   // between the thresholds, still closed
            {-38.0, true, 3, 0.0},    // opens
            {-43.0, true, 3, 0.0},    // open and above C: measured against C
            {-60.0, true, 2, 0.0},    // below C: frozen
            {-60.0, true, 1, 0.0},
            {-60.0, true, 0, 0.0},
            {-60.0, false, 0, 30.0},  // the fourth step closes, against T, limited to the range
            {-42.0, false, 0, 4.0},   // closed again: the hysteresis no longer helps
        });
}

TEST(ExpanderGainStep, HoldEdgeCases) {
    {
        // The level -44 is exactly the closing threshold. It does not count as below it, so the
        // hold goes back to 3.
        SCOPED_TRACE("climbing back to C reloads the hold");
        ExpanderChannelState state;
        run(hard_gate(3), state,
            {{-30.0, true, 3, 0.0}, {-50.0, true, 2, 0.0}, {-44.0, true, 3, 0.0}, {-50.0, true, 2, 0.0}});
    }
    {
        // The count stands at 9 when the hold drops to 2. It is first cut to 2 and then counted
        // down, which leaves 1 after that step.
        SCOPED_TRACE("a lowered hold cuts the remaining count first");
        ExpanderChannelState state;
        ExpanderSettings s = hard_gate(10);
        run(s, state, {{-30.0, true, 10, 0.0}, {-50.0, true, 9, 0.0}});
        s.hold_steps = 2;
        run(s, state, {{-50.0, true, 1, 0.0}, {-50.0, true, 0, 0.0}, {-50.0, false, 0, 20.0}});
    }
    {
        // -45 is only 1 dB below the closing threshold, but a closed gate measures from -40: 5 * 2
        // = 10.
        SCOPED_TRACE("no hold closes at the first step below C");
        ExpanderChannelState state;
        run(hard_gate(0), state, {{-30.0, true, 0, 0.0}, {-45.0, false, 0, 10.0}});
    }
    {
        // NaN cannot be measured against the threshold, so the target is the whole range of 30.
        SCOPED_TRACE("a NaN level on a closed gate attenuates fully");
        ExpanderChannelState state;
        run(hard_gate(2), state, {{kExpanderNaN, false, 0, 30.0}});
    }
    {
        // NaN does not count as reaching the closing threshold, so it uses up the hold as a low
        // level would and then closes the gate.
        SCOPED_TRACE("a NaN level on an open gate holds");
        ExpanderChannelState state;
        run(hard_gate(2), state,
            {{-30.0, true, 2, 0.0},
             {kExpanderNaN, true, 1, 0.0},
             {kExpanderNaN, true, 0, 0.0},
             {kExpanderNaN, false, 0, 30.0}});
    }
    {
        // -38 is below the closing threshold of -36 but above -40. The gate therefore uses its
        // hold and closes, yet the target stays 0.
        SCOPED_TRACE("a negative hysteresis holds, then closes, above the opening threshold");
        ExpanderChannelState state;
        ExpanderSettings s = hard_gate(1);
        s.hysteresis_db = -4.0;  // C = -36
        run(s, state, {{-30.0, true, 1, 0.0}, {-38.0, true, 0, 0.0}, {-38.0, false, 0, 0.0}});
    }
}

// With ratio 2 the straight part attenuates 1 dB for each dB below -40. The knee ends 4 dB below,
// at -44, where curve and line must both give 4; at -60 the line gives 20.
TEST(ExpanderGainStep, SoftKneeMeetsTheStraightParts) {
    ExpanderSettings s = hard_gate(0);
    s.knee_db = 8.0;
    s.hysteresis_db = 0.0;
    s.ratio = 2.0;
    struct Case {
        double level;
        double target;
    };
    // Closed reference T = -40; d = T - level; h = 4.
    for (const Case c : {Case{-36.0, 0.0}, Case{-44.0, 4.0}, Case{-40.0, 1.0}, Case{-30.0, 0.0}, Case{-60.0, 20.0},
                         Case{-38.0, 0.25}}) {
        ExpanderChannelState state;
        expander_gain_step(state, s, c.level);
        if (state.open) continue;  // levels at T or above open the gate; covered elsewhere
        EXPECT_DOUBLE_EQ(state.target_db, c.target) << c.level;
    }
}

TEST(ExpanderGainStep, SmoothingPicksTheCoefficientByDirection) {
    ExpanderSettings s = hard_gate(0);
    s.attack_coefficient = 0.5;
    s.release_coefficient = 0.25;
    ExpanderChannelState state;
    // Starting from 20, an opening gate halves the attenuation at each step: 10, then 5.
    state.reduction_db = 20.0;
    // Gate opens: the target is 0 and the attenuation falls with the attack coefficient.
    expander_gain_step(state, s, -10.0);
    EXPECT_DOUBLE_EQ(state.reduction_db, 10.0);
    expander_gain_step(state, s, -10.0);
    EXPECT_DOUBLE_EQ(state.reduction_db, 5.0);
    // Rising attenuation uses the release coefficient.
    state = {};
    // From 0 towards a target of 20, a quarter of the distance is 5. Using the attack coefficient
    // would give 10.
    expander_gain_step(state, s, -50.0);
    EXPECT_DOUBLE_EQ(state.reduction_db, 5.0);
    // A target equal to the current attenuation changes nothing.
    state = {};
    state.reduction_db = 20.0;
    // A level of -50 has a target of 20, exactly where the state already stands.
    expander_gain_step(state, s, -50.0);
    EXPECT_DOUBLE_EQ(state.reduction_db, 20.0);
}

TEST(ExpanderGainStep, UnityRatioReleasesToZeroWhateverTheLevel) {
    ExpanderSettings s = hard_gate(0);
    s.ratio = 1.0;
    s.attack_coefficient = 0.5;
    ExpanderChannelState state;
    state.reduction_db = 16.0;
    // A ratio of 1 makes the target 0, so four steps halve 16 to 8, 4, 2 and 1. The NaN step must
    // halve it too instead of spreading into the state.
    for (const double level : {-100.0, kExpanderNaN, -240.0, -45.0}) expander_gain_step(state, s, level);
    EXPECT_DOUBLE_EQ(state.reduction_db, 1.0);
}

TEST(ExpanderGainStep, DoesNotAllocate) {
    const ExpanderSettings s = hard_gate(4);
    ExpanderChannelState state;
    orrin::testing::AllocationGuard guard;
    // The levels climb from -80 to -21 and then fall back, so the guarded loop opens the gate,
    // runs down the hold and closes it again.
    for (int n = 0; n < 1024; ++n) expander_gain_step(state, s, -80.0 + double(n % 60));
}

}  // namespace
}  // namespace orrin::filter
