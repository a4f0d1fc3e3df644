// Strings and indentation are scanned sixteen or eight bytes at a time, UTF-8
// is checked a run at a time and escaped strings are copied in blocks: every
// byte that needs attention must still be found wherever it falls in a block,
// with and without escapes earlier in the string, near the document's end or
// far from it.
#include <gtest/gtest.h>

#include <string>

#include "orrin/json/json.hpp"

namespace orrin::json {
namespace {

TEST(StringScan, SpecialBytesAtEveryOffset) {
    for (const std::string prefix : {"", "\\n"}) {
        const std::string decoded_prefix = prefix.empty() ? "" : "\n";
        for (std::size_t k = 0; k < 20; ++k) {
            const std::string a(k, 'a');
            const std::string b(19 - k, 'b');
            const std::size_t at = prefix.size() + k + 2;  // column of the special byte
            auto parse = [&](const std::string& special) {
                return Document::parse("\"" + prefix + a + special + b + "\"");
            };
            auto message = [&](const std::string& special) {
                const auto doc = parse(special);
                return doc ? std::string("ok") : doc.error().message();
            };
            EXPECT_EQ(message("\x01"),
                      "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                          std::to_string(at))
                << k;
            EXPECT_EQ(message("\xff"), "invalid unicode code point at line 1 column " + std::to_string(at)) << k;
            EXPECT_EQ(message("\""), "trailing characters at line 1 column " + std::to_string(at + 1)) << k;
            for (const auto& [special, decoded] :
                 {std::pair<std::string, std::string>{"\\t", "\t"}, {"\xc3\xa9", "\xc3\xa9"}, {"~", "~"}}) {
                const auto doc = parse(special);
                ASSERT_TRUE(doc.has_value()) << k << " " << special;
                EXPECT_EQ(doc->root().string(), decoded_prefix + a + decoded + b) << k << " " << special;
            }
        }
    }
}

// Escapes and multi-byte characters, twice in one string, at every offset
// across a few blocks and with the document ending right after the string or
// well after it (the block copy's tail differs).
TEST(StringScan, EscapesAndUtf8AcrossBlockBoundaries) {
    struct Piece {
        std::string raw;
        std::string decoded;
    };
    const Piece pieces[] = {
        {"\\/", "/"},
        {"\\\\", "\\"},
        {"\\\"", "\""},
        {"\\n\\t", "\n\t"},
        {"\\u00e9", "\xc3\xa9"},
        {"\\u20AC", "\xe2\x82\xac"},
        {"\\ud83c\\udfb9", "\xf0\x9f\x8e\xb9"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xe9\x9f\xb3", "\xe9\x9f\xb3"},
        {"\xf0\x9f\x8e\xb9", "\xf0\x9f\x8e\xb9"},
        {"\xe9\x9f\xb3\\/\xc3\xa9", "\xe9\x9f\xb3/\xc3\xa9"},
    };
    for (const Piece& piece : pieces) {
        for (std::size_t k = 0; k < 40; ++k) {
            for (const std::size_t gap : {std::size_t{0}, std::size_t{5}, std::size_t{17}}) {
                for (const std::string tail : {"", "                    "}) {
                    const std::string a(k, 'a');
                    const std::string b(gap, 'b');
                    const auto doc = Document::parse("[\"" + a + piece.raw + b + piece.raw + "\"]" + tail);
                    ASSERT_TRUE(doc.has_value()) << piece.raw << " " << k << " " << gap;
                    EXPECT_EQ((*doc->root().elements().begin()).string(), a + piece.decoded + b + piece.decoded)
                        << piece.raw << " " << k << " " << gap << " " << tail.size();
                }
            }
        }
    }
}

// Ill-formed UTF-8 and escapes are reported at their first byte, before any
// later fault in the same string, wherever they fall.
TEST(StringScan, FaultsAcrossBlockBoundaries) {
    struct Case {
        std::string bytes;  // follows the string's opening quote and k letters
        std::size_t at;     // offset of the reported byte in `bytes`
        std::string text;
    };
    const std::string invalid_utf8 = "invalid unicode code point";
    const std::string control = "control character (\\u0000-\\u001F) found while parsing a string";
    const Case cases[] = {
        {"\xe2\x82\"", 0, invalid_utf8},              // cut short by the quote
        {"\xe2\x82\\n\"", 0, invalid_utf8},           // by an escape
        {"\xe2\x82\x01\"", 0, invalid_utf8},          // by a control character
        {"\xc3\xa9\xed\xa0\x80\"", 2, invalid_utf8},  // a surrogate
        {"\xf4\x90\x80\x80\"", 0, invalid_utf8},      // past U+10FFFF
        {"\xc0\xaf\"", 0, invalid_utf8},              // overlong
        {"\x80\"", 0, invalid_utf8},                  // lone continuation
        {"\xe9\x9f\xb3\xff\x01\"", 3, invalid_utf8},  // the first fault wins
        {"\xe9\x9f\xb3\x01\xff\"", 3, control},
        {"\\/\xe9\x9f\"", 2, invalid_utf8},  // after an escape
        {"\xe9\x9f\xb3\\x\"", 4, "invalid escape"},
        {"\\u12G4\"", 4, "invalid escape"},
        {"\\udc00\"", 5, "lone trailing surrogate in hex escape"},
        {"\\ud800\\n\"", 5, "lone leading surrogate in hex escape"},
        {"\\ud800\\u0041\"", 11, "lone leading surrogate in hex escape"},
        {"\xe9\x9f\xb3\\/\x1f\"", 5, control},
    };
    for (const Case& c : cases) {
        for (std::size_t k = 0; k < 40; ++k) {
            for (const std::string tail : {"", "]                    "}) {
                const auto doc = Document::parse("[\"" + std::string(k, 'a') + c.bytes + tail);
                ASSERT_FALSE(doc.has_value()) << ::testing::PrintToString(c.bytes) << " " << k;
                EXPECT_EQ(doc.error().message(), c.text + " at line 1 column " + std::to_string(k + c.at + 3))
                    << ::testing::PrintToString(c.bytes) << " " << k << " " << tail.size();
            }
        }
    }
    // Cut short by the document's end: a truncated character is ill-formed, a
    // truncated escape or string is unfinished.
    for (std::size_t k = 0; k < 40; ++k) {
        const std::string a(k, 'a');
        const auto cut_character = Document::parse("\"" + a + "\xe9\x9f");
        ASSERT_FALSE(cut_character.has_value());
        EXPECT_EQ(cut_character.error().message(), invalid_utf8 + " at line 1 column " + std::to_string(k + 2)) << k;
        for (const std::string end : {"\\", "\\u00", "\xc3\xa9", "\\/"}) {
            const auto cut = Document::parse("\"" + a + end);
            ASSERT_FALSE(cut.has_value());
            EXPECT_EQ(cut.error().message(),
                      "EOF while parsing a string at line 1 column " + std::to_string(k + 1 + end.size()))
                << k << " " << end;
        }
    }
}

TEST(StringScan, LongIndentationIsSkipped) {
    for (std::size_t n = 0; n < 20; ++n) {
        const std::string blanks(n, ' ');
        const auto doc = Document::parse("[\n" + blanks + "1,\n" + blanks + "\t" + blanks + "2" + blanks + "]");
        ASSERT_TRUE(doc.has_value()) << n;
        EXPECT_EQ(doc->root().size(), 2u);
        const auto bad = Document::parse("[\n" + blanks + "x]");
        ASSERT_FALSE(bad.has_value());
        EXPECT_EQ(bad.error().message(), "expected value at line 2 column " + std::to_string(n + 1)) << n;
    }
}

}  // namespace
}  // namespace orrin::json
