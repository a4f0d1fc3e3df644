/*
 * Pins down how JSON text is read: which inputs are refused, with the exact message, position and
 * error kind, and what an accepted document gives back. Tests parse a small text, check whether
 * that worked before touching the result, and then look at the error or at the values reached from
 * root(). Others cover the nesting limit, who owns the text, and the search for repeated member
 * names.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orrin/json/json.hpp"

namespace orrin::json {
namespace {

// Folds both outcomes into one string, so that a table can mix accepted and refused inputs.
std::string parse_error(std::string_view text) {
    auto doc = Document::parse(text);
    return doc ? std::string("ok") : doc.error().message();
}

TEST(Reader, SyntaxFailuresCarryPositions) {
    const struct {
        const char* input;
        const char* message;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  ", "EOF while parsing a value at line 1 column 2"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"[1,\n 2] x", "trailing characters at line 2 column 5"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"[01]", "invalid number at line 1 column 3"},
        {"[1.]", "invalid number at line 1 column 4"},
        {"[-]", "invalid number at line 1 column 3"},
        {"[1e]", "invalid number at line 1 column 4"},
        {"+1", "expected value at line 1 column 1"},
        {"[tru]", "expected ident at line 1 column 5"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 7"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
        {"[1e400]", "number out of range at line 1 column 6"},
        {"[-1.5e309]", "number out of range at line 1 column 9"},
        {"[1e-400, 0.0e999999999999]", "ok"},
        {"\"\\ud83d\\ude00 \\u00e9\\/\"", "ok"},
        {" {\"a\" : [ true , false , null ] } \r\n\t", "ok"},
    };
    // Too large a magnitude is refused, but 1e-400, too small for a double, and a zero with a huge
    // exponent both parse.
    for (const auto& c : cases) {
        EXPECT_EQ(parse_error(c.input), c.message) << c.input;
    }
}

// Text that stops too early is Eof, while a wrong byte, as in [1 2], is Syntax; a number out of
// range counts as Syntax too.
TEST(Reader, FailuresSayWhatKindTheyAre) {
    const std::pair<const char*, Error::Kind> cases[] = {
        {"[1 2]", Error::Kind::Syntax},
        {"[1, 2", Error::Kind::Eof},
        {"\"abc", Error::Kind::Eof},
        {"[1e400]", Error::Kind::Syntax},
    };
    for (const auto& [input, kind] : cases) {
        auto doc = Document::parse(input);
        ASSERT_FALSE(doc) << input;
        EXPECT_EQ(doc.error().kind(), kind) << input;
    }
    auto doc = Document::parse("[\"7\"]");
    ASSERT_TRUE(doc);
    // Data stands for well-formed JSON of the wrong type: the string "7" is not converted to a
    // number.
    auto wrong = read_u32(*doc->root().elements().begin());
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().kind(), Error::Kind::Data);

    Writer w(Layout::Compact);
    w.f64(HUGE_VAL);
    EXPECT_EQ(std::move(w).finish().error().kind(), Error::Kind::Write);
}

TEST(Reader, NestingLimitIs127Levels) {
    const std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_EQ(parse_error(ok), "ok");
    // The 128th bracket is the first one too deep, hence column 128.
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 128");
    // Far deeper input fails the same way without exhausting the stack.
    EXPECT_EQ(parse_error(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 128");
    std::string objects;
    // Objects have the same limit. Each opening takes five bytes, so 127 of them fill 635 columns
    // and the 128th brace stands at 636. Nothing is closed here, yet the depth error comes before
    // the end of input is reached.
    for (int i = 0; i < 200; ++i) objects += "{\"a\":";
    EXPECT_EQ(parse_error(objects), "recursion limit exceeded at line 1 column 636");
}

TEST(Reader, ValuesKeepTextAndDecodedStrings) {
    auto doc = Document::parse("{\"k\\n\": \"a\\u00e9\\\"\", \"n\": -12.50e1, \"z\": -0, \"i\": 18446744073709551615}");
    ASSERT_TRUE(doc.has_value());
    const Value root = doc->root();
    ASSERT_EQ(root.size(), 4u);
    auto it = root.members().begin();
    // Names and strings come back decoded, whereas raw() below keeps the number's spelling,
    // trailing zero and exponent included.
    EXPECT_EQ((*it).name, "k\n");
    EXPECT_EQ((*it).value.string(), "a\xc3\xa9\"");
    EXPECT_EQ(root.find("n")->raw(), "-12.50e1");
    // The value equals -125, but the fraction and exponent in its spelling keep it from being an
    // integer.
    EXPECT_FALSE(root.find("n")->is_integer());
    // An integer has no negative zero, so -0 is not one either; 2^64 - 1 below still is.
    EXPECT_FALSE(root.find("z")->is_integer());
    EXPECT_TRUE(root.find("i")->is_integer());
    EXPECT_FALSE(root.find("missing").has_value());
}

// A parsed document keeps its own copy, valid after the caller's text is gone
// and after a move (short texts included); a borrowed one reads in place.
TEST(Reader, OwnedAndBorrowedSources) {
    // Lives outside the block so that the document outlasts the text it was parsed from.
    std::optional<Document> kept;
    {
        std::string text = R"({"a":[1,2.5,"x"]})";
        auto doc = Document::parse(text);
        ASSERT_TRUE(doc.has_value());
        kept.emplace(std::move(*doc));
        // Overwrites the text at the same length, so a document still reading from it would show #
        // characters.
        text.assign(text.size(), '#');
    }
    const Document moved = std::move(*kept);
    EXPECT_EQ(moved.root().find("a")->raw(), R"([1,2.5,"x"])");
    EXPECT_EQ((*moved.root().find("a")->elements().begin()).raw(), "1");

    // Needs a name and this scope, because the borrowed document points into it.
    const std::string text = R"( {"b": "yz"} )";
    auto borrowed = Document::parse_borrowed(text);
    ASSERT_TRUE(borrowed.has_value());
    // Equal addresses show that nothing was copied and that source() starts at the leading blank.
    EXPECT_EQ(borrowed->source().data(), text.data());
    EXPECT_EQ(borrowed->root().find("b")->string(), "yz");
    EXPECT_EQ(Document::parse_borrowed("[1,").error().message(), Document::parse("[1,").error().message());
}

// Names compare decoded, objects nested at any depth are searched, and the
// same name in two objects is no repetition.
TEST(Reader, RepeatedMemberNamesAreFound) {
    struct Case {
        const char* text;
        const char* repeated;  // the later member's raw key, or "" for none
    };
    const Case cases[] = {
        {R"({"a": 1, "b": 2})", ""},
        {R"({"a": {"a": 1}, "b": [{"a": 1}, {"a": 2}]})", ""},
        {R"([1, "a", null])", ""},
        {R"({"a": 1, "b": 2, "a": 1})", R"("a")"},
        {R"({"a": 1, "\u0061": 2})", R"("\u0061")"},
        {R"({"x": [0, {"k": true, "k": false}]})", R"("k")"},
        {R"({"": 0, "": 0})", R"("")"},
    };
    for (const Case& c : cases) {
        const auto doc = Document::parse(c.text);
        ASSERT_TRUE(doc) << c.text;
        const std::optional<Member> repeated = doc->root().first_repeated_member();
        // raw() keeps the quotes, so a repeated empty name gives two quote characters and cannot
        // be confused with the empty string for no repetition.
        EXPECT_EQ(repeated ? std::string(repeated->key.raw()) : std::string(), c.repeated) << c.text;
    }
    // Only what lies inside the value is searched.
    const auto doc = Document::parse(R"({"a": {"b": 1}, "a": 2})");
    ASSERT_TRUE(doc);
    // The root repeats "a", but the search starts at a member's value and does not see its
    // siblings.
    EXPECT_FALSE(doc->root().find("a")->first_repeated_member());
}

}  // namespace
}  // namespace orrin::json
