/*
 * Checks saved interpretations in two separate steps. The JSON reader accepts a record by its
 * shape, and check_interpretation then judges its values against the prompt it is said to come
 * from. A valid sample is broken in one way or another per table row to fix the refusal texts and
 * their order. The JSON tests read object and array forms, compare the written text exactly, and
 * damage a good text to provoke the reader's refusals.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "orrin/json/writer.hpp"
#include "orrin/sound_design/generation/interpretation/contract.hpp"

namespace orrin::sound_design {
namespace {

// The sample's digest is computed from this text, and `outcome` checks against it unless told
// otherwise.
constexpr std::string_view kPrompt = "bright metallic pluck";

// The accepted starting point for the table. Version 4 is used because it permits what older
// versions refuse, so rows about other rules aren't stopped by the version.
Interpretation valid_interpretation() {
    Interpretation i;
    i.version = 4;
    i.provider = "provider";
    i.model = "model-1";
    i.prompt_sha256 = prompt_digest(kPrompt);
    // The response itself is not passed to the check, so its digest is judged by form alone: 64
    // lower-case hexadecimal digits. The prompt digest must match the prompt.
    i.response_sha256 = std::string(64, 'a');
    i.brief.role = Role::Pluck;
    i.brief.family = SynthesisFamily::Fm;
    // Above zero, so a row that changes the family may have to set this as well, since metallic
    // character is limited to certain families.
    i.brief.metallic = 0.4f;
    return i;
}

std::string outcome(const Interpretation& i, std::string_view prompt = kPrompt) {
    const auto checked = check_interpretation(i, prompt);
    return checked ? std::string("<accepted>") : checked.error().message();
}

// Rows that break two rules, or could fail under two texts, fix the order: a bad model identity is
// reported before a malformed response digest. Version rows pair a feature with a version too old
// for it: physical with 1, sources with 2, resonant with 3. The same resonant family passes at
// version 4.
TEST(InterpretationCheck, RefusalsInCheckOrder) {
    // One text covers an unknown version, a feature newer than the version, and a prompt digest
    // that does not match. An upper-case prompt digest falls here because it is compared with the
    // computed one before digest form is looked at.
    const std::string differs = "Saved interpretation version or description differs";
    const std::string digest = "Invalid interpretation content digest";
    struct Case {
        const char* what;
        // Edits a fresh copy of the valid sample. The value rows sit at the edges: 1.0000001f is
        // the next float above 1, -0 compares equal to 0, and NaN fails ordinary comparisons, so
        // the range check has to refuse it without relying on "less than 0 or greater than 1".
        std::function<void(Interpretation&)> change;
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        {"valid", [](Interpretation&) {}, "<accepted>"},
        {"upper-case prompt digest fails the contract, not the form",
         [](Interpretation& i) { for (char& c : i.prompt_sha256) c = static_cast<char>(std::toupper(c)); }, differs},
        {"digest of the prompt with a trailing space",
         [](Interpretation& i) { i.prompt_sha256 = prompt_digest(std::string(kPrompt) + " "); }, differs},
        {"version 0", [](Interpretation& i) { i.version = 0; }, differs},
        {"version 5", [](Interpretation& i) { i.version = 5; }, differs},
        {"version 3 resonant",
         [](Interpretation& i) { i.version = 3; i.brief.family = SynthesisFamily::Resonant; }, differs},
        {"version 4 resonant passes", [](Interpretation& i) { i.brief.family = SynthesisFamily::Resonant; },
         "<accepted>"},
        {"version 1 plain passes", [](Interpretation& i) { i.version = 1; }, "<accepted>"},
        {"version 1 with physical",
         [](Interpretation& i) { i.version = 1; i.brief.physical = PhysicalIntent{}; }, differs},
        {"version 2 with sources",
         [](Interpretation& i) { i.version = 2; i.brief.sources.push_back(SourceIntent{}); }, differs},
        {"provider of 256 bytes", [](Interpretation& i) { i.provider = std::string(256, 'p'); }, "<accepted>"},
        {"provider of 257 bytes", [](Interpretation& i) { i.provider = std::string(257, 'p'); },
         "Invalid interpretation provider identity"},
        {"provider with a tab", [](Interpretation& i) { i.provider = "pro\tvider"; },
         "Invalid interpretation provider identity"},
        {"blank model", [](Interpretation& i) { i.model = " \u3000"; }, "Invalid interpretation model identity"},
        {"identity before digest form",
         [](Interpretation& i) { i.model = ""; i.response_sha256 = "x"; }, "Invalid interpretation model identity"},
        {"63-digit response digest", [](Interpretation& i) { i.response_sha256.pop_back(); }, digest},
        {"upper-case response digest", [](Interpretation& i) { i.response_sha256[0] = 'A'; }, digest},
        {"brightness 1 passes", [](Interpretation& i) { i.brief.brightness = 1.0f; }, "<accepted>"},
        {"-0 passes", [](Interpretation& i) { i.brief.warmth = -0.0f; }, "<accepted>"},
        {"brightness past 1", [](Interpretation& i) { i.brief.brightness = 1.0000001f; },
         "Interpreted brightness must be finite within 0..1"},
        {"NaN width", [](Interpretation& i) { i.brief.width = std::numeric_limits<float>::quiet_NaN(); },
         "Interpreted width must be finite within 0..1"},
        {"partials 0", [](Interpretation& i) { i.brief.partials = 0; },
         "Interpreted partial count must be within 1..64"},
        {"partials 65", [](Interpretation& i) { i.brief.partials = 65; },
         "Interpreted partial count must be within 1..64"},
        {"additive metallic with one partial",
         [](Interpretation& i) { i.brief.family = SynthesisFamily::Additive; i.brief.metallic = 0.2f;
                                 // One partial is within 1..64 and valid by itself. It is refused
                                 // here because metallic is above zero.
                                 i.brief.partials = 1; },
         "Interpreted metallic character requires FM, resonant or at least two additive/spectral partials"},
        {"additive metallic with two partials",
         [](Interpretation& i) { i.brief.family = SynthesisFamily::Additive; i.brief.metallic = 0.2f;
                                 // Two partials are the least that an additive sound with metallic
                                 // character may have.
                                 i.brief.partials = 2; }, "<accepted>"},
        {"subtractive metallic 0",
         [](Interpretation& i) { i.brief.family = SynthesisFamily::Subtractive; i.brief.metallic = 0.0f; },
         "<accepted>"},
        {"attack 0.1 ms", [](Interpretation& i) { i.brief.attack_ms = 0.1f; },
         "Interpreted attack must be within 0.5..20000 ms"},
        {"release infinite",
         [](Interpretation& i) { i.brief.release_ms = std::numeric_limits<float>::infinity(); },
         "Interpreted release must be within 2..30000 ms"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Interpretation i = valid_interpretation();
        c.change(i);
        EXPECT_EQ(outcome(i), c.expected) << c.what;
    }
    const std::string prompt_text = "Description must contain 1..8192 UTF-8 bytes without control characters";
    // The sample's digest belongs to another prompt and would fail too, so getting this text shows
    // that the prompt is checked first.
    EXPECT_EQ(outcome(valid_interpretation(), "   "), prompt_text);
    EXPECT_EQ(outcome(valid_interpretation(), "a\u0085b"), prompt_text);
    // Tab and line feed are the control characters a prompt may hold. The digest is recomputed for
    // this prompt, or the check would stop at the mismatch.
    Interpretation tab = valid_interpretation();
    tab.prompt_sha256 = prompt_digest("a\tb\n");
    EXPECT_EQ(outcome(tab, "a\tb\n"), "<accepted>");
}

// Uses the compact layout so that results can be compared as exact text.
std::string write(const Interpretation& i) {
    json::Writer w(json::Layout::Compact);
    EXPECT_TRUE(write_interpretation(w, i));
    return *std::move(w).finish();
}

TEST(InterpretationJson, ReadsStrictlyAndWritesInRecordOrder) {
    // Uses the looser forms the reader takes: the family as an object with a null value, whole
    // numbers for floats, a null physical, and no attack or release at all.
    const std::string brief =
        R"({"role":"bell","family":{"fm":null},"brightness":0.25,"warmth":0.5,"motion":0,"metallic":1,)"
        R"("width":0.5,"partials":8,"physical":null,"sources":[]})";
    // "a" and "b" are no valid digests, which the reader does not mind. Their form is a matter for
    // check_interpretation.
    const std::string text = R"({"version":2,"provider":"p","model":"m","prompt_sha256":"a","response_sha256":"b",)"
                             R"("brief":)" +
                             brief + "}";
    const auto read = interpretation_from_json(text);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->brief.family, SynthesisFamily::Fm);
    EXPECT_FALSE(read->brief.attack_ms);
    EXPECT_TRUE(read->brief.sources.empty());
    // The written form is stricter than what was read: the family is a string, whole floats carry
    // ".0", and missing times appear as null, while an absent physical and empty sources are left
    // out.
    EXPECT_EQ(write(*read),
              R"({"version":2,"provider":"p","model":"m","prompt_sha256":"a","response_sha256":"b",)"
              R"("brief":{"role":"bell","family":"fm","brightness":0.25,"warmth":0.5,"motion":0.0,"metallic":1.0,)"
              R"("width":0.5,"attack_ms":null,"release_ms":null,"partials":8}})");
    // The text has changed but the record has not, so reading it back must give an equal value.
    const auto again = interpretation_from_json(write(*read));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *read);

    // Both records may be arrays in field order. In the inner one the eighth value, 5, is the
    // attack, the null is the release and 3 the partials. Physical and sources may be left off the
    // end.
    const auto array = interpretation_from_json(R"([1,"p","m","a","b",["bass","noise",0,0,0,0,0,5,null,3]])");
    ASSERT_TRUE(array) << array.error().message();
    EXPECT_EQ(array->brief.attack_ms, 5.0f);
    EXPECT_EQ(array->brief.partials, 3);

    const auto refusal = [](const std::string& t) {
        const auto r = interpretation_from_json(t);
        return r ? std::string("<accepted>") : r.error().message();
    };
    std::string no_width = text;
    // The 12 characters include the trailing comma, so the text stays valid JSON and the missing
    // field is the sole problem.
    no_width.replace(no_width.find(R"("width":0.5,)"), 12, "");
    EXPECT_NE(refusal(no_width).find("missing field `width`"), std::string::npos) << refusal(no_width);
    EXPECT_NE(refusal(R"({"version":2})").find("missing field `provider`"), std::string::npos);
    EXPECT_NE(refusal(R"([1,"p","m","a","b"])").find("invalid length"), std::string::npos);
    std::string extra = text;
    extra.insert(1, R"("extra":1,)");
    EXPECT_NE(refusal(extra).find("unknown field `extra`"), std::string::npos);
    std::string twice = text;
    // Inserted just after the opening brace, so the original model field further on becomes the
    // duplicate.
    twice.insert(1, R"("model":"x",)");
    EXPECT_NE(refusal(twice).find("duplicate field `model`"), std::string::npos);
    std::string wide = text;
    // 256 is one more than eight bits hold, so the reader refuses it. A count of 65 would be read
    // and then refused by check_interpretation.
    wide.replace(wide.find(R"("partials":8)"), 12, R"("partials":256)");
    EXPECT_NE(refusal(wide).find("u8"), std::string::npos) << refusal(wide);
}

}  // namespace
}  // namespace orrin::sound_design
