/*
 * Checks the first reading stage of a preset, which splits the JSON into metadata and raw member
 * texts and applies the version, combination and size rules. Inputs are small hand-built texts, so
 * a case can break a single rule, or two at once to show which is reported. Refused texts in the
 * rule table also go through decode_preset, which must stop with the same message. The whole-file
 * limit comes before all parsing.
 */
#include <gtest/gtest.h>

#include <string>

#include "orrin/sound_design/preset/document/codec.hpp"

namespace orrin::sound_design {
namespace {

constexpr std::string_view kUnsupported = "preset: unsupported preset version";
constexpr std::string_view kBoth = "preset: preset cannot contain both variation and creation recipes";
// Satisfies the metadata rules, so that a case fails only for the reason it names.
constexpr std::string_view kMetadata = R"({"title":"Pad","description":"","tags":["warm"],"favorite":false})";

// A preset text of `version` with the given optional members (raw JSON each).
std::string preset(int version, std::string extra = "", std::string_view metadata = kMetadata,
                   std::string_view patch = R"({"name":"p"})") {
    // The extra members follow the patch directly, so a nonempty `extra` must begin with its own
    // comma.
    return "{\"version\":" + std::to_string(version) + ",\"metadata\":" + std::string(metadata) +
           ",\"patch\":" + std::string(patch) + extra + "}";
}

// Version 1 allows no effects, version 2 needs effects, a recipe or a creation, and version 3
// needs both recipe and replay and no creation. When several rules are broken, the title is
// reported before the patch size, and the patch size before the clash of recipe and creation.
TEST(PresetWire, VersionAndCombinationRulesInOrder) {
    // Limits count the raw JSON text with its quotes: 67,108,863 letters plus 2 make 67,108,865
    // bytes. Likewise 1,048,574 letters of effects plus 2 are exactly 1 MiB and pass, and one more
    // letter is refused.
    const std::string oversized_patch = "\"" + std::string(67'108'864 - 1, 'p') + "\"";  // 64 MiB + 1 as raw text
    const std::string empty_title = R"({"title":"","description":"","tags":[],"favorite":false})";
    const std::string both = R"(,"recipe":{"r":1},"creation":{"c":2})";
    const struct {
        const char* name;
        std::string text;
        std::string_view refusal;  // "" when read
    } cases[] = {
        {"version 1, plain", preset(1), ""},
        {"version 2, plain", preset(2), kUnsupported},
        {"version 0", preset(0), kUnsupported},
        {"version 4", preset(4, R"(,"recipe":{},"replay":{})"), kUnsupported},
        {"version 1 with effects", preset(1, R"(,"effects":{})"), kUnsupported},
        {"version 2 with effects", preset(2, R"(,"effects":{})"), ""},
        {"version 2 with a recipe", preset(2, R"(,"recipe":{})"), ""},
        {"version 2 with a creation", preset(2, R"(,"creation":{})"), ""},
        {"version 2 with replay", preset(2, R"(,"recipe":{},"replay":{})"), kUnsupported},
        {"version 3 without replay", preset(3, R"(,"recipe":{})"), kUnsupported},
        {"version 3 without recipe", preset(3, R"(,"replay":{})"), kUnsupported},
        {"version 3 with creation", preset(3, R"(,"recipe":{},"creation":{},"replay":{})"), kUnsupported},
        {"version 3", preset(3, R"(,"recipe":{},"effects":{},"replay":{})"), ""},
        {"nulls are absent", preset(1, R"(,"recipe":null,"creation":null)"), ""},
        {"version 1 with both", preset(1, both), kBoth},
        {"version 2 with both", preset(2, both), kBoth},
        {"version 3 with both", preset(3, both + R"(,"replay":{})"), kUnsupported},
        {"both after the title", preset(1, both, empty_title),
         "preset: title must be nonempty and at most 512 UTF-8 bytes"},
        {"both after the patch size", preset(1, both, kMetadata, oversized_patch),
         "preset: embedded patch exceeds its portable limit"},
        {"empty title before the patch size", preset(1, "", empty_title, oversized_patch),
         "preset: title must be nonempty and at most 512 UTF-8 bytes"},
        {"1 MiB effects", preset(2, ",\"effects\":\"" + std::string(1'048'574, 'e') + "\""), ""},
        {"1 MiB + 1 effects", preset(2, ",\"effects\":\"" + std::string(1'048'575, 'e') + "\""),
         "preset: embedded effects exceed their portable limit"},
    };
    for (const auto& c : cases) {
        const auto read = parse_preset_wire(c.text);
        // Accepted cases stop here: only the splitting is under test, and the embedded patch is a
        // stub.
        if (c.refusal.empty()) {
            EXPECT_TRUE(read) << c.name << ": " << read.error().message();
        } else {
            ASSERT_FALSE(read) << c.name;
            EXPECT_EQ(read.error().message(), c.refusal) << c.name;
            // Reading the document stops at the same rule, before compiling.
            EXPECT_EQ(decode_preset(c.text).error().message(), c.refusal) << c.name;
        }
    }
}

TEST(PresetWire, RawTextsAndStrictKeys) {
    const auto wire =
        parse_preset_wire(preset(3, R"(,"recipe": {"a" : [1, 2]} ,"effects":{"e":0},"replay":[ ])")).value();
    EXPECT_EQ(wire.version, 3u);
    EXPECT_EQ(wire.metadata.title, "Pad");
    EXPECT_EQ(wire.patch, R"({"name":"p"})");
    // Members keep their inner spacing, as in the blank before the colon, but the blank between a
    // key and its value is not part of the text.
    EXPECT_EQ(wire.recipe, R"({"a" : [1, 2]})");
    EXPECT_EQ(wire.effects, R"({"e":0})");
    EXPECT_EQ(wire.replay, "[ ]");
    EXPECT_EQ(wire.creation, std::nullopt);

    // In turn: an unknown key, a repeated patch, missing metadata, metadata without its fields, a
    // negative version and plain text. All count as Json errors, even the version, which does not
    // fit an unsigned number.
    for (const std::string& text :
         {preset(1, R"(,"metadta":{})"), preset(1, R"(,"patch":{})"), std::string(R"({"version":1,"patch":{}})"),
          preset(1, "", "{}"), std::string(R"({"version":-1})"), std::string("not json")}) {
        const auto read = parse_preset_wire(text);
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error().kind(), PresetError::Kind::Json) << text;
    }
}

TEST(PresetWire, WholeFileLimitComesFirst) {
    std::string text = preset(1);
    // Pads the text to exactly the limit, so the single blank added next is what tips it over.
    text.resize(kMaxPresetBytes, ' ');  // trailing white space is allowed after the value
    EXPECT_TRUE(parse_preset_wire(text));
    text.push_back(' ');
    const auto refused = parse_preset_wire(text);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "preset: preset exceeds its 128 MiB portable limit");
    EXPECT_EQ(decode_preset(text).error().message(), "preset: preset exceeds its 128 MiB portable limit");
    // Nothing is parsed: the same size of garbage gives the same refusal.
    EXPECT_EQ(parse_preset_wire(std::string(kMaxPresetBytes + 1, '#')).error().message(),
              "preset: preset exceeds its 128 MiB portable limit");
}

// The presence of a recipe or creation member decides the origin; an empty object is enough.
TEST(PresetWire, SummaryNamesTheOrigin) {
    EXPECT_EQ(read_preset_summary(preset(1)).value().origin, PresetOrigin::Plain);
    EXPECT_EQ(read_preset_summary(preset(1, R"(,"recipe":{})")).value().origin, PresetOrigin::Variation);
    EXPECT_EQ(read_preset_summary(preset(1, R"(,"creation":{})")).value().origin, PresetOrigin::Creation);
    EXPECT_EQ(read_preset_summary(preset(1)).value().metadata.tags, std::vector<std::string>{"warm"});
}

}  // namespace
}  // namespace orrin::sound_design
