/*
 * Drives the multi-wave adapter sample by sample and checks its raw output slots, above all when
 * sync may and may not apply. MultiWaveNode owns the input, parameter and output arrays with the
 * state, and hands them to multi_wave_step on each call, so a test changes in or p between steps
 * and then reads out. At 48 kHz the 100 Hz clock takes 480 samples per cycle, and the step counts
 * in the tests are built on that number.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "orrin/synth/modular/nodes/adapters/multi_wave.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// Reads 1 in the sample where the clock wraps, even if that sample applies no sync.
constexpr std::size_t kCycle = 6;
// Reads 1 when sync was applied to the sample, so it can stay 0 while kCycle is 1.
constexpr std::size_t kSync = 8;

// Slots not set here stay zero, which leaves the external sync, reset and phase modulation inputs
// at rest. The constructor fills p before multi_wave_new because the state is built from it; later
// writes to p reach the node through step or multi_wave_note_start.
struct MultiWaveNode {
    std::array<float, 12> in{};
    std::array<float, 15> p{};
    std::array<float, 11> out{};
    MultiWaveState state;

    explicit MultiWaveNode(bool external, float mode = 1.0f, float clock_phase = 0.0f) {
        in[0] = 100.0f;  // sync clock runs at 100 Hz
        p[0] = 2.5f;     // audible at 250 Hz
        p[3] = 1.0f;     // level
        p[4] = 0.5f;     // pulse width
        p[6] = 1.0f;     // restart on note
        p[7] = 1.0f;     // sync clock ratio
        p[10] = clock_phase;
        p[11] = mode;
        p[13] = 1.0f;  // pull
        state = multi_wave_new(48000.0, SyncFilter::Triangle, p, external);
    }
    void step() { multi_wave_step(state, in, p, out, 48000.0f); }
    // Samples in which sync applied over n steps.
    int syncs(int n) {
        int count = 0;
        for (int i = 0; i < n; ++i) {
            step();
            count += out[kSync] == 1.0f ? 1 : 0;
        }
        return count;
    }
};

TEST(MultiWave, SyncSourceFollowsTheExternalCable) {
    MultiWaveNode internal(false);
    EXPECT_EQ(internal.syncs(4800), 10);  // the 100 Hz clock over 0.1 s

    MultiWaveNode held_low(true);
    EXPECT_EQ(held_low.syncs(4800), 0);

    // The detector needs a rising edge: the second 1.0 is still high and does nothing. The NaN
    // does not sync but clears the detector, so the 1.0 after it counts as a new edge, as does 0.7
    // after 0.2. The value of in[9] appears in out[9] in the syncing samples and is 0 elsewhere.
    MultiWaveNode external(true);
    external.in[9] = 0.25f;
    const float values[] = {1.0f, 1.0f, std::nanf(""), 1.0f, 0.2f, 0.7f};
    const float expected[] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        external.in[8] = values[i];
        external.step();
        EXPECT_EQ(external.out[kSync], expected[i]) << "sample " << i;
        EXPECT_EQ(external.out[9], expected[i] == 1.0f ? 0.25f : 0.0f) << "sample " << i;
    }
}

// The clock moves 100 / 48000, about 0.00208, per sample. Left running for 50 more samples it
// would be far from its end, so the wrap seen in the reset sample proves that reset put it back to
// 0.999. The audible phase restarts at p[5] and still advances within that sample, giving 0.4052.
TEST(MultiWave, ResetEdgeRestartsBothPhasesAndIgnoresSync) {
    MultiWaveNode node(false, 1.0f, 0.999f);  // the clock wraps in the reset sample
    node.p[5] = 0.4f;
    for (int i = 0; i < 50; ++i) node.step();
    node.in[11] = 1.0f;
    node.step();
    EXPECT_EQ(node.out[kCycle], 1.0f);  // the clock wrapped...
    EXPECT_EQ(node.out[kSync], 0.0f);   // ...but the sample ran free
    EXPECT_NEAR(node.out[5], 0.4f + 250.0f / 48000.0f, 1e-6);
    node.step();  // reset held high: no new edge
    EXPECT_NEAR(node.out[5], 0.4f + 500.0f / 48000.0f, 1e-6);
}

TEST(MultiWave, FirstSampleAfterNoteStartNeverSyncs) {
    for (const float mode : {1.0f, 2.0f, 3.0f}) {
        MultiWaveNode node(false, mode, 0.999f);
        for (int i = 0; i < 100; ++i) node.step();
        multi_wave_note_start(node.state, node.p);
        node.step();
        EXPECT_EQ(node.out[kCycle], 1.0f) << mode;
        EXPECT_EQ(node.out[kSync], 0.0f) << mode;
        // The free sample leaves the clock near 0.00108, so the next wrap falls in the last of
        // these 480 steps.
        EXPECT_EQ(node.syncs(480), 1) << mode;  // sync resumes at the next clock cycle
    }
    // Restart off: a note start leaves the phases running.
    MultiWaveNode held(false, 1.0f);
    held.p[6] = 0.0f;
    for (int i = 0; i < 100; ++i) held.step();
    const float before = held.out[4];
    multi_wave_note_start(held.state, held.p);
    held.step();
    EXPECT_NEAR(held.out[4], before + 100.0f / 48000.0f, 1e-6);
}

TEST(MultiWave, ModeParameterSaturates) {
    struct WaveCase {
        float parameter;
        bool syncs;
    };
    for (const WaveCase c :
         {WaveCase{7.0f, true}, WaveCase{-1.0f, false}, WaveCase{std::nanf(""), false}, WaveCase{2.0f, true}}) {
        // 600 steps cover one full clock cycle of 480, so a mode that syncs at all has to show it.
        MultiWaveNode node(false, c.parameter);
        EXPECT_EQ(node.syncs(600) > 0, c.syncs) << c.parameter;
    }
    // 7 acts exactly as soft.
    MultiWaveNode seven(false, 7.0f), soft(false, 3.0f);
    seven.p[13] = soft.p[13] = 0.5f;
    for (int i = 0; i < 1000; ++i) {
        seven.step();
        soft.step();
        ASSERT_EQ(seven.out, soft.out);
    }
}

TEST(MultiWave, WavesShareOnePhaseAndScaleWithLevel) {
    MultiWaveNode a(false, 0.0f), b(false, 0.0f);
    b.p[3] = 2.0f;
    float peak = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        a.step();
        b.step();
        // Doubling is exact in binary floating point, so exact equality can be asked for here.
        for (std::size_t w = 0; w < 4; ++w) ASSERT_EQ(b.out[w], 2.0f * a.out[w]);
        peak = std::max(peak, std::abs(a.out[0]));
    }
    // Rules out silence, for which the scaling check above would hold trivially.
    EXPECT_GT(peak, 0.9f);
}

TEST(MultiWave, FullCyclePhaseModulationIsInaudible) {
    MultiWaveNode plain(false, 1.0f), modulated(false, 1.0f);
    modulated.in[10] = 1.0f;
    // The depth is in radians: an input of 1 times 2 pi shifts the phase by one whole cycle. The
    // waves are compared with a tolerance because adding that cycle rounds.
    modulated.p[14] = 2.0f * std::numbers::pi_v<float>;
    for (int i = 0; i < 2000; ++i) {
        plain.step();
        modulated.step();
        for (std::size_t w = 0; w < 4; ++w) ASSERT_NEAR(plain.out[w], modulated.out[w], 1e-4) << i;
        ASSERT_EQ(plain.out[5], modulated.out[5]);  // the phase output is before modulation
    }
}

TEST(MultiWave, CopyContinuesIdenticallyWithoutAllocating) {
    MultiWaveNode a(true, 2.0f), b(true, 2.0f);
    for (int i = 0; i < 333; ++i) {
        a.in[8] = (i % 37) < 3 ? 1.0f : 0.0f;
        a.step();
    }
    // The copy comes before the guard, so the guard spans just the stepping. The last warm-up
    // input was low (332 % 37 is 36) and the first one below is high, so both nodes meet a rising
    // edge straight after the copy.
    multi_wave_copy(b.state, a.state);
    testing::AllocationGuard guard;
    for (int i = 0; i < 3000; ++i) {
        a.in[8] = b.in[8] = (i % 41) < 2 ? 1.0f : 0.0f;
        a.in[9] = b.in[9] = 0.5f;
        a.step();
        b.step();
        ASSERT_EQ(a.out, b.out);
    }
}

}  // namespace
}  // namespace orrin::synth
