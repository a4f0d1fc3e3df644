#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "orrin/synth/modular/nodes/musical_clock/node.hpp"
#include "orrin/synth/modular/nodes/sequential_switch/controls.hpp"
#include "orrin/synth/modular/performance/performance_signals.hpp"

namespace orrin::synth {
namespace {

TEST(MusicalClock, CyclesPerQuarterAreBounded) {
    EXPECT_EQ(musical_clock_cycles(0.0f), 1.0f / 64.0f);
    EXPECT_EQ(musical_clock_cycles(100.0f), 64.0f);
    EXPECT_EQ(musical_clock_cycles(std::nanf("")), 1.0f);
}

TEST(MusicalClock, PhaseFollowsTheTransport) {
    MusicalClockNode node;
    std::array<float, 6> out{};
    // 24000 frames at 120 BPM and 48000 Hz is one quarter: two cycles at 2 per quarter.
    VoiceTransport t{24000 + 6000, 0.0, 120.0, 48000.0, 1};
    musical_clock_step(node, t, 2.0f, 0.0f, 0.5f, out);
    EXPECT_FLOAT_EQ(out[clock_phase], 0.5f);
    EXPECT_EQ(out[clock_pulse], 0.0f);
    EXPECT_NEAR(out[clock_sine], 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(out[clock_cosine], -1.0f);
    EXPECT_EQ(out[clock_quarter_hz], 2.0f);
    EXPECT_EQ(out[clock_playing], 1.0f);

    // An offset of 1 on base 0 wraps to 0.
    musical_clock_step(node, {0, 0.0, 120.0, 48000.0, 1}, 1.0f, 1.0f, 0.5f, out);
    EXPECT_EQ(out[clock_phase], 0.0f);
    EXPECT_EQ(out[clock_pulse], 1.0f);

    // Stopped: phase still follows the position (base phase from 3.25 quarters), pulse and playing 0.
    node.needs_trig = 0;
    out[clock_sine] = 7.0f;
    musical_clock_step(node, {0, 3.25, 120.0, 48000.0, 0}, 1.0f, 0.0f, 0.9f, out);
    EXPECT_EQ(out[clock_phase], 0.25f);
    EXPECT_EQ(out[clock_pulse], 0.0f);
    EXPECT_EQ(out[clock_playing], 0.0f);
    EXPECT_EQ(out[clock_sine], 7.0f);  // not needed, left as it was
}

TEST(MusicalClock, LongPositionsKeepTheExactBasePhase) {
    MusicalClockNode node;
    std::array<float, 6> out{};
    // Far from 0 the rounded product q × 3 is off by up to 2.4e-7 cycles.
    const double q = 1e9 + 0.1;
    musical_clock_step(node, {0, q, 120.0, 48000.0, 1}, 3.0f, 0.0f, 0.5f, out);
    EXPECT_NEAR(node.last_phase, (q - 1e9) * 3.0, 1e-12);
}

TEST(SwitchControls, Sanitises) {
    const SwitchControls a = SwitchControls::sanitize(std::nanf(""), -1.0f, 0, 5, 2);
    EXPECT_EQ(a.threshold, 0.5f);
    EXPECT_EQ(a.hysteresis, 0.0f);
    EXPECT_EQ(a.active_stages, 1);
    EXPECT_EQ(a.reset_stage, 0);
    EXPECT_EQ(a.direction, 2);
    const SwitchControls b = SwitchControls::sanitize(40.0f, 99.0f, 40, 20, 0);
    EXPECT_EQ(b.threshold, 16.0f);
    EXPECT_EQ(b.hysteresis, 32.0f);
    EXPECT_EQ(b.active_stages, 16);
    EXPECT_EQ(b.reset_stage, 15);
}

TEST(PerformanceSignals, SmoothingSteps) {
    double value = 0.0;
    Smoother64 jump{0.2, 0.9, 1.0};
    smoother_step(jump, value);
    EXPECT_EQ(jump.current, 0.9);
    Smoother64 half{0.2, 0.6, 0.5};
    smoother_step(half, value);
    EXPECT_DOUBLE_EQ(half.current, 0.4);
    Smoother64 infinite{0.2, std::numeric_limits<double>::infinity(), 0.5};
    smoother_step(infinite, value);
    EXPECT_EQ(infinite.current, std::numeric_limits<double>::infinity());
}

TEST(PerformanceSignals, LanesCombineTheEnabledSets) {
    PerformanceSignals p;
    for (std::size_t lane = 0; lane < 4; ++lane) {
        p.channel[lane] = {0.0, 0.5, 1.0};
        p.note[lane] = {0.0, 0.25, 1.0};
        p.offsets[lane] = {0.0, 0.5, 1.0};
    }
    p.channel[0].target = 1.0;
    EXPECT_EQ(p.smooth(1), 0.75f);  // note set always, offsets inactive
    p.offsets_active = true;
    EXPECT_EQ(p.smooth(1), 1.0f);       // clamped
    EXPECT_EQ(p.smooth(0), 1.75f);      // bend unclamped
    EXPECT_EQ(p.smooth_lanes(2), 0.5);  // wide path: note set off
    p.precise = true;
    EXPECT_EQ(p.smooth_lanes(2), 1.0);
    p.channel[0] = {0.0, 1e16, 1.0};
    p.note[0] = {0.0, 1.0, 1.0};
    p.offsets[0] = {0.0, 1.0, 1.0};
    EXPECT_EQ(p.smooth_lanes(0), 1e16 + 2.0);  // plain left-to-right sum would give 1e16
}

}  // namespace
}  // namespace orrin::synth
