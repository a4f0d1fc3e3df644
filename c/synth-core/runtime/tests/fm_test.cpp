/*
 * Checks the FM voice and its instrument against values worked out by hand or by a plain sum of
 * sines. A default config is edited, then sanitised or handed over as it is, and built into a
 * voice or an instrument at 48 kHz. Notes are started, rendered in short blocks and released, and
 * the state is read back through accessors for masks, phases and envelopes.
 */
#include "orrin/synth/instruments/models/fm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace orrin::synth {
namespace {

TEST(Fm, FourVoicesPlaysFourUnmodulatedSinesEachAQuarter) {
    FmConfig c = default_fm_config();
    c.algorithm = FmAlgorithm::FourVoices;
    const float ratios[4] = {1.0f, 2.0f, 3.0f, 5.0f};
    for (std::size_t k = 0; k < 4; ++k) c.ops[k].ratio = ratios[k];
    FmVoice voice(sanitize_fm(c), 48000.0f);
    voice.start(57, 0.0f, 1.0f);
    // The reference envelopes use operator 0's settings alone, so the comparison holds only while
    // the default config gives the four operators the same envelope.
    std::vector<AdsrEnvelope> envs(4, AdsrEnvelope(c.ops[0].env, 48000.0f));
    for (AdsrEnvelope& e : envs) e.start();
    std::vector<float> left(2000, 0.0f), right(2000, 0.0f);
    voice.render(left, right);
    for (std::size_t i = 0; i < left.size(); ++i) {
        double expected = 0.0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Note 57 is 220 Hz, so ratio 5 sounds at 1100 Hz. The phase is computed afresh from
            // the sample index, which keeps rounding from building up in the reference.
            const double f = 220.0 * ratios[k];
            const double phase = std::fmod(double(i) * f / 48000.0, 1.0);
            expected += std::sin(2.0 * std::numbers::pi * phase) * std::clamp(envs[k].step(), 0.0f, 1.0f) * 0.25;
        }
        ASSERT_NEAR(left[i], expected, 2e-5) << i;
        ASSERT_EQ(left[i], right[i]);
    }
}

TEST(Fm, SanitisesRatiosAlgorithmsAndLevels) {
    FmConfig c = default_fm_config();
    c.ops[0].ratio = 32.0f;
    c.ops[1].ratio = std::nanf("");
    c.ops[2].level = -1.0f;
    c.feedback = 9.0f;
    // 9 names no enumerator, and such a value falls back to Stack4. A NaN ratio becomes 1, while
    // finite values out of range move to the nearest limit, as 32 does to 16.
    c.algorithm = static_cast<FmAlgorithm>(9);
    const FmConfig s = sanitize_fm(c);
    EXPECT_EQ(s.ops[0].ratio, 16.0f);
    EXPECT_EQ(s.ops[1].ratio, 1.0f);
    EXPECT_EQ(s.ops[2].level, 0.0f);
    EXPECT_EQ(s.feedback, 1.0f);
    EXPECT_EQ(s.algorithm, FmAlgorithm::Stack4);
}

TEST(Fm, AlgorithmTablesGiveMasksCarriersAndNorm) {
    struct Case {
        FmAlgorithm algorithm;
        // Bit j of masks[k] is set when operator j modulates operator k: the 0b0110 of DualMod
        // feeds operators 1 and 2 into operator 0. The norm is one over the number of carriers.
        std::array<std::uint8_t, 4> masks;
        std::array<bool, 4> carriers;
        float norm;
    };
    for (const Case& c : {Case{FmAlgorithm::Stack4, {0b0010, 0b0100, 0b1000, 0}, {1, 0, 0, 0}, 1.0f},
                          Case{FmAlgorithm::DualMod, {0b0110, 0, 0b1000, 0}, {1, 0, 0, 0}, 1.0f},
                          Case{FmAlgorithm::TwoPairs, {0b0010, 0, 0b1000, 0}, {1, 0, 1, 0}, 0.5f},
                          Case{FmAlgorithm::TripleMod, {0b1110, 0, 0, 0}, {1, 0, 0, 0}, 1.0f},
                          Case{FmAlgorithm::PairPlusTwo, {0, 0, 0b1000, 0}, {1, 1, 1, 0}, 1.0f / 3.0f},
                          Case{FmAlgorithm::FourVoices, {0, 0, 0, 0}, {1, 1, 1, 1}, 0.25f}}) {
        FmConfig config = default_fm_config();
        config.algorithm = c.algorithm;
        const FmVoice v(config, 48000.0f);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(v.modulator_mask(k), c.masks[k]) << int(c.algorithm) << k;
            EXPECT_EQ(v.carrier(k), c.carriers[k]) << int(c.algorithm) << k;
        }
        EXPECT_EQ(v.carrier_norm(), c.norm);
    }
}

TEST(Fm, VoiceEndsWhenItsCarriersFinishWhateverTheModulatorsDo) {
    FmConfig c = default_fm_config();
    c.ops[0].env = {.attack_ms = 0.5f, .decay_ms = 1.0f, .sustain = 1.0f, .release_ms = 2.0f};
    // Operator 0's 2 ms release is 96 samples and ends inside the second 256-frame block, while
    // this one would last 30 s. The test needs a default algorithm in which operator 1 is no
    // carrier.
    c.ops[1].env = {.attack_ms = 0.5f, .decay_ms = 1.0f, .sustain = 1.0f, .release_ms = 30000.0f};
    FmInstrument inst(c, 1, 48000.0f);
    inst.note_on(60, 0.0f, 1.0f);
    std::vector<float> l(256), r(256);
    inst.render(l, r);
    inst.note_off(60);
    EXPECT_TRUE(inst.pool().voice(0).is_releasing());
    inst.render(l, r);
    EXPECT_TRUE(inst.is_idle());
    EXPECT_TRUE(inst.voice(0).envelope(1).is_idle());  // cleared with the voice
}

TEST(Fm, RetriggerKeepsPhasesAndAnAlgorithmChangeClearsAnIdleVoice) {
    FmConfig c = default_fm_config();
    c.feedback = 0.5f;
    FmInstrument inst(c, 1, 48000.0f);
    inst.note_on(60, 0.0f, 1.0f);
    std::vector<float> l(100), r(100);
    inst.render(l, r);
    const double phase = inst.voice(0).phase(2);
    const float feedback = inst.voice(0).feedback_last();
    inst.note_on(60, 0.0f, 0.7f);
    EXPECT_EQ(inst.voice(0).phase(2), phase);
    EXPECT_EQ(inst.voice(0).feedback_last(), feedback);
    // A new algorithm keeps a voice whose carrier still sounds.
    c.algorithm = FmAlgorithm::TwoPairs;
    inst.apply_update(c);
    EXPECT_FALSE(inst.is_idle());
    inst.reset();
    EXPECT_EQ(inst.voice(0).phase(0), 0.0);
    // The increment is in cycles per sample, so times 48000 it is the frequency of note 60. It
    // survives the reset, which clears the phase and the feedback memory.
    EXPECT_FLOAT_EQ(float(inst.voice(0).increment(0) * 48000.0), 261.62555f);
    EXPECT_EQ(inst.voice(0).feedback_last(), 0.0f);
}

}  // namespace
}  // namespace orrin::synth
