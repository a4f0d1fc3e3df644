/*
 * Runs a filter bank node one sample at a time and checks its mix output, its band outputs and its
 * tuning. Tests take their parameters from defaults(), change a few entries and feed samples
 * through step(). Filter history lives in the FilterBankNodeState, so a comparison of two settings
 * runs two states side by side on the same audio.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/nodes/adapters/bank.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

std::array<float, 34> defaults() {
    std::array<float, 34> p{};
    p[1] = 7.0f;     // Q
    p[2] = 1.0f;     // spacing
    p[3] = 100.0f;   // lowpass
    p[4] = 7500.0f;  // highpass
    p[5] = 0.0f;     // output gain dB
    p[6] = 1.0f;     // dry/wet
    p[7] = 0.0f;     // key tracking
    // The tests index band k as level p[8 + k], level input in[4 + k] and output out[1 + k].
    for (std::size_t k = 8; k < 22; ++k) p[k] = 1.0f;
    const float centres[12] = {125, 175, 250, 350, 500, 700, 1000, 1400, 2000, 2800, 4000, 5600};
    for (std::size_t k = 0; k < 12; ++k) p[22 + k] = centres[k];
    return p;
}

std::array<float, 15> step(FilterBankNodeState& s, float audio, const std::array<float, 34>& p,
                           std::array<float, 18> in = {}, float note = 60.0f) {
    // The audio argument replaces slot 0, so a value the caller puts in in[0] is lost.
    in[0] = audio;
    NoteContext context;
    context.note = note;
    std::array<float, 15> out{};
    filter_bank_step(s, in, p, context, out, 48000.0f);
    return out;
}

TEST(FilterBankNode, DryMixPassesTheInputTimesTheGain) {
    auto p = defaults();
    p[6] = 0.0f;
    p[5] = 6.0f;
    FilterBankNodeState s(48000.0f);
    for (int i = 0; i < 100; ++i) {
        // The comparison is exact, so the expected gain must come from math::powf; another power
        // function may round differently.
        const float x = std::sin(0.05f * float(i));
        EXPECT_EQ(step(s, x, p)[0], x * math::powf(10.0f, 6.0f / 20.0f)) << i;
    }
}

TEST(FilterBankNode, LevelsAreHeldAndANaNMutesItsBandOnly) {
    auto p = defaults();
    FilterBankNodeState a(48000.0f), b(48000.0f);
    std::array<float, 18> in{};
    in[4 + 3] = 10.0f;  // band 3 level 1 + 10, held at 4
    in[4 + 5] = NAN;    // band 5 muted
    auto q = p;
    q[8 + 3] = 4.0f;
    for (int i = 0; i < 200; ++i) {
        const float x = std::sin(0.07f * float(i));
        const auto oa = step(a, x, p, in);
        const auto ob = step(b, x, q);
        // Slot 0 is left out because band 5 is muted in a but sounds in b.
        ASSERT_EQ(oa[1 + 3], ob[1 + 3]) << i;
        ASSERT_EQ(oa[1 + 5], 0.0f);
        ASSERT_EQ(oa[1 + 6], ob[1 + 6]);
    }

    // All levels 0 and fully wet: silence everywhere.
    auto silent = p;
    for (std::size_t k = 8; k < 22; ++k) silent[k] = 0.0f;
    FilterBankNodeState c(48000.0f);
    for (int i = 0; i < 50; ++i) {
        const auto o = step(c, 0.5f, silent);
        for (const float v : o) ASSERT_EQ(v, 0.0f);
    }
}

TEST(FilterBankNode, KeyTrackingShiftsTheTuning) {
    auto p = defaults();
    p[7] = 1.0f;
    FilterBankNodeState s(48000.0f);
    // (72 - 60) semitones times tracking 1 gives a shift of 12.
    step(s, 0.0f, p, {}, 72.0f);
    EXPECT_EQ(s.bank.parameters().shift, 12.0f);
    step(s, 0.0f, p, {}, 60.0f);
    EXPECT_EQ(s.bank.parameters().shift, 0.0f);
}

TEST(FilterBankNode, StepsAllocateNothing) {
    auto p = defaults();
    FilterBankNodeState s(48000.0f);
    testing::AllocationGuard guard;
    float sum = 0.0f;
    for (int i = 0; i < 3000; ++i) {
        // A new gain each sample keeps its conversion inside the guarded loop.
        p[5] = float(i % 12);
        sum += step(s, std::sin(0.01f * float(i)), p)[0];
    }
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace orrin::synth
