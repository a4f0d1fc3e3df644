/*
 * Drives two node adapters through flat float arrays of inputs, parameters and outputs, the form
 * in which a modular graph hands them over. The sequencer tests use a small fixture that owns the
 * arrays and the state, so a test changes a slot and then runs frames to see its effect. The
 * ladder tests run a fresh filter per call and compare whole output arrays between settings that
 * should be equivalent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "orrin/synth/modular/nodes/adapters/control_sequence.hpp"
#include "orrin/synth/modular/nodes/filter/ladder.hpp"

namespace orrin::synth {
namespace {

// Stands in for a broken parameter value, to show which default replaces it.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// A control sequencer of n steps, free running (no cables), enabled.
struct Sequencer {
    // Sizes grow with the step count n: 7 + n inputs, 14 + 6n parameters and 10 + n outputs. Step
    // i owns the six parameters from 14 + 6i, with row 1 at offset 0 and the mode at offset 5.
    // Among the outputs, 0 is row 1, 3 the step index, 5 the entered flag and 10 + i the stage
    // output of step i.
    std::vector<float> in, p, out;
    std::array<bool, kControlSequencerInputs> connected{};
    ControlSequencerState state;

    explicit Sequencer(std::size_t n, float active, float reset_step = 0.0f, float rate = 4.0f)
        : in(7 + n), p(14 + 6 * n), out(10 + n), state() {
        p[0] = rate;
        p[1] = active;
        p[2] = reset_step;
        p[4] = 0.5f;
        p[7] = 1.0f;                                          // loop
        for (std::size_t k = 0; k < 3; ++k) p[8 + k] = 1.0f;  // row gains
        for (std::size_t i = 0; i < n; ++i) {
            p[14 + 6 * i] = float(i);  // row 1 value: the step number
            p[14 + 6 * i + 3] = 1.0f;
            p[14 + 6 * i + 4] = 0.5f;
        }
        in[2] = 1.0f;  // enable
        // The state is created from p, so the parameters have to be filled in first. The span
        // needs 7 + n flags, which limits n to what kControlSequencerInputs leaves room for.
        state = ControlSequencerState::create(n, p, std::span(connected).first(7 + n), 8000.0f);
    }
    void frame() { control_sequencer_step(state, in, p, out, 8000.0f); }
    // The set of indices visited over `frames` frames.
    std::vector<int> visited(int frames) {
        std::vector<int> seen;
        for (int i = 0; i < frames; ++i) {
            frame();
            if (std::find(seen.begin(), seen.end(), int(out[3])) == seen.end()) seen.push_back(int(out[3]));
        }
        std::sort(seen.begin(), seen.end());
        return seen;
    }
};

// At 1000 Hz and 8000 frames per second a step lasts 8 frames. Zero active steps count as one, so
// 200 frames never leave step 0, and 40 are limited to the 32 that exist. Reset step 9 falls back
// to 3, the last of four active steps.
TEST(ControlSequenceAdapter, ActiveStepsAndResetStepAreLimited) {
    EXPECT_EQ(Sequencer(4, 0.0f, 0.0f, 1000.0f).visited(200), std::vector<int>{0});
    EXPECT_EQ(Sequencer(32, 40.0f, 0.0f, 1000.0f).visited(8 * 40).size(), 32u);
    Sequencer reset(8, 4.0f, 9.0f);
    reset.frame();
    EXPECT_EQ(reset.out[3], 3.0f);
    EXPECT_EQ(reset.out[0], 3.0f);  // row 1 of step 3
}

TEST(ControlSequenceAdapter, SettingsMapping) {
    // Direction 1.7 is cut to 1, not rounded to 2, and 3 lies outside the known directions and
    // falls back to 0. A NaN rate becomes 4 Hz, a negative one 0.
    std::array<float, 8> p{kNan, 1.0f, 0.0f, 1.7f, 0.5f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(sequencer_settings_from(p).direction, 1);
    EXPECT_EQ(sanitize_sequencer_settings(sequencer_settings_from(p)).rate, 4.0f);
    p[3] = 3.0f;
    p[0] = -5.0f;
    EXPECT_EQ(sequencer_settings_from(p).direction, 0);
    EXPECT_EQ(sanitize_sequencer_settings(sequencer_settings_from(p)).rate, 0.0f);

    Sequencer seq(2, 2.0f);
    // The modes are changed after construction and still reach the state, because a frame reads
    // the step parameters again.
    seq.p[14 + 5] = 2.2f;  // step 1 mode
    seq.p[20 + 5] = kNan;
    seq.frame();
    EXPECT_EQ(seq.state.steps[0].mode, kStepStop);
    EXPECT_EQ(seq.state.steps[1].mode, kStepNormal);
}

TEST(ControlSequenceAdapter, NanRateRunsAtFourHertz) {
    Sequencer seq(4, 4.0f, 0.0f, kNan);
    int changes = 0;
    float last = 0.0f;
    for (int i = 0; i < 8000; ++i) {  // one second at 8000 Hz
        seq.frame();
        // A step lasts 2000 frames at 4 Hz, giving four changes in the second. As last starts at
        // 0, entering step 0 does not count as a change.
        changes += seq.out[3] != last;
        last = seq.out[3];
    }
    EXPECT_EQ(changes, 4);
}

TEST(ControlSequenceAdapter, StageOutputsFollowEnable) {
    Sequencer seq(4, 4.0f, 2.0f);
    seq.frame();
    EXPECT_EQ(seq.out[3], 2.0f);
    EXPECT_EQ(seq.out[10 + 2], 1.0f);
    seq.in[2] = 0.0f;
    seq.frame();
    EXPECT_EQ(seq.out[3], 2.0f);  // the index still reports the step
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(seq.out[10 + i], 0.0f) << i;
}

TEST(ControlSequenceAdapter, NoteStartReturnsToTheResetStep) {
    Sequencer seq(4, 4.0f, 1.0f, 1000.0f);
    for (int i = 0; i < 20; ++i) seq.frame();
    // Twenty frames at 8 per step have moved the sequence on, so the return to step 1 below is a
    // real jump.
    ASSERT_NE(seq.out[3], 1.0f);
    control_sequence_note_start(seq.state, seq.p);
    seq.frame();
    EXPECT_EQ(seq.out[3], 1.0f);
    EXPECT_EQ(seq.out[5], 1.0f);  // entered
}

// A ladder with cutoff 500 Hz fed a fixed burst; returns its eight outputs.
std::array<float, 8> ladder_run(float key, float tracking, float cutoff_offset, float gain_db, float cutoff = 500.0f) {
    // A new state per call means two runs differ only by their arguments and can be compared
    // exactly.
    LadderNodeState s(48000.0f, LadderMode::Lowpass);
    std::array<float, 8> p{cutoff, 0.3f, tracking, 0.0f, 0.5f, 0.0f, 24.0f, gain_db};
    std::array<float, 4> in{0.0f, cutoff_offset, 0.0f, 0.0f};
    std::array<float, 8> out{};
    NoteContext note;
    note.note = key;
    for (int i = 0; i < 64; ++i) {
        // The input is a square wave with a period of 16 frames, so 64 frames hold four periods.
        in[0] = (i % 16) < 8 ? 0.5f : -0.5f;
        ladder_node_step(s, in, p, note, out, 48000.0f);
    }
    // Guards the comparisons against passing because both runs were silent.
    EXPECT_NE(out[1], 0.0f);
    return out;
}

TEST(LadderNode, KeyTrackingPitchClampAndOutputGain) {
    // Key 72 is an octave above 60, so full tracking doubles 500 Hz to 1000 Hz, the same as
    // setting 1000 Hz without tracking.
    EXPECT_EQ(ladder_run(72.0f, 1.0f, 0.0f, 0.0f), ladder_run(60.0f, 0.0f, 0.0f, 0.0f, 1000.0f));
    EXPECT_EQ(ladder_run(60.0f, 0.0f, 300.0f, 0.0f), ladder_run(60.0f, 0.0f, 192.0f, 0.0f));
    const auto plain = ladder_run(60.0f, 0.0f, 0.0f, 0.0f);
    const auto quiet = ladder_run(60.0f, 0.0f, 0.0f, -6.0f);
    const float factor = std::pow(10.0f, -0.3f);
    // -6 dB is a factor of 10^-0.3, about 0.501. It scales all eight outputs equally, so the gain
    // acts after the filter and does not alter its drive.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(quiet[i], plain[i] * factor) << i;
}

}  // namespace
}  // namespace orrin::synth
