/*
 * Feeds descriptions in English and Chinese to the parser and checks the brief or the refusal that
 * comes back. One table fixes the values that words and roles give, another the exact refusal
 * texts, since those are shown to the writer of the description. The rest covers how refusals
 * quote text that does not print, how terms are counted, and where the byte limits lie. `accepted`
 * is used where the brief matters and `refusal` where the text does.
 */
#include <gtest/gtest.h>

#include <string>

#include "generation_fixtures.hpp"
#include "orrin/sound_design/generation/intent/parse.hpp"
#include "orrin/sound_design/preset/document/metadata.hpp"

namespace orrin::sound_design {
namespace {

using testing::refusal;

// On a refusal this records a failure that does not stop the test and returns a default brief, so
// the caller's comparisons can go on without reading an empty result.
Brief accepted(std::string_view description) {
    auto brief = parse_sound_intent(description);
    EXPECT_TRUE(brief) << description << ": " << (brief ? "" : brief.error().message());
    return brief ? *brief : Brief{};
}

// Puts a blank after each copy, the last included: "warm" twice gives "warm warm ". Blanks are not
// terms, so the count passed in is the number of terms added.
std::string repeated(std::string_view term, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += term;
        out += ' ';
    }
    return out;
}

// Roles bring their own defaults, and words then move single values. A bell has metallic 0.75 and
// a bass width 0.1 unless told otherwise. Words such as warm and wide give 0.85, cold and dark
// 0.15, while static and organic give 0. Family follows the role until a word changes it: a plain
// bass is Subtractive, a metallic one Fm. Case does not matter.
TEST(SoundIntent, DescriptionsGiveTheirBriefs) {
    const struct {
        std::string_view description;
        Role role;
        SynthesisFamily family;
        float brightness, warmth, motion, metallic, width;
        // 64 unless the description sets a count. The rows also show that a leading plus sign is
        // accepted and that 分音 is the same key as partials.
        std::uint8_t partials;
    } cases[] = {
        {"Warm Evolving PAD", Role::Pad, SynthesisFamily::Spectral, 0.5f, 0.85f, 0.85f, 0.1f, 0.5f, 64},
        {"pad", Role::Pad, SynthesisFamily::Unison, 0.5f, 0.5f, 0.5f, 0.1f, 0.5f, 64},
        {"pad static", Role::Pad, SynthesisFamily::Unison, 0.5f, 0.5f, 0.0f, 0.1f, 0.5f, 64},
        {"bell", Role::Bell, SynthesisFamily::Fm, 0.5f, 0.5f, 0.1f, 0.75f, 0.5f, 64},
        {"bass", Role::Bass, SynthesisFamily::Subtractive, 0.5f, 0.5f, 0.1f, 0.1f, 0.1f, 64},
        {"bass metallic", Role::Bass, SynthesisFamily::Fm, 0.5f, 0.5f, 0.1f, 0.85f, 0.1f, 64},
        {"bass additive partials=8", Role::Bass, SynthesisFamily::Additive, 0.5f, 0.5f, 0.1f, 0.1f, 0.1f, 8},
        {"bell additive partials=1 organic", Role::Bell, SynthesisFamily::Additive, 0.5f, 0.5f, 0.1f, 0.0f, 0.5f, 1},
        {"texture spectral 分音=+8", Role::Texture, SynthesisFamily::Spectral, 0.5f, 0.5f, 0.5f, 0.1f, 0.5f, 8},
        {"明亮的拨弦，调频", Role::Pluck, SynthesisFamily::Fm, 0.85f, 0.5f, 0.1f, 0.1f, 0.5f, 64},
        {"dark cold wide glassy lead", Role::Lead, SynthesisFamily::Fm, 0.15f, 0.15f, 0.1f, 0.85f, 0.85f, 64},
        {"lead\tnarrow\nresonant\r", Role::Lead, SynthesisFamily::Resonant, 0.5f, 0.5f, 0.1f, 0.1f, 0.15f, 64},
        {"please create a warm pad with the noise sound and synth, generate an analog bass-", Role::Pad,
         SynthesisFamily::Noise, 0.5f, 0.85f, 0.5f, 0.1f, 0.5f, 64},
    };
    for (const auto& c : cases) {
        // This row is a refusal, so its other columns are not compared. "noise" and "analog" name
        // two families. The text also names two roles, but the second comes after the family
        // conflict, which is the one reported.
        if (c.description.starts_with("please")) {
            EXPECT_EQ(refusal(c.description), "Conflicting synthesis family descriptors");
            continue;
        }
        const Brief b = accepted(c.description);
        EXPECT_EQ(b.role, c.role) << c.description;
        EXPECT_EQ(b.family, c.family) << c.description;
        EXPECT_EQ(b.brightness, c.brightness) << c.description;
        EXPECT_EQ(b.warmth, c.warmth) << c.description;
        EXPECT_EQ(b.motion, c.motion) << c.description;
        EXPECT_EQ(b.metallic, c.metallic) << c.description;
        EXPECT_EQ(b.width, c.width) << c.description;
        EXPECT_EQ(b.partials, c.partials) << c.description;
        // Plain words leave the physical settings and the sources unset.
        EXPECT_FALSE(b.physical) << c.description;
        EXPECT_TRUE(b.sources.empty()) << c.description;
    }
    // Chinese words need no blanks between them, and the full-width comma separates like the ASCII
    // one. The word for slow sets the attack to 1500 ms.
    const Brief slow = accepted("温暖的低音，缓慢");
    EXPECT_EQ(slow.role, Role::Bass);
    EXPECT_EQ(slow.warmth, 0.85f);
    EXPECT_EQ(slow.attack_ms, 1500.0f);
    const Brief times = accepted("lead attack=10ms release=300ms");
    EXPECT_EQ(times.attack_ms, 10.0f);
    EXPECT_EQ(times.release_ms, 300.0f);
    // With no word about attack the field stays empty, which is different from a default:
    // candidate_voicing draws a value only when none was given.
    EXPECT_FALSE(accepted("lead").attack_ms);
    // Repeating a setting is a conflict only if the values differ. Here both words and both keys
    // give 1500 ms, 1.5e3 included.
    EXPECT_EQ(accepted("lead slow slow attack=1500ms 起音=1.5e3ms").attack_ms, 1500.0f);
    EXPECT_EQ(accepted("lead fast").attack_ms, 1.0f);
}

// A conflict is worded by the term that reveals it, so order matters. In "slow, attack=20ms" the
// explicit time comes second and the envelope time text appears. In "attack=20ms slow" the word
// comes second and the attack text appears.
TEST(SoundIntent, RefusalsNameTheirCause) {
    const struct {
        // A string with its own length, not a C string, because one row holds a NUL byte that
        // would otherwise end the text at "pad". The row of blanks is 4 + 2045 = 2049 bytes, one
        // past the limit.
        std::string description;
        // Similar inputs fail at different stages. "inf" and "nan" parse as numbers and then miss
        // the range, while "abc" is no number. Partials of 65 parse and miss the range, but 300 is
        // refused as an integer already, like -8. A blank before "ms", or a full stop after it,
        // leaves the value without its unit.
        std::string text;
    } cases[] = {
        {"", "Description must contain 1..2048 UTF-8 bytes without control characters"},
        {"pad\v", "Description must contain 1..2048 UTF-8 bytes without control characters"},
        {"pad\f", "Description must contain 1..2048 UTF-8 bytes without control characters"},
        {"pad \x7f", "Description must contain 1..2048 UTF-8 bytes without control characters"},
        {"pad \xc2\x85", "Description must contain 1..2048 UTF-8 bytes without control characters"},
        {"pad \xff", "Description must contain 1..2048 UTF-8 bytes without control characters"},
        {std::string("pad\0", 4), "Description must contain 1..2048 UTF-8 bytes without control characters"},
        {"pad " + std::string(2045, ' '), "Description must contain 1..2048 UTF-8 bytes without control characters"},
        {"lead attack=0.2ms", "attack must be within 0.5..20000 ms"},
        {"lead release=1ms", "release must be within 2..30000 ms"},
        {"lead attack=infms", "attack must be within 0.5..20000 ms"},
        {"lead attack=nanms", "attack must be within 0.5..20000 ms"},
        {"lead attack=10 ms", "Attack and release require an explicit ms unit"},
        {"lead attack=10ms.", "Attack and release require an explicit ms unit"},
        {"lead attack=m", "Attack and release require an explicit ms unit"},
        {"lead attack=abcms", "Envelope time must be a finite number in ms"},
        {"lead attack=+-5ms", "Envelope time must be a finite number in ms"},
        {"lead attack=nan(1)ms", "Envelope time must be a finite number in ms"},
        {"lead partials=0", "Partials must be within 1..64"},
        {"lead partials=65", "Partials must be within 1..64"},
        {"lead partials=-8", "Partials must be an integer within 1..64"},
        {"lead partials=300", "Partials must be an integer within 1..64"},
        {"lead partials=", "Partials must be an integer within 1..64"},
        {"lead partials=+", "Partials must be an integer within 1..64"},
        {"lead partials=99999999999999999999", "Partials must be an integer within 1..64"},
        {"温暖、低音", "Unsupported description near \"、低音\""},
        {"lead 2", "Unsupported description near \"2\""},
        {"lead éclat", "Unsupported description near \"éclat\""},
        {"lead =x\tpad", "Unsupported description near \"=x\\tpad\""},
        {"lead foo", "Unsupported descriptor \"foo\""},
        {"bass2", "Unsupported description near \"2\""},
        {"lead slow fast", "Conflicting attack descriptors"},
        {"lead slow, attack=20ms", "Conflicting envelope time descriptors"},
        {"lead attack=20ms slow", "Conflicting attack descriptors"},
        {"pad warm, cold", "Conflicting warmth descriptors"},
        {"bass lead", "Conflicting role descriptors"},
        {"pad fm additive", "Conflicting synthesis family descriptors"},
        {"pad spectral partials=8 分音=9", "Conflicting partial count descriptors"},
        {"pad metallic organic", "Conflicting inharmonicity descriptors"},
        {"warm", "Choose one role: bass, lead, pad, pluck, bell or texture"},
        {" ,，。.;；- \u3000", "Choose one role: bass, lead, pad, pluck, bell or texture"},
        {"bass partials=8", "Partial count requires additive or spectral synthesis"},
        {"bass subtractive metallic",
         "Metallic/organic descriptors require FM, additive, spectral or resonant synthesis"},
        {"bell additive partials=1 metallic", "Metallic additive/spectral sounds require at least two partials"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.description), c.text) << c.description;
}

// Quoted texts escape backslash, quote, tab, carriage return and line feed
// with a backslash and write other characters that do not print (controls,
// format characters, line and paragraph separators, spaces other than the
// space itself) as a hexadecimal code point escape.
TEST(SoundIntent, QuotedTextsEscapeWhatDoesNotPrint) {
    // The quotation runs from the first unsupported character to the end of the description, so
    // what follows the 2 is quoted too, trailing line breaks included.
    EXPECT_EQ(refusal("lead 2\"\\"), "Unsupported description near \"2\\\"\\\\\"");
    EXPECT_EQ(refusal("lead 2\r\n"), "Unsupported description near \"2\\r\\n\"");
    // Code points below 0x100 take the short form, as \xa0 does, and the larger ones here take
    // four digits.
    EXPECT_EQ(refusal("lead 2\u200b\u2028\u00a0x"), "Unsupported description near \"2\\u200b\\u2028\\xa0x\"");
    // Chinese characters and the ordinary space print, so they stay as they are.
    EXPECT_EQ(refusal("lead 2 混合"), "Unsupported description near \"2 混合\"");
}

TEST(SoundIntent, TermLimitCountsTermsNotBlanks) {
    // "pad" and 127 more terms make exactly 128. The next line has 129 and fails, though the
    // repeated word agrees with itself.
    EXPECT_TRUE(parse_sound_intent("pad " + repeated("warm", 127)));
    EXPECT_EQ(refusal("pad " + repeated("warm", 128)), "Description exceeds 128 terms");
    // 4 + 128 × 13 is 1668 bytes, well inside the byte limit, so the term limit is what refuses
    // this.
    EXPECT_EQ(refusal("pad " + repeated("cutoff=800hz", 128)), "Description exceeds 128 terms");
    // No role is named either, so this also shows that the term limit is reported before the
    // missing role.
    EXPECT_EQ(refusal(repeated("温暖", 129)), "Description exceeds 128 terms");
    // Chinese words need no separator; each still counts.
    EXPECT_TRUE(parse_sound_intent("铺底" + std::string(127 * 3 / 3, ' ') + [] {
        // One role word and 127 particles make 128 terms. The 127 blanks before them add nothing
        // to the count.
        std::string s;
        for (int i = 0; i < 127; ++i) s += "的";
        return s;
    }()));
    // Separators are free as far as terms go: 2003 bytes hold a single term. The 2048 hyphens in
    // the next line just meet the byte limit, so the refusal is about the missing role.
    EXPECT_EQ(refusal(std::string(2000, ',') + "pad"), "<accepted>");
    EXPECT_EQ(refusal(std::string(2048, '-')), "Choose one role: bass, lead, pad, pluck, bell or texture");
}

// A sound's stored description and a description read for creation have
// limits of their own; both headers build together.
TEST(DescriptionLimits, EachBoundsItsOwnText) {
    // Letters alone name no sound, yet they pass: this check looks at the text's size and
    // characters, not its meaning.
    EXPECT_TRUE(description_allowed(std::string(kMaxIntentDescriptionBytes, 'a')));
    EXPECT_FALSE(description_allowed(std::string(kMaxIntentDescriptionBytes + 1, 'a')));
    Metadata metadata;
    metadata.title = "t";
    metadata.description = std::string(kMaxMetadataDescriptionBytes, 'a');
    EXPECT_TRUE(validate_metadata(metadata));
    // One byte past the limit, with the title unchanged, so the description's length is the sole
    // cause of the refusal.
    metadata.description += 'a';
    EXPECT_FALSE(validate_metadata(metadata));
    // Refusal texts spell out 2048 as well, so a change to this constant has to reach those texts
    // too.
    EXPECT_EQ(kMaxIntentDescriptionBytes, 2048u);
    EXPECT_EQ(kMaxMetadataDescriptionBytes, 8192u);
}

}  // namespace
}  // namespace orrin::sound_design
