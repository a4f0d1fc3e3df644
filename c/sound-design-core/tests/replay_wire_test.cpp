/*
 * Checks the JSON record that ties a varied sound to its baseline: pairs of old and new addresses
 * per list, plus the identities already in use. Reading and decoding are separate stages with
 * separate errors. read_replay_wire parses the text and bounds the list lengths, and decode_replay
 * then checks the identities and rebuilds maps, reservations and the baseline sound. The last test
 * runs the path from build_replay_wire through JSON and back with random content.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "orrin/sound_design/variation/replay/wire.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "sound_fixtures.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;

// Decoding reports this one message for each broken identity rule, so the table below can tell
// only accepted from refused.
constexpr std::string_view kBad = "sound design: invalid replay binding or allocation history";
constexpr std::string_view kIdentities = R"({"legacy_macros":[]})";

// Gives distinct pairs from 1 upwards: pairs(2) is [[1,1],[2,2]] and pairs(0) is [].
std::string pairs(std::size_t count) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i)
        out += (i ? ",[" : "[") + std::to_string(i + 1) + "," + std::to_string(i + 1) + "]";
    return out + "]";
}

// A record text with `list` holding `count` pairs and the other lists empty.
std::string wire_text(std::string_view list, std::size_t count, std::string_view identities = kIdentities) {
    // A name outside the six lists would leave them all empty, so the spelling of `list` matters.
    std::string remap = "{";
    for (std::string_view name : {"nodes", "effects", "macros", "samples", "wavetables", "spectra"}) {
        if (remap.size() > 1) remap += ",";
        remap += "\"" + std::string(name) + "\":" + (name == list ? pairs(count) : "[]");
    }
    return R"({"version":1,"baseline":{},"remap":)" + remap + "},\"identities\":" + std::string(identities) + "}";
}

// Each list is tried at its limit and one above it; 128 node pairs are read and 129 are refused.
TEST(ReplayWire, AddressListsAreBoundedWhileReading) {
    const struct {
        std::string_view list;
        std::size_t domain;
    } lists[] = {{"nodes", 128}, {"effects", 64}, {"macros", 8}, {"samples", 16}, {"wavetables", 16}, {"spectra", 16}};
    for (const auto& l : lists) {
        EXPECT_TRUE(read_replay_wire(wire_text(l.list, l.domain))) << l.list;
        const auto refused = read_replay_wire(wire_text(l.list, l.domain + 1));
        ASSERT_FALSE(refused) << l.list;
        EXPECT_EQ(refused.error().text(), "replay address count exceeds its active domain") << l.list;
    }
    EXPECT_TRUE(read_replay_wire(wire_text("nodes", 0, R"({"legacy_macros":[0,1,2,3,4,5,6,7]})")));
    // Nine entries exceed the eight legacy slots, and the excess is refused by count with the same
    // message as an overlong pair list.
    const auto legacy = read_replay_wire(wire_text("nodes", 0, R"({"legacy_macros":[0,1,2,3,4,5,6,7,7]})"));
    ASSERT_FALSE(legacy);
    EXPECT_EQ(legacy.error().text(), "replay address count exceeds its active domain");

    // The array forms name their shapes.
    EXPECT_EQ(read_replay_wire(R"([1])").error().text(), "invalid length 1, expected struct Wire with 5 elements");
    EXPECT_EQ(read_replay_wire(R"({"version":1,"baseline":{},"remap":[[],[]],"identities":{"legacy_macros":[]}})")
                  .error()
                  .text(),
              "invalid length 2, expected struct Correspondence with 6 elements");
    // Blanks after the record are allowed; any other trailing character is not.
    EXPECT_TRUE(read_replay_wire(wire_text("nodes", 1) + " \n"));
    EXPECT_FALSE(read_replay_wire(wire_text("nodes", 1) + "x"));
}

// A record of the small patch with the given identities text.
Result<DecodedReplay, PresetError> decode_with(std::string_view identities, std::string_view macros = "[]") {
    std::string text = wire_text("nodes", 0, identities);
    const std::string patch = synth::patch_to_json(small_patch()).value();
    // The first "{}" in the text is the baseline, so the real patch lands there.
    text.replace(text.find("{}"), 2, patch);
    // The pattern is 11 characters long, which is the length replaced. Its opening quote keeps it
    // from matching inside "legacy_macros":[].
    text.replace(text.find(R"("macros":[])"), 11, "\"macros\":" + std::string(macros));
    auto wire = read_replay_wire(text);
    EXPECT_TRUE(wire) << wire.error().message();
    return decode_replay(*wire, std::nullopt, std::nullopt);
}

// Legacy slots must be ascending and lie in 0 to 7. A macro pair needs the slots up to its second
// number listed: [9,3] needs 0 to 3, so a list without 2 is refused, and [1,12] lies beyond the
// slots and needs all eight.
TEST(ReplayWire, DecodeChecksIdentities) {
    const struct {
        std::string_view identities;
        std::string_view macros;
        bool accepted;
    } cases[] = {
        {R"({"legacy_macros":[]})", "[]", true},
        {R"({"maximum_macro":7,"legacy_macros":[]})", "[]", false},
        {R"({"legacy_macros":[0,2,1]})", "[]", false},
        {R"({"legacy_macros":[8]})", "[]", false},
        {R"({"maximum_node":0,"legacy_macros":[]})", "[]", false},
        {R"({"legacy_macros":[0,1,2,3]})", "[[9,3]]", true},
        {R"({"legacy_macros":[0,1,3]})", "[[9,3]]", false},
        {R"({"legacy_macros":[0,1,2,3,4,5,6]})", "[[1,12]]", false},
        {R"({"legacy_macros":[0,1,2,3,4,5,6,7]})", "[[1,12]]", true},
        {R"({"legacy_macros":[]})", "[[2,7],[1,5]]", false},
        {R"({"legacy_macros":[]})", "[[1,5],[1,6]]", false},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_with(c.identities, c.macros);
        if (c.accepted) {
            EXPECT_TRUE(decoded) << c.identities << " " << c.macros << ": " << decoded.error().message();
        } else {
            ASSERT_FALSE(decoded) << c.identities << " " << c.macros;
            EXPECT_EQ(decoded.error().kind(), PresetError::Kind::Design);
            EXPECT_EQ(decoded.error().message(), kBad);
        }
    }
    // The record holds the highest identity used, and the reservation is the next one: 8 becomes
    // 9. With no maximum, macros start at 8, after the legacy slots, and nodes at 1. The largest
    // 32-bit node gives 4294967296, so reservations need 64 bits.
    EXPECT_EQ(decode_with(R"({"maximum_macro":8,"legacy_macros":[]})")->reservations.macro, 9u);
    EXPECT_EQ(decode_with(R"({"legacy_macros":[]})")->reservations.macro, 8u);
    EXPECT_EQ(decode_with(R"({"maximum_node":4294967295,"legacy_macros":[]})")->reservations.node, 4294967296u);
    EXPECT_EQ(decode_with(R"({"legacy_macros":[]})")->reservations.node, 1u);

    // decode_replay accepts a struct that need not come from the reader, so it checks the version
    // and the list lengths again itself.
    auto wire = read_replay_wire(wire_text("nodes", 0)).value();
    wire.version = 2;
    EXPECT_EQ(decode_replay(wire, std::nullopt, std::nullopt).error().message(), kBad);
    wire.version = 1;
    wire.remap.nodes.assign(129, {1, 1});
    EXPECT_EQ(decode_replay(wire, std::nullopt, std::nullopt).error().message(), kBad);
}

TEST(ReplayWire, BuiltRecordsDecodeToTheSameMapsAndReservations) {
    std::mt19937 random(89);
    const SoundDocument plain = sound(small_patch("replay"));
    const SoundDocument echo = sound(small_patch("replay"), echo_effects());
    for (int run = 0; run < 50; ++run) {
        Correspondence remap;
        const auto fill = [&](IdentityMap& map, std::size_t domain) {
            // Any size from empty up to the full domain.
            const std::size_t count = random() % (domain + 1);
            // Loops on the size, not on a counter, because a repeated random key does not make the
            // map grow.
            while (map.size() < count)
                map.emplace(static_cast<std::uint32_t>(random()), static_cast<std::uint32_t>(random()));
        };
        fill(remap.nodes, 128);
        fill(remap.effects, 64);
        fill(remap.samples, 16);
        fill(remap.wavetables, 16);
        fill(remap.spectra, 16);
        IdentityReservations r;
        // Marks all eight legacy slots as taken. Random macro targets are mostly far above 7 and
        // are refused unless every slot is listed.
        r.legacy_macros = 0xff;
        const std::size_t macros = random() % 9;
        while (remap.macros.size() < macros)
            remap.macros.emplace(static_cast<std::uint32_t>(random()), static_cast<std::uint32_t>(random()));
        // Next identities within the ranges the record can say.
        for (std::uint64_t* counter : {&r.node, &r.effect, &r.sample, &r.wavetable, &r.spectrum}) {
            *counter = random() % 3 == 0 ? 1 : 2 + std::uint64_t{random()} % 0xffffffffu;  // 2..=2^32
        }
        // Either 8, meaning that no maximum is written, or a value whose predecessor fits 32 bits:
        // the remainder is at most 0xfffffff7, and adding 9 gives 2^32.
        r.macro = random() % 3 == 0 ? 8 : 9 + std::uint64_t{random()} % 0xfffffff8u;  // 9..=2^32
        // Without macro pairs any legacy slots may be taken.
        if (remap.macros.empty()) r.legacy_macros = static_cast<std::uint8_t>(random());
        // Alternates between the two sounds, so records with and without effects are both covered.
        const SoundDocument& doc = run % 2 ? echo : plain;
        const ReplayWire wire = build_replay_wire(remap, r, doc).value();
        EXPECT_EQ(wire.effects.has_value(), doc.custom_effects());
        const ReplayWire read = read_replay_wire(wire.to_json()).value();
        // Comparing the records first separates a fault in the JSON text from one in decoding.
        EXPECT_EQ(read, wire);
        const DecodedReplay decoded = decode_replay(read, std::nullopt, std::nullopt).value();
        EXPECT_EQ(decoded.remap, remap);
        EXPECT_EQ(decoded.reservations, r);
        // The baseline is rebuilt from the record, so it is compared by digest with the original
        // sound.
        EXPECT_EQ(decoded.baseline.digest(), doc.digest());
    }
}

}  // namespace
}  // namespace orrin::sound_design
