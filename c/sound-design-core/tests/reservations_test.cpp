/*
 * Checks the counters that hand out identity numbers for six kinds of object, and the JSON text
 * that stores them. IdentityReservations keeps the next number to hand out, in 64 bits, plus a bit
 * mask for the macros 0 to 7; Reservations keeps the largest number in use, so node counter 8 is
 * written as maximum 7. Counters rise when a sound is absorbed, when another set is merged in and
 * when numbers are drawn. Reservations::of turns counters into maxima, and the JSON functions
 * carry those maxima to text and back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "orrin/sound_design/session/editing/reservations.hpp"
#include "orrin/sound_design/session/editing/reservations_json.hpp"
#include "sound_fixtures.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;

// Compared as exact text, so the key order and the lack of spaces are part of what is checked.
constexpr std::string_view kFresh =
    R"({"maximum_node":null,"maximum_effect":null,"maximum_sample":null,"maximum_wavetable":null,)"
    R"("maximum_spectrum":null,"legacy_macros":[],"maximum_macro":null})";

TEST(IdentityReservations, FreshWriteNullsAndEmptyLegacyList) {
    EXPECT_EQ(reservations_to_json(Reservations::of(IdentityReservations::fresh())), kFresh);
    EXPECT_EQ(reservations_from_json(kFresh).value(), Reservations::of(IdentityReservations::fresh()));
}

TEST(IdentityReservations, AbsorbAndAllocateMacrosLegacyFirst) {
    Patch p = small_patch("macros", 2);
    p.schema_version = 29;  // the first that holds macro identities from 8 up
    p.nodes.push_back(node(7, NodeKind::oscillator(synth::OscillatorWaveform::Sine)));
    p.cables.push_back(cable(7, 0));
    // The three macros lie on both sides of 8: 0 and 2 become bits 0 and 2 of the mask, giving
    // 0b101, while 9 raises the macro counter to 9 + 1 = 10.
    for (std::uint32_t id : {0u, 2u, 9u}) p.macros.push_back(synth::MacroSpec{.id = id, .name = "m", .routes = {}});
    IdentityReservations r;
    r.absorb(sound(p, echo_effects()));
    EXPECT_EQ(r.node, 8u);
    EXPECT_EQ(r.effect, 2u);
    EXPECT_EQ(r.legacy_macros, 0b101);
    EXPECT_EQ(r.macro, 10u);
    EXPECT_EQ(reservations_to_json(Reservations::of(r)),
              R"({"maximum_node":7,"maximum_effect":1,"maximum_sample":null,"maximum_wavetable":null,)"
              R"("maximum_spectrum":null,"legacy_macros":[0,2],"maximum_macro":9})");

    // next_macro only looks: the first allocate below hands out the same 1.
    EXPECT_EQ(r.next_macro().value(), 1u);
    std::vector<std::uint32_t> taken;
    for (int i = 0; i < 7; ++i) taken.push_back(r.allocate(IdentityKind::Macro).value());
    // The gaps in the mask are filled from the lowest up, then the counter takes over. 8 is
    // skipped although no macro holds it, because the counter already stands past 9.
    EXPECT_EQ(taken, (std::vector<std::uint32_t>{1, 3, 4, 5, 6, 7, 10}));
    EXPECT_EQ(r.legacy_macros, 0xff);
    EXPECT_EQ(r.macro, 11u);
}

TEST(IdentityReservations, ExhaustionAtTheTopOfEachKind) {
    const struct {
        IdentityKind kind;
        std::uint64_t IdentityReservations::*counter;
        std::string_view text;
    } kinds[] = {
        {IdentityKind::Node, &IdentityReservations::node, "node identities exhausted"},
        {IdentityKind::Effect, &IdentityReservations::effect, "effect identities exhausted"},
        {IdentityKind::Sample, &IdentityReservations::sample, "sample identities exhausted"},
        {IdentityKind::Wavetable, &IdentityReservations::wavetable, "wavetable identities exhausted"},
        {IdentityKind::Spectrum, &IdentityReservations::spectrum, "spectrum identities exhausted"},
        {IdentityKind::Macro, &IdentityReservations::macro, "macro identities exhausted"},
    };
    for (const auto& k : kinds) {
        IdentityReservations r;
        // With the mask full a macro has to come from its counter, so the macro row runs the same
        // path as the other kinds.
        r.legacy_macros = 0xff;
        r.*k.counter = 4294967295u;
        EXPECT_EQ(r.allocate(k.kind).value(), 4294967295u) << k.text;
        const IdentityReservations before = r;
        const auto refused = r.allocate(k.kind);
        ASSERT_FALSE(refused) << k.text;
        EXPECT_EQ(refused.error().kind(), AuthoringError::Kind::Invalid);
        EXPECT_EQ(refused.error().text(), k.text);
        // A refused allocate leaves all reservations as they were.
        EXPECT_EQ(r, before);
        // The largest identity in use is still written; past the top, null.
        if (k.kind == IdentityKind::Node) {
            // Handing out 4294967295 left the counter at 4294967296, which needs the 64-bit field.
            // Its maximum, one less, still fits 32 bits.
            EXPECT_EQ(Reservations::of(r).maximum_node, 4294967295u);
            r.node = kIdentityLimit + 1;
            EXPECT_EQ(Reservations::of(r).maximum_node, std::nullopt);
        }
    }

    IdentityReservations r;
    r.node = 4294967294u;
    const std::uint32_t old[] = {10, 11, 12};
    // Three numbers are needed but only 4294967294 and 4294967295 are left, so the whole remap is
    // refused and no partial list comes back.
    const auto remapped = r.remap(IdentityKind::Node, old);
    ASSERT_FALSE(remapped);
    EXPECT_EQ(remapped.error().text(), "node identities exhausted");
    r.node = 5;
    // New numbers follow the order of the old ones, starting at the counter.
    EXPECT_EQ(r.remap(IdentityKind::Node, old).value(),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{10, 5}, {11, 6}, {12, 7}}));
}

TEST(IdentityReservations, MergeTakesMaximaAndUnion) {
    IdentityReservations a;
    IdentityReservations b;
    a.node = 5;
    b.node = 9;
    a.legacy_macros = 0b0001;
    b.legacy_macros = 0b0100;
    b.macro = 20;
    a.merge(b);
    EXPECT_EQ(a.node, 9u);
    EXPECT_EQ(a.legacy_macros, 0b0101);
    EXPECT_EQ(a.macro, 20u);
    // Neither side raised the effect counter, so it keeps its starting value.
    EXPECT_EQ(a.effect, 1u);
}

TEST(ReservationsJson, StrictReading) {
    // In object form only legacy_macros is required; the array form needs all seven positions.
    // Columns count from 1: the missing field is reported at the closing brace, column 18, and a
    // duplicate or unknown key at its closing quote, column 35.
    const struct {
        std::string_view text;
        std::string_view error;  // "" when read
    } cases[] = {
        {R"({"legacy_macros":[]})", ""},
        {R"({"maximum_node":3,"legacy_macros":[0,2,1],"maximum_macro":7})", ""},
        {R"([null,null,null,null,null,[],null])", ""},
        {R"([1,2,3,4,5,[6],70])", ""},
        {R"({"maximum_node":3})", "missing field `legacy_macros` at line 1 column 18"},
        {R"({"legacy_macros":[],"legacy_macros":[]})", "duplicate field `legacy_macros` at line 1 column 35"},
        {R"({"legacy_macros":[],"maximum_voice":1})",
         "unknown field `maximum_voice`, expected one of `maximum_node`, `maximum_effect`, `maximum_sample`, "
         "`maximum_wavetable`, `maximum_spectrum`, `legacy_macros`, `maximum_macro` at line 1 column 35"},
        {R"([null,null,null,null,null,[]])", "invalid length 6, expected struct Reservations with 7 elements"},
        {R"([])", "invalid length 0, expected struct Reservations with 7 elements"},
        {R"({"legacy_macros":[-1]})", "invalid value"},
        {R"({"legacy_macros":null})", "invalid type"},
        {R"({"maximum_node":4294967296,"legacy_macros":[]})", "invalid value"},
    };
    for (const auto& c : cases) {
        const auto read = reservations_from_json(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(read) << c.text << ": " << read.error().message();
            // What is read is written back in object form.
            EXPECT_EQ(reservations_from_json(reservations_to_json(*read)).value(), *read) << c.text;
        } else {
            ASSERT_FALSE(read) << c.text;
            // Only the start of the message is compared, so a short entry such as "invalid type"
            // leaves the rest of the wording open.
            EXPECT_TRUE(read.error().message().starts_with(c.error)) << c.text << ": " << read.error().message();
        }
    }
    // No range is checked here: a legacy identity of 70 is the replay reader's to refuse.
    const Reservations wide = reservations_from_json(R"([1,2,3,4,5,[6],70])").value();
    EXPECT_EQ(wide.maximum_spectrum, 5u);
    EXPECT_EQ(wide.legacy_macros, std::vector<std::uint32_t>{6});
    EXPECT_EQ(wide.maximum_macro, 70u);
    EXPECT_EQ(reservations_from_json(R"({"legacy_macros":[]})")->maximum_node, std::nullopt);
}

}  // namespace
}  // namespace orrin::sound_design
