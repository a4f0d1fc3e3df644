/*
 * Steps the sequential switch, the hold bank and the plain sample and hold one sample per call,
 * through kernels that read flat arrays and, for the first two, through typed functions as well. A
 * switch turns its clock, reset or address into a stage number, packed with flags into a
 * SwitchStep from which the outputs are written. A bank lane captures or tracks its signal under a
 * clock and keeps it between steps. Both remember the clock from the step before, so a result
 * depends on the calls that led up to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "orrin/synth/modular/nodes/adapters/switch.hpp"
#include "orrin/synth/modular/nodes/adapters/wide_value.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// Rows: length, reset stage, direction, threshold, hysteresis, retrigger,
// gain, offset, then stage gains.
std::vector<float> switch_params(float length, float direction, float threshold = 0.5f, float hysteresis = 0.0f) {
    std::vector<float> p = {length, 0.0f, direction, threshold, hysteresis, 1.0f, 1.0f, 0.0f};
    p.resize(p.size() + 16, 1.0f);
    return p;
}

SwitchState clocked_switch(const std::vector<float>& p) {
    return switch_new(switch_read_settings(p), SwitchConnections{.clock = true, .reset = true, .address = false});
}

// Each edge is a low step and then a high one, since the switch moves on the rise and not on the
// level. Only the result of the high step is kept.
std::vector<int> clock_stages(SwitchState& s, int edges, std::vector<bool>* wraps = nullptr) {
    std::vector<int> stages;
    for (int i = 0; i < edges; ++i) {
        switch_step(s, SwitchInputs<float>{.clock = 0.0f});
        const SwitchStep st = switch_step(s, SwitchInputs<float>{.clock = 1.0f});
        stages.push_back(st.stage());
        if (wraps) wraps->push_back(st.wrapped());
    }
    return stages;
}

TEST(SequentialSwitch, StepsForwardReverseAndPingPong) {
    struct Case {
        float direction;
        std::vector<int> stages;
        std::vector<bool> wraps;
    };
    // All runs start at stage 0 of three. Forward wraps going from 2 to 0 and reverse from 0 to 2;
    // ping-pong turns round at the ends and reports no wrap. Direction 7 is outside the known
    // codes and plays as forward.
    for (const Case& c :
         {Case{0.0f, {1, 2, 0, 1}, {false, false, true, false}}, Case{1.0f, {2, 1, 0, 2}, {true, false, false, true}},
          Case{2.0f, {1, 2, 1, 0, 1}, {false, false, false, false, false}},
          Case{7.0f, {1, 2, 0, 1}, {false, false, true, false}}}) {
        SwitchState s = clocked_switch(switch_params(3.0f, c.direction));
        std::vector<bool> wraps;
        EXPECT_EQ(clock_stages(s, int(c.stages.size()), &wraps), c.stages) << c.direction;
        EXPECT_EQ(wraps, c.wraps) << c.direction;
    }
}

TEST(SequentialSwitch, SettingsAndShorteningPullTheStageIn) {
    // A NaN length gives the shortest switch of 1 stage, direction -1 becomes 0, threshold 20 is
    // held at 16 and a NaN hysteresis becomes 0.
    const SwitchControls s = switch_read_settings(switch_params(NAN, -1.0f, 20.0f, NAN));
    EXPECT_EQ(s.active_stages, 1);
    EXPECT_EQ(s.direction, 0);
    EXPECT_EQ(s.threshold, 16.0f);
    EXPECT_EQ(s.hysteresis, 0.0f);
    EXPECT_EQ(switch_read_settings(switch_params(300.0f, 2.9f)).active_stages, 16);
    EXPECT_EQ(switch_read_settings(switch_params(3.0f, 2.9f)).direction, 2);

    SwitchState st = clocked_switch(switch_params(4.0f, 0.0f));
    clock_stages(st, 3);
    EXPECT_EQ(st.stage, 3);
    st.settings = switch_read_settings(switch_params(2.0f, 0.0f));
    // No clock edge arrives here. The step itself pulls stage 3 into range, to 1, the last stage
    // that a length of 2 allows, and reports this as a change.
    const SwitchStep step = switch_step(st, SwitchInputs<float>{.clock = 0.0f});
    EXPECT_EQ(step.stage(), 1);
    EXPECT_TRUE(step.changed());
}

TEST(SequentialSwitch, ResetAddressEnableAndHysteresis) {
    SwitchState s = clocked_switch(switch_params(4.0f, 0.0f));
    clock_stages(s, 2);
    // A reset edge while disabled still selects the reset stage.
    SwitchStep st = switch_step(s, SwitchInputs<float>{.clock = 0.0f, .reset = 1.0f, .enable = false});
    EXPECT_EQ(st.stage(), 0);
    EXPECT_FALSE(st.active());
    EXPECT_TRUE(st.changed());

    SwitchState a = switch_new(switch_read_settings(switch_params(3.0f, 0.0f)),
                               SwitchConnections{.clock = true, .reset = false, .address = true});
    struct Case {
        float address;
        int stage;
    };
    // With the address connected the clock does not move the stage. The address goes to the
    // nearest stage and is held to 0..2: 1.49 gives 1, 1.5 gives 2, 99 gives 2 and NaN gives 0.
    for (const Case& c : {Case{2.5f, 2}, Case{1.5f, 2}, Case{1.49f, 1}, Case{NAN, 0}, Case{-3.0f, 0}, Case{99.0f, 2}}) {
        EXPECT_EQ(switch_step(a, SwitchInputs<float>{.clock = 1.0f, .address = c.address}).stage(), c.stage)
            << c.address;
    }

    // Hysteresis 1 around threshold 0.5 makes a band from 0 to 1. The clock turns high on reaching
    // 1 and can rise again only after it has been below 0.
    SwitchState h = clocked_switch(switch_params(4.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_FALSE(switch_step(h, SwitchInputs<float>{.clock = 0.9f}).changed());
    EXPECT_TRUE(switch_step(h, SwitchInputs<float>{.clock = 1.0f}).changed());
    EXPECT_FALSE(switch_step(h, SwitchInputs<float>{.clock = 0.05f}).changed());
    EXPECT_FALSE(switch_step(h, SwitchInputs<float>{.clock = 1.0f}).changed());  // never fell below 0
    switch_step(h, SwitchInputs<float>{.clock = -0.1f});
    EXPECT_TRUE(switch_step(h, SwitchInputs<float>{.clock = 1.0f}).changed());

    SwitchState loose = switch_new(switch_read_settings(switch_params(4.0f, 0.0f)), SwitchConnections{});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(switch_step(loose, SwitchInputs<float>{.clock = float(i % 2)}).stage(), 0);
}

TEST(SequentialSwitch, OutputsTheGainedStageOrSilence) {
    std::vector<float> p = switch_params(3.0f, 0.0f);
    p[kSwitchGain] = 2.0f;
    p[kSwitchOffset] = 0.25f;
    p[kSwitchChannelGains + 1] = -1.0f;
    const std::vector<float> signals = {10.0f, 20.0f, 30.0f};
    std::vector<float> out(4 + 3, -1.0f);
    // The bits from 24 up hold the stage, bit 0 says active and bit 8 says changed. Stage 1 gives
    // 20 * -1 * 2 + 0.25 = -39.75. The inactive step below writes 0, without the offset, and marks
    // no stage.
    SwitchStep st{(1u << 24) | 1u};
    switch_write_outputs(st, signals, p, out);
    EXPECT_EQ(out, (std::vector<float>{-39.75f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}));
    switch_write_outputs(SwitchStep{(1u << 24) | (1u << 8)}, signals, p, out);
    EXPECT_EQ(out, (std::vector<float>{0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(SequentialSwitch, PerVoiceKernelStepsAndWrites) {
    std::vector<float> p = switch_params(2.0f, 0.0f);
    SwitchState s = clocked_switch(p);
    std::vector<float> in = {0.0f, 0.0f, 1.0f, 0.0f, 3.0f, 4.0f}, out(4 + 2);
    switch_node_step(s, in, p, out, 48000.0f);
    EXPECT_EQ(out, (std::vector<float>{3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}));
    in[0] = 1.0f;
    switch_node_step(s, in, p, out, 48000.0f);
    EXPECT_EQ(out, (std::vector<float>{4.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f}));
}

// Hold bank: inputs clock, reset, enable, then (signal, clock, reset) per
// lane; outputs any sampled, any tracking, then (raw, value, sampled,
// tracking) per lane.
struct Bank {
    ValueNodeState state;
    std::vector<double> params;
    std::vector<double> in;
    std::vector<double> out;

    Bank(std::size_t lanes, std::vector<bool> connected)
        : params(1 + 6 * lanes), in(3 + 3 * lanes), out(2 + 4 * lanes) {
        // Parameter 0 stands before the lanes and each lane has six after it. For lane 0 that puts
        // the mode at 1, the threshold at 2, the gain at 4 and the reset value at 6. They are set
        // before the node is created from them.
        for (std::size_t j = 0; j < lanes; ++j) {
            params[1 + 6 * j + 1] = 0.5;  // threshold
            params[1 + 6 * j + 3] = 1.0;  // gain
        }
        connected.resize(in.size(), false);
        // vector<bool> may pack its flags into bits and cannot back a span of bool, so they are
        // copied to a plain array, which lives until the constructor ends.
        const auto flags = std::make_unique<bool[]>(connected.size());
        std::copy(connected.begin(), connected.end(), flags.get());
        state = value_node_new({NodeKindCode::SampleHoldBank, static_cast<std::uint32_t>(lanes)},
                               std::span<const double>(params), std::span<const bool>(flags.get(), connected.size()));
        in[2] = 1.0;
    }
    void step(double clock, double signal) {
        in[0] = clock;
        in[3] = signal;
        value_node_step(state, in, std::span<const double>(params), out, 48000.0f);
    }
};

TEST(HoldBank, CapturesByModeAndLoadsResetValuesFirst) {
    Bank b(1, {});
    b.params[1] = 2.0;  // both edges
    b.params[6] = 3.0;  // reset value
    b.step(0.0, 7.0);   // first sample: reset value
    EXPECT_EQ(b.out[2], 3.0);
    b.step(1.0, 8.0);
    EXPECT_EQ(b.out[2], 8.0);
    b.step(1.0, 9.0);
    EXPECT_EQ(b.out[2], 8.0);
    b.step(0.0, 10.0);  // falling edge of the same pulse
    EXPECT_EQ(b.out[2], 10.0);
    EXPECT_EQ(b.out[4], 1.0);
    EXPECT_EQ(b.out[0], 1.0);
    // The first sample after a note reset loads the reset value, then a
    // capture in that same sample replaces it.
    value_node_note_reset(b.state, std::span<const double>(b.params));
    b.step(1.0, 11.0);
    EXPECT_EQ(b.out[2], 11.0);
}

TEST(HoldBank, ResetBeatsCaptureAndValueSaturates) {
    Bank b(1, {false, false, false, false, false, true});
    b.params[4] = 16.0;  // gain
    b.params[6] = 5.0;   // reset value
    b.step(0.0, 1.0);
    b.in[5] = 1.0;  // lane reset and clock edge together
    b.step(1.0, 2.0);
    EXPECT_EQ(b.out[2], 5.0);
    EXPECT_EQ(b.out[4], 0.0);
    b.in[5] = 0.0;
    b.step(0.0, 0.0);
    const double big = 123456.789;
    // A gain of 16 would take the value to about 1.98 million, so it is held at 1000000. The raw
    // output keeps the captured bits, before gain and limit.
    b.step(1.0, big);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(b.out[2]), std::bit_cast<std::uint64_t>(big));
    EXPECT_EQ(b.out[3], 1000000.0);
    // A non-finite signal is never captured.
    b.step(0.0, NAN);
    b.step(1.0, NAN);
    EXPECT_EQ(b.out[2], big);
    EXPECT_EQ(b.out[4], 0.0);
}

TEST(HoldBank, EnableLowConsumesEdgesAndTrackingFollowsTheGate) {
    Bank b(1, {});
    b.step(0.0, 1.0);
    b.in[2] = 0.0;
    b.step(1.0, 2.0);  // the edge is consumed while disabled
    b.in[2] = 1.0;
    // The clock has been high since the disabled step, so no new rise is seen. A low step has to
    // come first, as below.
    b.step(1.0, 3.0);
    EXPECT_EQ(b.out[2], 0.0);
    b.step(0.0, 4.0);
    b.step(1.0, 5.0);
    EXPECT_EQ(b.out[2], 5.0);

    HoldBankLanes<float> lanes;
    lanes.lane_count = 1;
    const HoldLaneSettings track{.mode = CaptureMode::TrackHigh};
    HoldLaneInput<float> lane{.signal = 0.0f};
    const auto run = [&](float clock, float signal) {
        lane.signal = signal;
        hold_bank_lanes_step(lanes, std::span(&track, 1),
                             HoldBankInputs<float>{.lanes = std::span(&lane, 1), .common_clock = clock});
        return lanes.outputs[0];
    };
    EXPECT_FALSE(run(0.0f, 1.0f).tracking);
    EXPECT_TRUE(run(1.0f, 2.0f).tracking);
    EXPECT_EQ(run(1.0f, 3.0f).raw, 3.0f);
    // A NaN clock ends the tracking, and the last tracked value, 3, stays.
    const HoldLaneOutput<float> lost = run(NAN, 4.0f);
    EXPECT_FALSE(lost.tracking);
    EXPECT_EQ(lost.raw, 3.0f);
    EXPECT_EQ(capture_mode_from(4.7), CaptureMode::TrackLow);
    EXPECT_EQ(capture_mode_from(5.0), CaptureMode::Rising);
    EXPECT_EQ(capture_mode_from(-2.0), CaptureMode::Rising);
}

TEST(ValueNodes, SampleHoldSwitchCopyAndNoAllocation) {
    const std::vector<double> none;
    ValueNodeState hold = value_node_new({NodeKindCode::SampleHold, 0}, std::span<const double>(none), {});
    std::vector<double> in = {NAN, 1.0}, out(1);
    std::vector<double> sw_params(8 + 3, 1.0);
    sw_params[kSwitchLength] = 3.0;
    sw_params[kSwitchResetStage] = 0.0;
    sw_params[kSwitchDirection] = 0.0;
    sw_params[kSwitchThreshold] = 0.5;
    sw_params[kSwitchHysteresis] = 0.0;
    sw_params[kSwitchOffset] = 0.0;
    const bool connected[] = {true, false, false, false};
    ValueNodeState sw =
        value_node_new({NodeKindCode::SequentialSwitch, 3}, std::span<const double>(sw_params), connected);
    ValueNodeState checkpoint =
        value_node_new({NodeKindCode::SequentialSwitch, 3}, std::span<const double>(sw_params), connected);
    std::vector<double> sw_in = {0.0, 0.0, 1.0, 0.0, 10.0, 20.0, 30.0}, sw_out(4 + 3);
    testing::AllocationGuard guard;
    // The plain hold passes a NaN signal on, where a bank lane keeps its old value.
    value_node_step(hold, in, std::span<const double>(none), out, 48000.0f);
    const bool nan_held = std::isnan(out[0]);
    // A fresh switch takes a clock of 1 on its first step as a rise, so it goes to stage 1, whose
    // signal is 20.
    sw_in[0] = 1.0;
    value_node_step(sw, sw_in, std::span<const double>(sw_params), sw_out, 48000.0f);
    // The copy comes before the note start, so the checkpoint keeps stage 1 while sw returns to
    // stage 0. Its target was built ahead of the guard, which leaves only the copy itself to be
    // counted.
    value_node_copy(checkpoint, sw);
    value_node_note_start(sw, std::span<const double>(sw_params));
    // The counts are read before the assertions, so that nothing the test framework allocates is
    // included.
    const auto counts = guard.counts();
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_TRUE(nan_held);
    EXPECT_EQ(sw_out[0], 20.0);
    EXPECT_EQ(std::get<SwitchState>(checkpoint.value).stage, 1);
    EXPECT_EQ(std::get<SwitchState>(sw.value).stage, 0);
}

}  // namespace
}  // namespace orrin::synth
