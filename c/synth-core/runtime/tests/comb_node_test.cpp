#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "orrin/synth/modular/nodes/comb/node.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr float kRate = 48000.0f;

// ratio, coarse, fine, feedback or decay, damping, input gain, output gain, mix, retrigger
std::array<float, 9> defaults(CombMode mode) {
    return {1.0f, 0.0f, 0.0f, mode == CombMode::Feedback ? 0.8f : 1000.0f, 0.25f, 1.0f, 1.0f, 1.0f, 1.0f};
}

std::array<float, 9> inputs(float audio, float frequency = 440.0f) {
    std::array<float, 9> in{};
    in[0] = audio;
    in[1] = frequency;
    return in;
}

CombState make(CombMode mode, const std::array<float, 9>& p, std::int32_t minimum = 20) {
    auto s = comb_new(kRate, minimum, mode, p);
    EXPECT_TRUE(s.has_value());
    return std::move(*s);
}

std::array<float, 10> step(CombState& s, const std::array<float, 9>& in, const std::array<float, 9>& p) {
    std::array<float, 10> out{};
    comb_step(s, in, p, out, kRate);
    return out;
}

TEST(CombNode, ConstructionErrorsAreTheLayouts) {
    const auto p = defaults(CombMode::Feedback);
    EXPECT_EQ(comb_new(4000.0f, 20, CombMode::Feedback, p).error(), CombLayoutError::InvalidRate);
    EXPECT_EQ(comb_new(kRate, 10, CombMode::Feedback, p).error(), CombLayoutError::InvalidMinimum);
}

TEST(CombNode, WetIsSilentForTheFirstDelayAfterConstructionOrReset) {
    auto p = defaults(CombMode::Feedback);
    p[3] = -0.99f;
    CombState s = make(CombMode::Feedback, p);
    for (int round = 0; round < 2; ++round) {
        auto in = inputs(1.0f);
        in[8] = round == 0 ? 0.0f : 0.001f;  // a tiny positive reset is a rising edge
        const std::uint64_t d = s.response.delay_frames;
        ASSERT_GT(d, 1u);
        for (std::uint64_t i = 0; i < d; ++i) ASSERT_EQ(step(s, in, p)[1], 0.0f) << round << " " << i;
        EXPECT_NE(step(s, in, p)[1], 0.0f);
        // Run on so the next round resets a filled history.
        for (int i = 0; i < 500; ++i) step(s, in, p);
    }
    // A held or non-positive reset is low: no new invalidation.
    auto in = inputs(1.0f);
    in[8] = -1.0f;
    EXPECT_NE(step(s, in, p)[1], 0.0f);
}

TEST(CombNode, MixZeroIsTheGainedInputExactly) {
    auto p = defaults(CombMode::DecayPositive);
    p[5] = 2.5f;
    p[6] = -0.75f;
    p[7] = 0.0f;
    CombState s = make(CombMode::DecayPositive, p);
    for (int i = 0; i < 300; ++i) {
        const float x = std::sin(0.1f * float(i));
        ASSERT_EQ(step(s, inputs(x), p)[0], static_cast<float>(2.5 * double(x) * -0.75)) << i;
    }
}

TEST(CombNode, FrequencyIsClampedAndReported) {
    const auto p = defaults(CombMode::Feedback);
    CombState s = make(CombMode::Feedback, p, 100);
    EXPECT_EQ(step(s, inputs(0.0f, 20000.0f), p)[9], kRate / 8.0f);
    EXPECT_EQ(step(s, inputs(0.0f, 30.0f), p)[9], 100.0f);
    // Transpose an octave up through the port.
    auto in = inputs(0.0f, 220.0f);
    in[2] = 12.0f;
    EXPECT_FLOAT_EQ(step(s, in, p)[9], 440.0f);
}

TEST(CombNode, OffsetsOfTheOtherModeAreIgnored) {
    // In feedback mode the decay offset does nothing; in a decay mode the feedback offset does nothing.
    for (const CombMode mode : {CombMode::Feedback, CombMode::DecayNegative}) {
        const auto p = defaults(mode);
        CombState a = make(mode, p), b = make(mode, p);
        auto in = inputs(1.0f);
        in[mode == CombMode::Feedback ? 6 : 4] = 0.5f;
        for (int i = 0; i < 400; ++i) ASSERT_EQ(step(a, inputs(1.0f), p), step(b, in, p)) << i;
    }
    // A very long decay needs a gain past the limit.
    auto p = defaults(CombMode::DecayNegative);
    p[3] = 60000.0f;
    p[4] = 0.95f;
    CombState s = make(CombMode::DecayNegative, p);
    const auto out = step(s, inputs(0.0f), p);
    EXPECT_EQ(out[8], 1.0f);
    EXPECT_FLOAT_EQ(out[6], -0.999999f);
}

TEST(CombNode, OnlyGainsAndMixKeepTheResponse) {
    auto p = defaults(CombMode::DecayPositive);
    CombState s = make(CombMode::DecayPositive, p);
    step(s, inputs(0.0f), p);
    // Mark the stored response: a re-evaluation would overwrite the mark.
    s.response.decay_factor = -7.0;
    p[5] = 3.0f;
    p[6] = 0.5f;
    auto in = inputs(0.0f);
    in[7] = -0.5f;
    step(s, in, p);
    EXPECT_EQ(s.response.decay_factor, -7.0);
    p[4] = 0.5f;
    step(s, in, p);
    EXPECT_NE(s.response.decay_factor, -7.0);
}

TEST(CombNode, NonFiniteValuesNeverCirculate) {
    const auto p = defaults(CombMode::Feedback);
    CombState s = make(CombMode::Feedback, p);
    const float bad[] = {NAN, INFINITY, 1e30f};
    testing::AllocationGuard guard;
    for (int i = 0; i < 4000; ++i) {
        const auto out = step(s, inputs(bad[i % 3], i % 2 ? NAN : 300.0f), p);
        for (const float v : out) ASSERT_TRUE(std::isfinite(v)) << i;
    }
}

}  // namespace
}  // namespace orrin::synth
