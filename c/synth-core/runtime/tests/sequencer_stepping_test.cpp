/*
 * Exercises the sequencer core directly, one call per sample, with the settings held in the state
 * and the step records passed in on each call. Some tests let the internal clock run and measure
 * the samples between step entries. Others connect a clock and feed it edges, so that the order of
 * steps can be checked apart from timing. Edges are found by comparing with the previous call, so
 * an input has to go low before it can trigger again.
 */
#include "orrin/synth/modular/nodes/sequencer/stepping.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// Fields not named here keep the defaults of SequencerSettings.
SequencerSettings settings(std::uint8_t count, std::uint8_t direction = 0, std::uint8_t looping = 1,
                           float rate = 4.0f) {
    return SequencerSettings{.rate = rate, .count = count, .direction = direction, .looping = looping};
}

// Indices after each clock edge.
std::vector<int> clocked(SequencerState& s, std::span<const StepRecord> records, int edges,
                         std::vector<SequencerOutput>* outs = nullptr) {
    std::vector<int> indices;
    for (int i = 0; i < edges; ++i) {
        // The low call rearms the clock after the previous high one. The first edge reports the
        // starting step itself, so n edges show n - 1 moves.
        sequencer_step(s, records, SequencerInputs{.clock = {true, 0.0f}});
        const SequencerOutput o = sequencer_step(s, records, SequencerInputs{.clock = {true, 1.0f}});
        indices.push_back(o.index);
        if (outs) outs->push_back(o);
    }
    return indices;
}

TEST(ControlSequencer, SanitisesSettingsAndRecords) {
    SequencerSettings odd{.rate = NAN, .threshold = NAN, .hysteresis = -1.0f, .count = 12, .reset_step = 20};
    // This form also takes the number of steps available: count 12 is cut to 8, and reset step 20
    // then becomes 7, the last index within that count.
    const SequencerSettings s = sequencer_step_sanitize(odd, 8);
    EXPECT_EQ(s.rate, 4.0f);
    EXPECT_EQ(s.threshold, 0.5f);
    EXPECT_EQ(s.hysteresis, 0.0f);
    EXPECT_EQ(s.count, 8);
    EXPECT_EQ(s.reset_step, 7);
    EXPECT_EQ(sanitize_sequencer_settings({.rate = 5000.0f, .count = 0}).rate, 1000.0f);
    EXPECT_EQ(sanitize_sequencer_settings({.count = 0}).count, 1);
    // Infinite care is not needed for rows of ordinary size: 2e6 is limited to 1e6 and -3 passes
    // unchanged. NaN is replaced per field, by 0 in a row, 1 for the multiplier and 0.5 for the
    // gate, and a multiplier of 0.01 rises to the minimum of 0.125.
    const StepRecord r = sanitize_step_record({.rows = {2e6f, NAN, -3.0f}, .multiplier = 0.01f, .gate_fraction = NAN});
    EXPECT_EQ(r.rows, (std::array<float, 3>{1000000.0f, 0.0f, -3.0f}));
    EXPECT_EQ(r.multiplier, 0.125f);
    EXPECT_EQ(r.gate_fraction, 0.5f);
    EXPECT_EQ(sanitize_step_record({.multiplier = NAN}).multiplier, 1.0f);
}

TEST(ControlSequencer, InternalClockStepsAndGates) {
    const std::vector<StepRecord> records(4);
    SequencerState s = sequencer_new(settings(4), 48000.0f);
    std::vector<int> entered_at;
    int gate_high = 0;
    for (int i = 0; i < 48000; ++i) {
        const SequencerOutput o = sequencer_step(s, records, SequencerInputs{});
        if (o.entered) entered_at.push_back(i);
        // Step 1 is visited once in these 48000 samples, so the count is the length of a single
        // gate: half of 12000.
        if (o.index == 1) gate_high += o.gate > 0.0f;
    }
    // The entries are indexed below, so too few must end the test here. The gap between the first
    // two entries is not compared.
    ASSERT_GE(entered_at.size(), 4u);
    EXPECT_EQ(entered_at[2] - entered_at[1], 12000);
    EXPECT_EQ(entered_at[3] - entered_at[2], 12000);
    EXPECT_EQ(gate_high, 6000);

    // A multiplier of 2 doubles the step, latched at entry.
    std::vector<StepRecord> slow(2);
    // At 1000 Hz and 8000 samples per second a plain step lasts 8 samples. Entries 1 and 3 are
    // step 1 and entry 2 is step 0, so the gap after entry 1 is the doubled 16 and the one after
    // entry 2 is 8.
    slow[1].multiplier = 2.0f;
    SequencerState t = sequencer_new(settings(2, 0, 1, 1000.0f), 8000.0f);
    std::vector<int> at;
    for (int i = 0; i < 100; ++i) {
        if (sequencer_step(t, slow, SequencerInputs{}).entered) at.push_back(i);
    }
    ASSERT_GE(at.size(), 4u);
    EXPECT_EQ(at[2] - at[1], 16);
    EXPECT_EQ(at[3] - at[2], 8);
}

TEST(ControlSequencer, TraversalsOnceAndLooping) {
    const std::vector<StepRecord> records(3);
    struct Case {
        std::uint8_t direction, looping;
        std::vector<int> indices;
    };
    // Direction 0 goes up, 1 goes down (from 0 it wraps to 2), and 2 turns round at the ends
    // without repeating them. Without looping, the index stays on the last step.
    for (const Case& c : {Case{0, 1, {0, 1, 2, 0, 1}}, Case{1, 1, {0, 2, 1, 0, 2}}, Case{2, 1, {0, 1, 2, 1, 0, 1}},
                          Case{0, 0, {0, 1, 2, 2, 2}}}) {
        SequencerState s = sequencer_new(settings(3, c.direction, c.looping), 48000.0f);
        EXPECT_EQ(clocked(s, records, int(c.indices.size())), c.indices) << int(c.direction) << int(c.looping);
    }
    SequencerState once = sequencer_new(settings(3, 0, 0), 48000.0f);
    std::vector<SequencerOutput> outs;
    clocked(once, records, 4, &outs);
    // The third edge reaches the last step, and the fourth finds nowhere to go, which is what ends
    // the sequence.
    EXPECT_TRUE(outs[3].ended);
    EXPECT_TRUE(outs[3].stopped);
    EXPECT_EQ(once.status, SequencerStatus::Ended);
    // A start edge restarts at the reset step.
    const SequencerOutput o =
        sequencer_step(once, records, SequencerInputs{.clock = {true, 0.0f}, .start = {true, 1.0f}});
    EXPECT_EQ(o.index, 0);
    EXPECT_TRUE(o.entered);
    EXPECT_FALSE(o.stopped);
}

TEST(ControlSequencer, SkipAndStopSteps) {
    std::vector<StepRecord> records(3);
    // With no playable step the search for one has to give up, and it reports that as a status of
    // its own.
    for (StepRecord& r : records) r.mode = kStepSkip;
    SequencerState s = sequencer_new(settings(3), 48000.0f);
    const SequencerOutput o = sequencer_step(s, records, SequencerInputs{});
    EXPECT_EQ(s.status, SequencerStatus::AllSkipped);
    EXPECT_TRUE(o.stopped);

    records[0].mode = kStepNormal;
    records[2].mode = kStepStop;
    SequencerState t = sequencer_new(settings(3), 48000.0f);
    // Step 1 is still marked as skipped from the loop above, so the second edge passes over it and
    // lands on the stop step 2.
    EXPECT_EQ(clocked(t, records, 2), (std::vector<int>{0, 2}));  // 1 skipped
    EXPECT_EQ(t.status, SequencerStatus::AtStop);
    // A start edge advances past the stop step.
    const SequencerOutput past =
        sequencer_step(t, records, SequencerInputs{.clock = {true, 0.0f}, .start = {true, 1.0f}});
    // Step 2 is the last of three, so advancing past it returns to 0 and counts as a wrap.
    EXPECT_EQ(past.index, 0);
    EXPECT_TRUE(past.wrapped);
}

TEST(ControlSequencer, PriorityOfResetStopSelectionAndAddress) {
    const std::vector<StepRecord> records(4);
    SequencerState s = sequencer_new(settings(4), 48000.0f);
    clocked(s, records, 2);
    // Only the fourth trigger is high, which asks for step 3 in the same call as the stop.
    const SequencerTrigger pick[] = {{}, {}, {}, {true, 1.0f}};
    SequencerOutput o = sequencer_step(s, records, SequencerInputs{.stop = {true, 1.0f}, .select = pick});
    EXPECT_EQ(s.status, SequencerStatus::Paused);
    EXPECT_EQ(o.index, 1);  // the selection lost to the stop
    EXPECT_TRUE(o.stopped);
    // A reset returns to the first step and also lifts the pause left by the stop.
    o = sequencer_step(s, records, SequencerInputs{.reset = {true, 1.0f}});
    EXPECT_EQ(o.index, 0);
    EXPECT_FALSE(o.stopped);

    // A connected address holds the step against the internal clock.
    SequencerState a = sequencer_new(settings(4, 0, 1, 1000.0f), 8000.0f);
    for (int i = 0; i < 100; ++i) {
        // An address of 2.4 selects step 2. The internal clock alone would move on every 8
        // samples, so 100 calls would show it if the address did not hold.
        o = sequencer_step(a, records, SequencerInputs{.address = {true, 2.4f}});
        ASSERT_EQ(o.index, 2);
    }
}

TEST(ControlSequencer, StepsWithoutAllocating) {
    const std::vector<StepRecord> records(8);
    SequencerState s = sequencer_new(settings(8, 2, 1, 1000.0f), 48000.0f);
    // Records and state are built before the guard, so the count covers the stepping alone, with a
    // NaN rate offset in every call.
    testing::AllocationGuard guard;
    for (int i = 0; i < 2000; ++i) sequencer_step(s, records, SequencerInputs{.rate_offset = NAN});
    EXPECT_EQ(guard.counts().allocations, 0u);
}

}  // namespace
}  // namespace orrin::synth
