/*
 * Covers the two separate stages metadata goes through. validate_metadata applies the limits on
 * title, description and tags, and reports the first rule broken, while write_metadata and
 * read_metadata handle only the JSON form and its fields. The helpers build records that differ
 * from a valid one in just the part under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/sound_design/preset/document/metadata.hpp"
#include "orrin/sound_design/preset/document/metadata_json.hpp"

namespace orrin::sound_design {
namespace {

// These texts leave out the "preset: " prefix, which the comparison adds.
constexpr std::string_view kTitle = "title must be nonempty and at most 512 UTF-8 bytes";
constexpr std::string_view kCount = "description or tag count exceeds its limit";
constexpr std::string_view kTags = "tags must be nonempty, unique ignoring case, and at most 128 UTF-8 bytes";
constexpr std::string_view kControl = "title and tags cannot contain control characters";

Metadata with(std::string title, std::vector<std::string> tags = {}, std::string description = "") {
    return Metadata{std::move(title), std::move(description), std::move(tags), false};
}

// Numbering keeps the tags distinct, so the count rows cannot fail on the uniqueness rule instead.
std::vector<std::string> numbered_tags(int count) {
    std::vector<std::string> tags;
    for (int i = 0; i < count; ++i) tags.push_back("tag " + std::to_string(i));
    return tags;
}

std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// The first failing rule decides, in the order title, counts, tags, control characters. An empty
// title with 40 tags therefore gets the title text, and a title with a control character plus 40
// tags gets the count text. A title of only a tab counts as blank, so it is refused before the
// control rule.
TEST(Metadata, RulesInOrder) {
    // Limits count bytes, not characters: 200 three-byte characters make 600 bytes, over the 512
    // allowed. Tags are compared in lower case without folding ß to ss, so Straße and STRASSE may
    // coexist. A capital sigma at the end of a word lowers to the final form, which makes ΟΔΟΣ
    // equal οδος but not οδοσ.
    const struct {
        const char* name;
        Metadata metadata;
        std::string_view refusal;  // "" when valid
    } cases[] = {
        {"512-byte title", with(std::string(512, 't')), ""},
        {"513-byte title", with(std::string(513, 't')), kTitle},
        {"200 characters of 3 bytes", with(repeated("\xe2\x82\xac", 200)), kTitle},
        {"empty title", with(""), kTitle},
        {"spaces", with("   "), kTitle},
        {"tab", with("\t"), kTitle},
        {"ideographic spaces", with("\xe3\x80\x80\xc2\xa0"), kTitle},
        {"8192-byte description", with("t", {}, std::string(8192, 'd')), ""},
        {"8193-byte description", with("t", {}, std::string(8193, 'd')), kCount},
        {"32 tags", with("t", numbered_tags(32)), ""},
        {"33 tags", with("t", numbered_tags(33)), kCount},
        {"Pad and pad", with("t", {"Pad", "pad"}), kTags},
        {"Straße and STRASSE", with("t", {"Straße", "STRASSE"}), ""},
        {"dotted capital I", with("t", {"\xc4\xb0", "i\xcc\x87"}), kTags},
        {"final sigma", with("t", {"ΟΔΟΣ", "οδος"}), kTags},
        {"medial sigma", with("t", {"ΟΔΟΣ", "οδοσ"}), ""},
        {"128-byte tag", with("t", {std::string(128, 'g')}), ""},
        {"129-byte tag", with("t", {std::string(129, 'g')}), kTags},
        {"blank tag", with("t", {" "}), kTags},
        {"tag kept as typed", with("t", {" Pad "}), ""},
        {"tab in a tag", with("t", {"a\tb"}), kControl},
        {"tab in the title", with("a\tb"), kControl},
        {"C1 control in the title",
         with("a\xc2\x85"
              "b"),
         kControl},
        {"tab in the description", with("t", {}, "line\n\tindented"), ""},
        {"empty title before 40 tags", with("", numbered_tags(40)), kTitle},
        {"40 tags before a control character", with("a\x01", numbered_tags(40)), kCount},
        {"no tags", with("t"), ""},
    };
    for (const auto& c : cases) {
        const auto verdict = validate_metadata(c.metadata);
        if (c.refusal.empty()) {
            // The streamed error is evaluated only when the expectation fails, so a valid result
            // is never asked for its error.
            EXPECT_TRUE(verdict) << c.name << ": " << verdict.error().message();
        } else {
            // Stops here if the metadata was accepted, because the lines below read the error.
            ASSERT_FALSE(verdict) << c.name;
            EXPECT_EQ(verdict.error().kind(), PresetError::Kind::Invalid) << c.name;
            EXPECT_EQ(verdict.error().message(), "preset: " + std::string(c.refusal)) << c.name;
        }
    }
}

TEST(Metadata, JsonRecord) {
    // Quotes, a newline and a non-ASCII letter exercise escaping on the way out and back; ß is
    // written as it is, not as an escape.
    const Metadata m{"Pad \"one\"", "notes\n", {"warm", "Straße"}, true};
    json::Writer w(json::Layout::Pretty);
    write_metadata(w, m);
    // finish() consumes the writer, so w is not used after this.
    const std::string text = std::move(w).finish().value();
    EXPECT_EQ(text,
              "{\n  \"title\": \"Pad \\\"one\\\"\",\n  \"description\": \"notes\\n\",\n  \"tags\": [\n    \"warm\",\n"
              "    \"Straße\"\n  ],\n  \"favorite\": true\n}");
    const auto document = json::Document::parse(text).value();
    EXPECT_EQ(read_metadata(document.root()).value(), m);

    // All four fields are required, once each, with no others. The `titel` row also lacks `title`,
    // yet the unknown field is what gets reported.
    const struct {
        std::string_view text;
        std::string_view error;
    } refused[] = {
        {R"({"title":"t","description":"","tags":[]})", "missing field `favorite`"},
        {R"({"title":"t","description":"","tags":[],"favorite":true,"title":"u"})", "duplicate field `title`"},
        {R"({"titel":"t","description":"","tags":[],"favorite":true})", "unknown field `titel`"},
        {R"({"title":"t","description":"","tags":[1],"favorite":true})", "invalid type: integer `1`"},
    };
    for (const auto& r : refused) {
        const auto doc = json::Document::parse(r.text).value();
        const auto read = read_metadata(doc.root());
        ASSERT_FALSE(read) << r.text;
        // Only the start is compared, which leaves any text after it, such as a position, open.
        EXPECT_TRUE(read.error().message().starts_with(r.error)) << read.error().message();
    }
    // No limit applies while reading.
    const auto long_title = json::Document::parse(R"({"title":")" + std::string(600, 't') +
                                                  R"(","description":"","tags":[],"favorite":false})")
                                .value();
    // This 600-byte title reads without error although validate_metadata would refuse it, so a
    // caller that needs the limits must validate after reading.
    EXPECT_TRUE(read_metadata(long_title.root()));
}

}  // namespace
}  // namespace orrin::sound_design
