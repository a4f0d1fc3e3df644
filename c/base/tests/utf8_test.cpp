/*
 * Runs UTF-8 validation and white-space trimming over hand-picked byte strings. Two of the tests
 * walk tables of input and expected result, and print the bytes of a failing row. The sequence and
 * prefix tests call the pointer-pair functions directly, since those report positions and lengths
 * where valid_utf8 gives only yes or no. The prefix test builds its texts in nested loops, so that
 * a fault lands at many different offsets.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "orrin/base/utf8.hpp"
#include "orrin/base/white_space.hpp"

namespace orrin {
namespace {

TEST(Utf8, AcceptsOnlyWellFormedSequences) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    // clang-format off
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC2\x80 \xDF\xBF", true},                 // two-byte ends
        {"\xE0\xA0\x80 \xEF\xBF\xBF", true},         // three-byte ends
        {"\xED\x9F\xBF \xEE\x80\x80", true},         // around the surrogates
        {"\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", true}, // four-byte ends
        {"\x80", false},                             // lone continuation
        {"\xC0\xAF", false},                         // overlong '/'
        {"\xC1\xBF", false},
        {"\xE0\x9F\xBF", false},                     // overlong three-byte
        {"\xF0\x8F\xBF\xBF", false},                 // overlong four-byte
        {"\xED\xA0\x80", false},                     // surrogate D800
        {"\xED\xBF\xBF", false},                     // surrogate DFFF
        {"\xF4\x90\x80\x80", false},                 // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\xE2\x82", false},                         // cut short at the end
        {"\xE2\x82" "A", false},                     // not a continuation
        {"ok \xF0\x9F\x8E", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
        // The byte-span overload has to give the same verdict as the string_view one, so every row
        // goes through both.
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(valid_utf8(bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8, SequenceLengthStopsAtTheEnd) {
    const auto* p = reinterpret_cast<const unsigned char*>("\xF0\x9F\x8E\xB9");
    EXPECT_EQ(utf8_sequence(p, p + 4), 4u);
    // The lead byte F0 announces four bytes but only three lie before the end, so the answer is 0
    // and not a partial length.
    EXPECT_EQ(utf8_sequence(p, p + 3), 0u);
    // Starting one byte in lands on the continuation byte 9F, which cannot open a sequence.
    EXPECT_EQ(utf8_sequence(p + 1, p + 4), 0u);
}

// The run check passes ASCII eight bytes at a time: a fault must be found
// wherever it falls in a word, after ASCII or other characters.
TEST(Utf8, ValidPrefixEndsAtTheFirstFault) {
    const std::string_view faults[] = {"\x80",
                                       "\xC0\xAF",
                                       "\xED\xA0\x80",
                                       "\xF4\x90\x80\x80",
                                       "\xE2\x82",
                                       "\xE2\x82"
                                       "A"};
    // Leads of 0, 3 and 4 bytes shift where the ASCII run starts, and k up to 19 carries it past
    // two whole words. With the three-byte lead and k = 6 the expected prefix is 9 bytes.
    for (const std::string_view lead : {"", "\xE9\x9F\xB3", "\xF0\x9F\x8E\xB9"}) {
        for (std::size_t k = 0; k < 20; ++k) {
            const std::string valid = std::string(lead) + std::string(k, 'a');
            for (const std::string_view fault : faults) {
                const std::string text = valid + std::string(fault) + "tail after the fault";
                const auto* p = reinterpret_cast<const unsigned char*>(text.data());
                // The result is the offset where the broken sequence begins, not that of the byte
                // that breaks it: for E2 82 followed by a letter it points at E2.
                EXPECT_EQ(utf8_valid_prefix(p, p + text.size()), valid.size()) << testing::PrintToString(text);
            }
            // A two-byte character between two ASCII runs must not end the prefix. With the
            // three-byte lead and k = 5 the whole text is 3 + 5 + 2 + 5 = 15 bytes.
            const std::string whole = valid + "\xC3\xA9" + std::string(k, 'b');
            const auto* p = reinterpret_cast<const unsigned char*>(whole.data());
            EXPECT_EQ(utf8_valid_prefix(p, p + whole.size()), whole.size()) << k;
        }
    }
}

TEST(WhiteSpace, TrimsUnicodeSpacesAtBothEnds) {
    struct Case {
        std::string_view text;
        std::string_view trimmed;
    };
    // clang-format off
    const Case cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  en  ", "en"},
        {"\xC2\xA0" "en\xC2\x85", "en"},                           // U+00A0, U+0085
        {"\xE3\x80\x80zh-CN\xE2\x80\x8A\xE2\x80\xAF", "zh-CN"},    // U+3000, U+200A, U+202F
        {"\xE1\x9A\x80" "a b\xE2\x81\x9F\xE2\x80\xA8\xE2\x80\xA9", "a b"},
        {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},                  // zero-width space is not one
        {"a\xC2\xA1", "a\xC2\xA1"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(trim_white_space(c.text), c.trimmed) << testing::PrintToString(c.text);
    }
    // The result is the byte length of the space at the very start, here three for U+2000. A space
    // further on does not count, as the next line shows.
    EXPECT_EQ(white_space_at("\xE2\x80\x80x"), 3u);
    EXPECT_EQ(white_space_at("x "), 0u);
}

}  // namespace
}  // namespace orrin
