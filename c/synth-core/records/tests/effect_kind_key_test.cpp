/*
 * Checks the table that maps effect kind numbers to text keys: a few fixed entries, distinct and
 * non-empty keys over the whole range, and a hard stop for a number without an effect.
 */
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "orrin/synth/effect/kind_key.hpp"

using orrin::synth::effect_kind_key;

TEST(EffectKindKeyTest, TableEndsAndSpotChecks) {
    EXPECT_EQ(effect_kind_key(0), "input");
    EXPECT_EQ(effect_kind_key(7), "linked_bus_dynamics");
    EXPECT_EQ(effect_kind_key(19), "saturation");
    EXPECT_EQ(effect_kind_key(21), "true_peak_limiter");
    EXPECT_EQ(effect_kind_key(24), "expander");
    EXPECT_EQ(effect_kind_key(29), "harmonic_drive");
    EXPECT_EQ(effect_kind_key(31), "octave_synth");
    EXPECT_EQ(effect_kind_key(34), "envelope_filter");
}

TEST(EffectKindKeyTest, KeysAreDistinct) {
    // The set stores views, so the key text must outlive each lookup call.
    std::set<std::string_view> keys;
    for (std::uint8_t kind = 0; kind < orrin::synth::kEffectKindCount; ++kind) {
        EXPECT_FALSE(effect_kind_key(kind).empty());
        keys.insert(effect_kind_key(kind));
    }
    // A set drops duplicates, so two kinds sharing a key would leave it smaller than the kind
    // count.
    EXPECT_EQ(keys.size(), orrin::synth::kEffectKindCount);
}

TEST(EffectKindKeyDeathTest, KindWithoutEffectStops) {
    EXPECT_DEATH(effect_kind_key(orrin::synth::kNoEffectKind), "effect kind outside the key table");
}
