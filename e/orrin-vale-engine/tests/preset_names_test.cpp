/*
 * Checks which preset file names are accepted, and for what reason others are refused. A fixed
 * table pins down the known borderline names with the exact error for each, and a random test then
 * builds thousands of names and checks that whatever was accepted keeps the rules. Both go through
 * one helper that turns the validator's result into an optional error.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "orrin/base/utf8.hpp"
#include "orrin/infra/preset_store/names.hpp"

namespace orrin::infra {
namespace {

// The sense is reversed: an empty result means that the name was accepted.
std::optional<PresetNameError> refusal(std::string name, bool in_trash = false) {
    const auto checked = validate_preset_file_name(PresetFileIdentity{std::move(name), in_trash});
    if (checked) return std::nullopt;
    return checked.error();
}

// A name of exactly `bytes` bytes ending in the suffix, padded with `unit`.
std::string padded(std::size_t bytes, const std::string& unit) {
    // Whole units are added while they fit, then single letters fill the gap, so no character is
    // cut and a refusal can only be due to length. For 240 bytes of é, the nine-byte suffix leaves
    // 231: 115 letters of two bytes and one 'a'.
    std::string name;
    while (name.size() + unit.size() + kPresetSuffix.size() <= bytes) name += unit;
    while (name.size() + kPresetSuffix.size() < bytes) name += 'a';
    return name + std::string(kPresetSuffix);
}

TEST(PresetNames, TableOfNames) {
    // The limit counts bytes, not characters: 240 pass and 241 fail, whichever unit pads them. The
    // byte sequences c0 af and ed a0 80 are an overlong slash and a surrogate, both invalid UTF-8.
    // Literals are split after \x7f and the like because a hex escape would take in the following
    // b.
    constexpr auto kInvalid = PresetNameError::Invalid;
    // Only the part before the first full stop counts, without trailing spaces and in any letter
    // case, so "Con .bnpreset" and "nul.mix.bnpreset" are reserved. "console" and "con-1" merely
    // begin like a device name and pass, as do com0 and lpt0.
    constexpr auto kReserved = PresetNameError::ReservedOnWindows;
    // clang-format off
    const struct { std::string name; std::optional<PresetNameError> expected; } cases[] = {
        {"a.bnpreset", std::nullopt},
        {"a b.bnpreset", std::nullopt},
        {"com0.bnpreset", std::nullopt},
        {"lpt0.bnpreset", std::nullopt},
        {"console.bnpreset", std::nullopt},
        {"con-1.bnpreset", std::nullopt},
        {"preset-Ab9xYz.bnpreset", std::nullopt},
        {"Cr\u00e8me br\u00fbl\u00e9e.bnpreset", std::nullopt},
        {"\u6696\u304b\u3044\u30d1\u30c3\u30c9.bnpreset", std::nullopt},
        {padded(240, "a"), std::nullopt},
        {padded(240, "\u00e9"), std::nullopt},
        {".bnpreset", kInvalid},
        {".a.bnpreset", kInvalid},
        {"a.BNPRESET", kInvalid},
        {"a.bnpreset.txt", kInvalid},
        {"bnpreset", kInvalid},
        {padded(241, "a"), kInvalid},
        {padded(241, "\u00e9"), kInvalid},
        {padded(241, "\u6696"), kInvalid},
        {" a.bnpreset", kInvalid},
        {"\u3000a.bnpreset", kInvalid},
        {"\u00a0a.bnpreset", kInvalid},
        {"a/b.bnpreset", kInvalid},
        {"a\\b.bnpreset", kInvalid},
        {"a:b.bnpreset", kInvalid},
        {"a\tb.bnpreset", kInvalid},
        {"a\nb.bnpreset", kInvalid},
        {"a\x7f" "b.bnpreset", kInvalid},
        {"a\u0085b.bnpreset", kInvalid},
        {"a\u009fb.bnpreset", kInvalid},
        {"a<b.bnpreset", kInvalid}, {"a>b.bnpreset", kInvalid}, {"a\"b.bnpreset", kInvalid},
        {"a|b.bnpreset", kInvalid}, {"a?b.bnpreset", kInvalid}, {"a*b.bnpreset", kInvalid},
        {"a\xff" "b.bnpreset", kInvalid},
        {"a\xc0\xaf" "b.bnpreset", kInvalid},
        {"a\xed\xa0\x80" "b.bnpreset", kInvalid},
        {"con.bnpreset", kReserved},
        {"Con .bnpreset", kReserved},
        {"nul.mix.bnpreset", kReserved},
        {"lpt9.bnpreset", kReserved},
        {"COM1.bnpreset", kReserved},
        {"aux...bnpreset", kReserved},
        {"Prn. .x.bnpreset", kReserved},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.name), c.expected);
        EXPECT_EQ(refusal(c.name, true), c.expected);  // the trash obeys the same rules
    }
    EXPECT_EQ(message(PresetNameError::Invalid), "Invalid preset file identity");
    EXPECT_EQ(message(PresetNameError::ReservedOnWindows), "Preset file identity is reserved on Windows");
}

// Random byte and UTF-8 names: nothing with a separator, a control character
// or a leading full stop ever passes.
TEST(PresetNames, RandomNamesNeverPassUnsafeCharacters) {
    // A fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(20261218);
    // Mixes plain letters with separators, control characters, wide spaces and characters of two,
    // three and four bytes, so that forbidden ones turn up often.
    const char32_t pool[] = {U'a',    U'Z',      U'0',      U' ',       U'.',    U'/',    U'\\',
                             U':',    U'\t',     U'\0',     U'\x7f',    U'\x85', U'\x9f', U'\xa0',
                             U'\xe9', U'\x3000', U'\x6696', U'\x1f3b5', U'-',    U'*'};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pool) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> byte(0, 255);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string name;
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            // Every fourth round uses raw bytes, mostly broken UTF-8; the others use whole
            // characters from the pool.
            if (round % 4 == 0) {
                name += static_cast<char>(byte(random));
            } else {
                append_utf8(name, pool[pick(random)]);
            }
        }
        // Odd rounds get no suffix, and the pool lacks the letters to form one, so those names
        // must all be refused. An even round of length 0 leaves the bare suffix, which starts with
        // a full stop.
        if (round % 2 == 0) name += kPresetSuffix;
        if (refusal(name)) continue;
        ++accepted;
        SCOPED_TRACE(name);
        EXPECT_TRUE(valid_utf8(name));
        EXPECT_NE(name.front(), '.');
        EXPECT_LE(name.size(), kMaxPresetNameBytes);
        EXPECT_TRUE(name.ends_with(kPresetSuffix));
        for (const char c : std::string_view("/\\:<>\"|?*")) EXPECT_EQ(name.find(c), std::string::npos);
        // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative
        // and fail the comparison, though they are legal parts of UTF-8.
        for (const unsigned char c : name) EXPECT_TRUE(c >= 0x20 && c != 0x7f);
        // U+0085 and U+009F take two bytes in UTF-8, so the byte check above can't see them. In
        // valid UTF-8, c2 only ever starts a character, so a match can't straddle two.
        EXPECT_EQ(name.find("\xc2\x85"), std::string::npos);
        EXPECT_EQ(name.find("\xc2\x9f"), std::string::npos);
    }
    // Guards against a validator that refuses everything, which would pass the loop without a
    // single check.
    EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace orrin::infra
