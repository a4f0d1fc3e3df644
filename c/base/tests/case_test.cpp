#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "orrin/base/unicode/case.hpp"

namespace orrin::unicode {
namespace {

TEST(UnicodeCase, LowerCaseMapping) {
    EXPECT_EQ(lower_case("Straße"), "straße");
    EXPECT_EQ(lower_case("STRASSE"), "strasse");
    EXPECT_EQ(lower_case("ΟΔΟΣ"), "οδος");
    EXPECT_EQ(lower_case("ΣΑ"), "σα");      // no cased letter before: not final
    EXPECT_EQ(lower_case("ΑΣ.Β"), "ασ.β");  // '.' is skipped, and a letter follows it
    EXPECT_EQ(lower_case("ΑΣ Β"), "ας β");
    EXPECT_EQ(lower_case("\xc4\xb0"), "i\xcc\x87");
    EXPECT_EQ(lower_case("ǅ"), "ǆ");
    EXPECT_EQ(lower_case("\xf0\x90\x90\x80"), "\xf0\x90\x90\xa8");  // Deseret, four bytes
    EXPECT_EQ(lower_case("a\xff"
                         "B"),
              "a\xff"
              "b");
}

// All-ASCII text takes a shorter way; beside a non-ASCII letter each byte
// goes through the tables, and both ways agree.
TEST(UnicodeCase, AsciiTextLowersAsThroughTheTables) {
    for (int b = 0; b < 0x80; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string lowered(1, static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b));
        EXPECT_EQ(lower_case(one), lowered) << b;
        EXPECT_EQ(lower_case(one + "\xc3\x89"), lowered + "\xc3\xa9") << b;
    }
    EXPECT_EQ(lower_case(std::string_view("A\0B", 3)), std::string_view("a\0b", 3));
}

TEST(UnicodeCase, UpperCaseMapping) {
    struct Case {
        std::string_view text;
        std::string_view upper;
    };
    // clang-format off
    const Case cases[] = {
        {"Settings", "SETTINGS"},
        {"straße", "STRASSE"},          // one letter to two
        {"ﬁx", "FIX"},                  // ligature
        {"ΐ", "\u0399\u0308\u0301"},   // to three code points
        {"οδος ς", "ΟΔΟΣ Σ"},           // both sigmas
        {"ǆ ǅ", "Ǆ Ǆ"},                  // title case letter too
        {"звук", "ЗВУК"},
        {"设置 ok", "设置 OK"},          // no case: unchanged
        {"\xf0\x90\x90\xa8", "\xf0\x90\x90\x80"},  // Deseret
        {"a\xff" "b", "A\xff" "B"},     // a stray byte stays
        {"", ""},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(upper_case(c.text), c.upper) << c.text;
}

}  // namespace
}  // namespace orrin::unicode
