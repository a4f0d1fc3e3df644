/*
 * Pins the effect catalog's size, the entries at chosen positions with their default settings, and
 * the link between each entry's id and its JSON name.
 */
#include "orrin/sound_design/library/current/effect_kinds.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orrin::sound_design {
namespace {

TEST(EffectKindCatalog, ThirtyOfferedKindsWithTheirSettings) {
    const std::vector<EffectKindEntry> catalog = effect_kind_catalog();
    // An assertion, because the fixed indexes below reach up to 29.
    ASSERT_EQ(catalog.size(), 30u);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(catalog[0], (EffectKindEntry{fx::EffectKind::plain(fx::EffectKindCode::Gain), "gain", "Gain / balance"}));
    EXPECT_EQ(catalog[3].kind.code(), fx::EffectKindCode::Echo);
    EXPECT_EQ(catalog[3].kind.maximum_delay_ms(), 1500.0f);
    EXPECT_EQ(catalog[7].kind, fx::EffectKind::soft_clipper(fx::SoftClipperMode::Tanh));
    EXPECT_EQ(catalog[9].kind, fx::EffectKind::phaser(6));
    EXPECT_EQ(catalog[29].label, "Resonance suppressor");
    std::set<std::uint8_t> kinds;
    for (const EffectKindEntry& entry : catalog) {
        // Each id is the kind's own JSON name, and no kind is offered twice.
        EXPECT_EQ(entry.id, fx::effect_kind_record(entry.kind.code()).name());
        // insert reports false for a byte already in the set, which exposes a duplicate.
        EXPECT_TRUE(kinds.insert(entry.kind.byte()).second) << entry.id;
        EXPECT_NE(entry.kind.code(), fx::EffectKindCode::Input);
    }
}

}  // namespace
}  // namespace orrin::sound_design
