/*
 * Runs the unison oscillators through two entry points, a typed call and a kernel that reads flat
 * arrays, and holds the results against plain BlepOscillators, known numbers or each other. Each
 * oscillator has a position from -1 to 1 that scales its detune and its restart phase. UnisonState
 * carries the phases from step to step, so the two sides of a comparison must start alike and step
 * together. Other tests cover input limits, note starts and allocation.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "orrin/synth/modular/nodes/sources/unison.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

std::vector<UnisonVoiceControls> voices(std::size_t n) { return std::vector<UnisonVoiceControls>(n); }

TEST(Unison, OneOscillatorIgnoresDetuneAndSpreadAtUnityGain) {
    UnisonState state = UnisonState::create(1, BlepOscillator::kSine, 48000.0f);
    UnisonControls c;
    // A detune of 2400 cents would move an outer oscillator by two octaves. A lone oscillator
    // takes no share of detune or spread, so it has to match a plain oscillator sample for sample.
    c.detune = 2400.0f;
    c.spread = 1.0f;
    const auto v = voices(1);
    std::array<float, 1> out{};
    BlepOscillator reference(48000.0f);
    reference.set_waveform(BlepOscillator::kSine);
    reference.set_frequency(440.0f);
    for (int i = 0; i < 100; ++i) {
        const UnisonFrame f = unison_step(state, c, v, 440.0f, 0.0f, 0.0f, out);
        const float expected = reference.tick();
        ASSERT_EQ(out[0], expected) << i;
        ASSERT_EQ(f.left, f.right);
    }
    EXPECT_EQ(state.oscillators[0].oscillator.increment(), 440.0f / 48000.0f);
}

TEST(Unison, CountNormalisationAndPan) {
    UnisonState state = UnisonState::create(4, BlepOscillator::kSaw, 48000.0f);
    UnisonControls c;
    c.normalization = 0.5f;
    c.spread = 0.0f;
    c.detune = 0.0f;
    auto v = voices(4);
    for (UnisonVoiceControls& x : v) x.pan = -1.0f;
    std::array<float, 4> out{};
    BlepOscillator reference(48000.0f);
    reference.set_waveform(BlepOscillator::kSaw);
    reference.set_frequency(220.0f);
    for (int i = 0; i < 50; ++i) {
        const UnisonFrame f = unison_step(state, c, v, 220.0f, 0.0f, 0.0f, out);
        const float one = reference.tick() * 0.5f;  // 4^-0.5 each
        ASSERT_EQ(out[3], one) << i;
        EXPECT_EQ(f.right, 0.0f);
        // Hard left puts a gain of sqrt(2) on the left side and 0 on the right. With no detune the
        // four oscillators run alike, so the left sum is four times one of them.
        EXPECT_NEAR(f.left, 4.0 * one * std::sqrt(2.0), 1e-5);
    }
    EXPECT_EQ(state.oscillators[0].position, -1.0);
    EXPECT_EQ(state.oscillators[3].position, 1.0);
}

TEST(Unison, FrequencyHeldBetweenZeroAndTheCap) {
    UnisonState state = UnisonState::create(2, BlepOscillator::kSine, 48000.0f);
    const auto v = voices(2);
    std::array<float, 2> out{};
    unison_step(state, {}, v, 30000.0f, 0.0f, 0.0f, out);
    // The cap is 0.45 of the sample rate, or 21600 Hz; 30000 Hz is above it even after this
    // oscillator's 15 cents down.
    EXPECT_EQ(state.oscillators[0].oscillator.increment(), 21600.0f / 48000.0f);
    unison_step(state, {}, v, -5.0f, 0.0f, 0.0f, out);
    EXPECT_EQ(state.oscillators[1].oscillator.increment(), 0.0f);
    // A NaN frequency counts as 440 Hz. Oscillator 0 sits at position -1 and takes the default 15
    // cents downward, which gives about 436.2 Hz.
    unison_step(state, {}, v, NAN, NAN, NAN, out);
    EXPECT_NEAR(state.oscillators[0].oscillator.increment() * 48000.0f, 440.0f * std::exp2(-15.0f / 1200.0f), 1e-3f);
}

TEST(Unison, PulseAveragesToZeroAndTriangleStaysInRange) {
    for (const std::uint8_t waveform : {BlepOscillator::kPulse, BlepOscillator::kTriangle}) {
        UnisonState state = UnisonState::create(1, waveform, 48000.0f);
        const auto v = voices(1);
        std::array<float, 1> out{};
        double sum = 0.0;
        // A whole number of cycles is summed, since a cut-off one would leave a mean of its own.
        const int n = 48000;  // 480 whole cycles of 100 Hz
        for (int i = 0; i < n; ++i) {
            unison_step(state, {}, v, 100.0f, 0.0f, 0.0f, out);
            sum += out[0];
            ASSERT_LE(std::fabs(out[0]), 1.0f);
        }
        if (waveform == BlepOscillator::kPulse) {
            EXPECT_NEAR(sum / n, 0.0, 1e-3);
        }
    }
}

// A start phase is the position times half the span, plus the shared start phase, plus the
// oscillator's own offset, wrapped into one cycle. Three oscillators sit at -1, 0 and 1, so with a
// span of 1 the first terms are -0.5, 0 and 0.5.
TEST(Unison, NoteStartSetsPhasesBySpanAndOffsets) {
    UnisonState state = UnisonState::create(3, BlepOscillator::kTriangle, 48000.0f);
    UnisonControls c;
    c.phase_span = 1.0f;
    c.note_start_phase = 0.25f;
    auto v = voices(3);
    v[2].phase = 0.5f;
    unison_note_start(state, c, v);
    EXPECT_EQ(state.oscillators[0].oscillator.phase(), 0.75f);  // −0.5 + 0.25 → raised by 1
    EXPECT_EQ(state.oscillators[1].oscillator.phase(), 0.25f);
    EXPECT_EQ(state.oscillators[2].oscillator.phase(), 0.25f);  // 0.5 + 0.5 + 0.25 wraps
    EXPECT_EQ(state.oscillators[1].oscillator.integrator(), 0.0f);
}

// Catalog-order parameters of an n-oscillator node at their defaults.
std::vector<float> node_parameters(std::size_t n) {
    // Eleven shared values come first, then six for each oscillator, so field f of oscillator k,
    // both counted from 0, is at 11 + 6 * k + f. The pan offset of the third oscillator is
    // therefore p[26].
    std::vector<float> p{1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 15.0f, 0.6f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < n; ++i) p.insert(p.end(), {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f});
    return p;
}

TEST(UnisonKernel, ReadsTheNodeLayoutAndAddsTheOffsetInputs) {
    UnisonState node = UnisonState::create(3, BlepOscillator::kSaw, 48000.0f);
    UnisonState typed = UnisonState::create(3, BlepOscillator::kSaw, 48000.0f);
    auto p = node_parameters(3);
    p[1] = 12.0f;                // Transpose: 440 Hz input → 880 Hz
    p[11 + 6 * 1] = 2.0f;        // oscillator 2 ratio
    p[11 + 6 * 2 + 3] = -0.25f;  // oscillator 3 pan offset
    // frequency, transpose, linear_fm, pulse_width, detune_offset, spread_offset
    const std::array<float, 6> in{440.0f, 0.0f, 100.0f, 0.0f, -15.0f, -0.6f};
    // The offset inputs cancel the node's defaults, 15 - 15 for detune and 0.6 - 0.6 for spread,
    // so the typed call gets 0 for both. It is also given 880 Hz, as the transpose is applied
    // inside the kernel.
    UnisonControls c;
    c.detune = 0.0f;
    c.spread = 0.0f;
    auto v = voices(3);
    v[1].ratio = 2.0f;
    v[2].pan = -0.25f;
    std::array<float, 5> out{};
    std::array<float, 3> expected{};
    for (int i = 0; i < 200; ++i) {
        unison_step(node, in, p, out, 48000.0f);
        const UnisonFrame f = unison_step(typed, c, v, 880.0f, 100.0f, 0.0f, expected);
        ASSERT_EQ(out[0], f.left) << i;
        ASSERT_EQ(out[1], f.right) << i;
        for (std::size_t k = 0; k < 3; ++k) ASSERT_EQ(out[2 + k], expected[k]) << i;
    }
    // Linear FM is added after the oscillator's ratio.
    EXPECT_FLOAT_EQ(node.oscillators[1].oscillator.increment() * 48000.0f, 2.0f * 880.0f + 100.0f);
}

TEST(UnisonKernel, RestartReadsStartPhaseSpanAndOffsets) {
    auto p = node_parameters(3);
    p[5] = 0.25f;              // Note start phase
    p[9] = 1.0f;               // Restart phase span
    p[7] = 2400.0f;            // detune has no say in the phases
    p[11 + 6 * 2 + 4] = 0.5f;  // oscillator 3 restart phase offset
    const UnisonState state = UnisonState::create(3, BlepOscillator::kTriangle, 48000.0f, p);
    EXPECT_EQ(state.oscillators[0].oscillator.phase(), 0.75f);
    EXPECT_EQ(state.oscillators[1].oscillator.phase(), 0.25f);
    EXPECT_EQ(state.oscillators[2].oscillator.phase(), 0.25f);
}

TEST(UnisonKernelDeathTest, OutputsMustMatchTheOscillatorCount) {
    UnisonState state = UnisonState::create(3, BlepOscillator::kSaw, 48000.0f);
    const auto p = node_parameters(3);
    const std::array<float, 6> in{440.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 5> exact{};
    // Five outputs are left, right and three oscillators. This call has to pass first, so that the
    // abort below is tied to the length alone.
    unison_step(state, in, p, exact, 48000.0f);
    std::array<float, 4> short_out{};
    EXPECT_DEATH(unison_step(state, in, p, short_out, 48000.0f), "unison node outputs");
}

TEST(Unison, StepsAllocateNothing) {
    UnisonState state = UnisonState::create(16, BlepOscillator::kSaw, 48000.0f);
    auto v = voices(16);
    std::array<float, 16> out{};
    UnisonControls c;
    auto p = node_parameters(16);
    const std::array<float, 6> in{110.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 18> node_out{};
    testing::AllocationGuard guard;
    float sum = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        // A new detune on every step makes both paths derive their frequencies afresh under the
        // guard.
        c.detune = float(i % 50);
        sum += unison_step(state, c, v, 110.0f, 0.0f, 0.0f, out).left;
        p[7] = c.detune;
        unison_step(state, in, p, node_out, 48000.0f);
        sum += node_out[0];
    }
    unison_restart_phases(state, p);
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace orrin::synth
