/*
 * Checks the rules for node kinds and the settings attached to them. Kinds are built with counts
 * at and beyond their limits and passed to the validator, whose answer is compared as text. Other
 * tests follow a kind through its key to its parameter table, and check the arithmetic of the comb
 * display and of the grain storage layout.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "node_kind_fixtures.hpp"
#include "orrin/synth/modular/node_catalog.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/node_settings.hpp"

namespace orrin::synth {
namespace {

using testing::every_kind;
using testing::kind_with_count;

// Folds success and failure into one string, so a failed comparison prints the reason for refusal
// and not just a boolean.
std::string verdict(const NodeKind& kind) {
    auto ok = node_catalog::validate_kind(kind);
    return ok ? "ok" : std::string(node_catalog::message(ok.error()));
}

TEST(NodeCatalog, EveryKindInRangePasses) {
    for (const NodeKind& kind : every_kind()) EXPECT_EQ(verdict(kind), "ok") << kind.tag();
    // every_kind() uses the largest counts, so this second pass with count 1 covers the lower end.
    // Kinds without a count ignore the argument.
    for (std::size_t i = 0; i < kNodeKindCount; ++i) {
        EXPECT_EQ(verdict(kind_with_count(static_cast<NodeKindCode>(i), 1)), "ok");
    }
}

TEST(NodeCatalog, CountsOutsideTheirRangeAreRefused) {
    using C = NodeKindCode;
    const struct {
        C code;
        std::uint8_t max;
        std::string_view message;
    } counted[] = {
        {C::Unison, 16, "unison source requires 1..=16 oscillators"},
        {C::Additive, 64, "additive source requires 1..=64 partials"},
        {C::SpectralMorph, 64, "additive source requires 1..=64 partials"},
        {C::ColoredNoise, 32, "colored noise requires 1..=32 spectrum sections"},
        {C::PhysicalNoise, 32, "colored noise requires 1..=32 spectrum sections"},
        {C::SampleHoldBank, 32, "sample/hold bank requires 1..=32 channels"},
        {C::TriggerDelay, 32, "trigger delay requires 1..=32 channels"},
        {C::SequentialSwitch, 16, "sequential switch requires 1..=16 channels"},
        {C::ControlSequencer, 32, "control sequencer requires 1..=32 steps"},
        {C::FunctionGenerator, 64, "function generator requires 1..=64 segments"},
        {C::Granular, 64, "granular source requires 1..=64 grains"},
    };
    // The limits are inclusive on both sides: 1 and the maximum pass, 0 and the maximum plus one
    // do not. The largest maximum here is 64, so adding one cannot overflow the byte.
    for (const auto& c : counted) {
        EXPECT_EQ(count_maximum(c.code), c.max);
        EXPECT_EQ(verdict(kind_with_count(c.code, 1)), "ok") << tag(c.code);
        EXPECT_EQ(verdict(kind_with_count(c.code, c.max)), "ok") << tag(c.code);
        EXPECT_EQ(verdict(kind_with_count(c.code, 0)), c.message) << tag(c.code);
        EXPECT_EQ(verdict(kind_with_count(c.code, c.max + 1)), c.message) << tag(c.code);
        // 255 is the largest count a byte can hold.
        EXPECT_EQ(verdict(kind_with_count(c.code, 255)), c.message) << tag(c.code);
    }
}

TEST(NodeCatalog, CombMinimumFrequencyRange) {
    const std::string refused = "comb construction: comb construction minimum must be in 20..=1000 Hz";
    // The limits do not depend on the mode. Both ends, 20 and 1000, are accepted, and the values
    // just outside them as well as the extremes of the 16-bit type are refused.
    for (CombMode mode : {CombMode::Feedback, CombMode::DecayPositive, CombMode::DecayNegative}) {
        EXPECT_EQ(verdict(NodeKind::comb_resonator(20, mode)), "ok");
        EXPECT_EQ(verdict(NodeKind::comb_resonator(1000, mode)), "ok");
        for (std::uint16_t hz : {0, 19, 1001, 65535}) EXPECT_EQ(verdict(NodeKind::comb_resonator(hz, mode)), refused);
    }
}

TEST(NodeCatalog, UnaddressablePortMessage) {
    EXPECT_EQ(node_catalog::message(node_catalog::KindError::UnaddressablePort),
              "node catalog has an unaddressable port or forward input fallback");
}

TEST(NodeCatalog, KindsSelectTheirParameterTables) {
    using parameter_catalog::descriptors;
    using parameter_catalog::key_of;
    // Counted tables have a fixed part and a part per member. Three oscillators give 11 + 6 × 3 =
    // 29 rows, and five segments give 10 + 3 × 5 = 25.
    EXPECT_EQ(descriptors(key_of(NodeKind::unison(OscillatorWaveform::Saw, 3))).size(), 11u + 6u * 3u);
    EXPECT_EQ(descriptors(key_of(NodeKind::function_generator(5, FunctionMode::Gated))).size(), 10u + 3u * 5u);
    // 65 partials is one above the limit. The lookup answers with an empty table, so callers must
    // not assume a first row exists.
    EXPECT_TRUE(descriptors(key_of(NodeKind::additive(65))).empty());
    EXPECT_EQ(descriptors(key_of(NodeKind::granular(1, 3))).size(), 27u);
    // Comparing data() asks whether two keys lead to the very same table, not to equal ones. The
    // two decay modes share one; feedback has its own.
    EXPECT_EQ(descriptors(key_of(NodeKind::comb_resonator(50, CombMode::DecayPositive))).data(),
              descriptors(key_of(NodeKind::comb_resonator(50, CombMode::DecayNegative))).data());
    EXPECT_NE(descriptors(key_of(NodeKind::comb_resonator(50, CombMode::Feedback))).data(),
              descriptors(key_of(NodeKind::comb_resonator(50, CombMode::DecayNegative))).data());
    EXPECT_NE(descriptors(key_of(NodeKind::slew(SlewMode::Linear))).data(),
              descriptors(key_of(NodeKind::slew(SlewMode::Exponential))).data());
}

TEST(NodeSettings, CombDisplayClampsAndReplacesNonFinite) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Non-finite inputs are replaced by 1, not clamped: an infinite gain becomes 1, while a finite
    // 9 becomes 4. Finite values are limited to 0..4 for level, -4..4 for gain and 0..1 for mix.
    const struct {
        double level, gain, mix;
        double want_level, want_gain, want_mix;
    } cases[] = {
        {2.0, -3.0, 0.25, 2.0, -3.0, 0.25},
        {nan, inf, -inf, 1.0, 1.0, 1.0},
        {9.0, -9.0, 2.0, 4.0, -4.0, 1.0},
        {-1.0, 9.0, -0.5, 0.0, 4.0, 0.0},
    };
    for (const auto& c : cases) {
        const auto d = CombResponseDisplay::sanitized(c.level, c.gain, c.mix);
        EXPECT_EQ(d.level, c.want_level);
        EXPECT_EQ(d.signed_gain, c.want_gain);
        EXPECT_EQ(d.mix, c.want_mix);
    }
    // Mixed with 1 by the mix, then scaled by |gain| and level.
    const auto half = CombResponseDisplay::sanitized(3.0, -2.0, 0.5);
    // The response 0 + 1i mixed half and half with 1 gives 0.5 + 0.5i, whose magnitude is √0.5.
    // The factor is |-2| × 3 = 6, so the sign of the gain has no effect on the magnitude.
    EXPECT_DOUBLE_EQ(half.magnitude({0.0, 1.0}), std::sqrt(0.5) * 6.0);
    // A mix of 0 ignores the response entirely and leaves 1. The next line uses the full response:
    // |3 - 4i| = 5, times level 2, is 10.
    EXPECT_DOUBLE_EQ(CombResponseDisplay::sanitized(1.0, 1.0, 0.0).magnitude({5.0, 5.0}), 1.0);
    EXPECT_DOUBLE_EQ(CombResponseDisplay::sanitized(2.0, 1.0, 1.0).magnitude({3.0, -4.0}), 10.0);
}

TEST(NodeSettings, GrainCapacityLayout) {
    // 0 and 65 lie just outside the accepted 1 to 64 grains and give no layout, so the result must
    // be checked before use.
    EXPECT_FALSE(GrainCapacityLayout::for_grains(0));
    EXPECT_FALSE(GrainCapacityLayout::for_grains(65));

    const auto four = GrainCapacityLayout::for_grains(4);
    ASSERT_TRUE(four);
    EXPECT_EQ(four->grains, 4u);
    EXPECT_EQ(four->grain_states, 4u);
    // The block is 2560 bytes per grain, here 4 × 2560 = 10240. The index takes 4 × 32 = 128 bytes
    // of it, which leaves 10112 bytes, or 632 slots of 16 bytes.
    EXPECT_EQ(four->slot_block_bytes, 10240u);
    EXPECT_EQ(four->index_entries, 4u);
    EXPECT_EQ(four->index_bytes, 128u);
    EXPECT_EQ(four->remainder_bytes, 10112u);
    EXPECT_EQ(four->remainder_slots, 632u);
    EXPECT_EQ(four->slot_bytes, 10112u);
    // The capacity is the largest power of two that fits into the 632 slots. That makes the mask
    // capacity - 1, so masking a position with 511 wraps it within the table.
    EXPECT_EQ(four->capacity, 512u);
    EXPECT_EQ(four->mask, 511u);

    const auto most = GrainCapacityLayout::for_grains(64);
    ASSERT_TRUE(most);
    EXPECT_EQ(most->slot_block_bytes, 163840u);
    EXPECT_EQ(most->capacity, 8192u);

    // Small clouds get room too.
    const auto one = GrainCapacityLayout::for_grains(1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->slot_block_bytes, 2560u);
    EXPECT_EQ(one->remainder_bytes, 2528u);
    // 2528 / 16 = 158 slots, rounded down to 128.
    EXPECT_EQ(one->capacity, 128u);
    EXPECT_EQ(one->mask, 127u);

    // Holds the capacity of the previous grain count, to show that adding a grain does not shrink
    // the table.
    std::size_t previous = 0;
    for (std::uint32_t n = 1; n <= 64; ++n) {
        const auto layout = GrainCapacityLayout::for_grains(n);
        ASSERT_TRUE(layout);
        EXPECT_TRUE(std::has_single_bit(layout->capacity)) << n;
        EXPECT_LE(layout->capacity, layout->remainder_slots) << n;
        // Together with the check above it this pins the capacity exactly: it fits, and twice as
        // much would not.
        EXPECT_GT(layout->capacity * 2, layout->remainder_slots) << n;
        EXPECT_EQ(layout->slot_bytes % 16, 0u);
        EXPECT_GE(layout->capacity, previous) << n;
        previous = layout->capacity;
    }
}

}  // namespace
}  // namespace orrin::synth
