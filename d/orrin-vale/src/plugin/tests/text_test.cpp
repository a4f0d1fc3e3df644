/*
 * Checks the conversion of UTF-8 into fixed UTF-16 and char buffers, and of UTF-16 back into
 * UTF-8. The writers shorten text that does not fit and still end it with a zero, while the reader
 * gives the whole text or nothing. The buffers start out filled with a marker, so a unit that a
 * writer skipped shows up.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "orrin/plugin/strings/text.hpp"

namespace orrin::plugin {
namespace {

std::array<vst::TChar, 128> filled(std::string_view text) {
    std::array<vst::TChar, 128> out;
    out.fill(0xAAAA);  // every unit must be written
    // write_string128 takes a reference to a whole String128, which has the same 128 units as the
    // array. The std::array is there because a built-in array can't be returned by value.
    vst::String128& s = *reinterpret_cast<vst::String128*>(out.data());
    write_string128(text, s);
    return out;
}

// Returns 128 when there is no zero at all, a count that none of the cases expects, so a missing
// terminator fails.
std::size_t units_before_zero(const std::array<vst::TChar, 128>& s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] != 0) ++n;
    return n;
}

bool zero_after(const std::array<vst::TChar, 128>& s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] != 0) return false;
    }
    return true;
}

TEST(TextToString128, CutsAtACharacterBoundaryAndKeepsAZero) {
    const std::string emoji = "\xF0\x9F\x8E\xB9";  // U+1F3B9, a surrogate pair
    struct Case {
        const char* name;
        std::string text;
        std::size_t units;  // units kept before the zero
    };
    // 127 units are usable. After 126 letters the pair would need units 126 and 127, so it is
    // dropped whole and 126 remain; after 125 it just fits. The literal with FF is split because c
    // and d are hex digits and would be read as part of the escape.
    const Case cases[] = {
        {"empty", "", 0},
        {"200 ASCII characters", std::string(200, 'a'), 127},
        {"127 ASCII characters", std::string(127, 'a'), 127},
        {"127 characters ending outside the basic plane", std::string(126, 'a') + emoji, 126},
        {"125 and a pair fits exactly", std::string(125, 'a') + emoji, 127},
        {"two-byte characters", std::string(130, 'x').replace(0, 2, "\xC3\xA9"), 127},
        {"stops at an ill-formed byte",
         "ab\xFF"
         "cd",
         2},
        {"stops at an overlong form", "ab\xC0\xAF", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = filled(c.text);
        EXPECT_EQ(units_before_zero(s), c.units);
        EXPECT_TRUE(zero_after(s, c.units));
    }
    // U+1F3B9 less 0x10000 is 0xF3B9. Its upper ten bits, 0x3C, give D83C and its lower ten,
    // 0x3B9, give DFB9.
    const auto pair = filled(std::string(125, 'a') + emoji);
    EXPECT_EQ(pair[125], 0xD83C);
    EXPECT_EQ(pair[126], 0xDFB9);
    const auto accent = filled("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(std::u16string(accent.data()), u"\u00E9t\u00E9");
}

TEST(TextToString128, OtherBufferSizes) {
    vst::TChar small[3] = {1, 1, 1};
    write_tchar("\xF0\x9F\x8E\xB9", small);  // a pair needs 2 of the 2 usable units
    EXPECT_EQ(small[0], 0xD83C);
    EXPECT_EQ(small[2], 0);
    vst::TChar two[2] = {1, 1};
    write_tchar("\xF0\x9F\x8E\xB9", two);  // one usable unit: nothing fits
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[1], 0);
    write_tchar("abc", std::span<vst::TChar>());  // nothing to write, no crash
}

// Unlike the UTF-16 writer, this one cuts by bytes: a two-byte character in a field of 2 leaves
// its first byte and the zero.
TEST(TextToChar8, CopiesAByteCountAndZeroFills) {
    struct Case {
        const char* text;
        std::size_t size;
        std::vector<unsigned char> expected;
    };
    const Case cases[] = {
        {"\xC3\xA9", 2, {0xC3, 0}},  // cut inside the character
        {"\xC3\xA9", 3, {0xC3, 0xA9, 0}},  {"abc", 8, {'a', 'b', 'c', 0, 0, 0, 0, 0}},
        {"abcdef", 4, {'a', 'b', 'c', 0}}, {"abc", 1, {0}},
    };
    for (const Case& c : cases) {
        std::vector<char> out(c.size, '\x55');
        write_char8(c.text, out);
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end()), c.expected) << c.text << " into " << c.size;
    }
}

TEST(TcharToText, RefusesNullUnterminatedAndUnpairedText) {
    EXPECT_EQ(read_tchar(nullptr), std::nullopt);

    // Longer than the 128 units the reader may look at, so a missing stop shows as a wrong result
    // within owned memory.
    std::vector<vst::TChar> unterminated(200, u'a');
    EXPECT_EQ(read_tchar(unterminated.data()), std::nullopt);  // 128 units, no zero
    unterminated[127] = 0;
    EXPECT_EQ(read_tchar(unterminated.data()), std::string(127, 'a'));

    struct Case {
        std::u16string units;
        std::optional<std::string> expected;
    };
    // Surrogates are refused unless a high one is followed at once by a low one. FFFF is a
    // noncharacter but no surrogate, so it converts.
    const Case cases[] = {
        {u"", std::string()},
        {u"Cutoff \u00E9", std::string("Cutoff \xC3\xA9")},
        {u"\U0001F3B9", std::string("\xF0\x9F\x8E\xB9")},
        {std::u16string{0xD83C}, std::nullopt},              // high surrogate, then the end
        {std::u16string{0xD83C, u'a'}, std::nullopt},        // high surrogate, then no low one
        {std::u16string{0xDFB9, 0xD83C}, std::nullopt},      // the pair reversed
        {std::u16string{u'a', 0xDC00, u'b'}, std::nullopt},  // a lone low surrogate
        {std::u16string{0xFFFF}, std::string("\xEF\xBF\xBF")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_tchar(c.units.c_str()), c.expected);
    }
}

}  // namespace
}  // namespace orrin::plugin
