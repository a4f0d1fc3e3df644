// Strings and indentation are scanned eight bytes at a time: every byte that
// needs attention must still be found wherever it falls in a word, with and
// without escapes earlier in the string.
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
            auto parse = [&](const std::string& special) { return Document::parse("\"" + prefix + a + special + b + "\""); };
            auto message = [&](const std::string& special) {
                const auto doc = parse(special);
                return doc ? std::string("ok") : doc.error().message();
            };
            EXPECT_EQ(message("\x01"), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                                           std::to_string(at)) << k;
            EXPECT_EQ(message("\xff"), "invalid unicode code point at line 1 column " + std::to_string(at)) << k;
            EXPECT_EQ(message("\""), "trailing characters at line 1 column " + std::to_string(at + 1)) << k;
            for (const auto& [special, decoded] : {std::pair<std::string, std::string>{"\\t", "\t"}, {"\xc3\xa9", "\xc3\xa9"}, {"~", "~"}}) {
                const auto doc = parse(special);
                ASSERT_TRUE(doc.has_value()) << k << " " << special;
                EXPECT_EQ(doc->root().string(), decoded_prefix + a + decoded + b) << k << " " << special;
            }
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
