/*
 * Checks the JSON text that is written: number forms, string escapes, the two layouts, embedded
 * raw text, the size cap, and reading back what was written. A test drives a Writer through begin,
 * key, value and end calls, then takes the text or the error from finish(), called on an rvalue
 * because it uses the writer up. Bad strings, non-finite numbers and an exceeded cap are reported
 * there, while a container left open ends the process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "orrin/json/json.hpp"

namespace orrin::json {
namespace {

// The digits are the fewest that read back as the same float: the smallest subnormal, given as
// 1.4e-45f, needs just 1e-45. In this table 1e-6 and 1e12 are still plain, while 1e-7 and 1e13
// switch to an exponent. Whole numbers in plain notation keep a .0.
TEST(NumberForm, Binary32Table) {
    const struct {
        float value;
        const char* text;
        // clang-format off
    } cases[] = {
        {0.0f, "0.0"},           {-0.0f, "-0.0"},        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.33333334"}, {1e12f, "1000000000000.0"}, {1e13f, "1e+13"},
        {1e-6f, "0.000001"},     {1e-7f, "1e-7"},        {314159.0f, "314159.0"},
        {32.0f, "32.0"},         {0.25f, "0.25"},        {12.5f, "12.5"},
        {0.001f, "0.001"},       {-1.5e-7f, "-1.5e-7"},  {3.4028235e38f, "3.4028235e+38"},
        {1.4e-45f, "1e-45"},     {-2.5f, "-2.5"},        {123456.79f, "123456.79"},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(format_f32(c.value).view(), c.text) << c.text;
    }
}

// The switch points differ from binary32: 1e15 is plain and 1e16 is not, and 0.00001 is plain
// while 0.000001 becomes 1e-6. Widening a float to use this form would also change its digits,
// 0.1f giving 0.10000000149011612.
TEST(NumberForm, Binary64Table) {
    const struct {
        double value;
        const char* text;
        // clang-format off
    } cases[] = {
        {0.0, "0.0"},          {-0.0, "-0.0"},          {0.1, "0.1"},
        {1e15, "1000000000000000.0"}, {1e16, "1e+16"},  {0.00001, "0.00001"},
        {0.000001, "1e-6"},    {2.5e300, "2.5e+300"},   {1.5e-7, "1.5e-7"},
        {-314159.0, "-314159.0"}, {5e-324, "5e-324"},  {1.7976931348623157e308, "1.7976931348623157e+308"},
        {123.456, "123.456"},  {1.0 / 3.0, "0.3333333333333333"},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(format_f64(c.value).view(), c.text) << c.text;
    }
}

// Runs body on a fresh writer and returns the text. A failure is recorded by EXPECT and gives an
// empty string, since ASSERT cannot be used in a function that returns a value.
std::string write(Layout layout, auto&& body) {
    Writer w(layout);
    body(w);
    auto text = std::move(w).finish();
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

TEST(Writer, PrettyAndCompactLayouts) {
    // One call sequence serves both layouts, so the two expected texts differ only in white space.
    auto body = [](Writer& w) {
        w.begin_object();
        w.key("schema_version");
        w.unsigned_integer(27);
        w.key("name");
        w.string("a\"b\t\x01\\c\xc3\xa9");
        w.key("nodes");
        // Closed with nothing inside, an array stays [] on one line even in the pretty layout, as
        // the empty object below stays {}.
        w.begin_array();
        w.end_array();
        w.key("parameters");
        w.begin_object();
        w.end_object();
        w.key("pcm");
        w.begin_array();
        w.f32(0.5f);
        w.f64(-1e16);
        w.begin_object();
        w.key("binary64");
        w.f64(1.5);
        w.end_object();
        w.end_array();
        w.key("flags");
        w.begin_array();
        w.boolean(true);
        w.null();
        w.signed_integer(-7);
        w.end_array();
        w.end_object();
    };
    EXPECT_EQ(write(Layout::Pretty, body),
              "{\n"
              "  \"schema_version\": 27,\n"
              "  \"name\": \"a\\\"b\\t\\u0001\\\\c\xc3\xa9\",\n"
              "  \"nodes\": [],\n"
              "  \"parameters\": {},\n"
              "  \"pcm\": [\n"
              "    0.5,\n"
              "    -1e+16,\n"
              "    {\n"
              "      \"binary64\": 1.5\n"
              "    }\n"
              "  ],\n"
              "  \"flags\": [\n"
              "    true,\n"
              "    null,\n"
              "    -7\n"
              "  ]\n"
              "}");
    EXPECT_EQ(write(Layout::Compact, body),
              "{\"schema_version\":27,\"name\":\"a\\\"b\\t\\u0001\\\\c\xc3\xa9\",\"nodes\":[],\"parameters\":{},"
              "\"pcm\":[0.5,-1e+16,{\"binary64\":1.5}],\"flags\":[true,null,-7]}");
}

// An embedded document keeps its own layout: nothing is re-indented, and the
// text counts against the cap.
TEST(Writer, RawTextIsInsertedAsItStands) {
    const std::string_view patch = "{\n  \"name\": \"x\"\n}";
    for (const Layout layout : {Layout::Pretty, Layout::Compact}) {
        Writer w(layout);
        w.begin_object();
        w.key("patch");
        // Fills the value's place after a key. In the list below, raw items still get the writer's
        // commas and, when pretty, the indentation before their first line.
        w.raw(patch);
        w.key("list");
        w.begin_array();
        w.raw("[1,2]");
        w.raw("{}");
        w.end_array();
        w.end_object();
        EXPECT_EQ(std::move(w).finish().value(),
                  layout == Layout::Pretty
                      ? "{\n  \"patch\": {\n  \"name\": \"x\"\n},\n  \"list\": [\n    [1,2],\n    {}\n  ]\n}"
                      : "{\"patch\":{\n  \"name\": \"x\"\n},\"list\":[[1,2],{}]}");
    }
    // The raw text is 11 bytes long, three over this cap.
    Writer capped(Layout::Compact, 8);
    capped.raw("[1,2,3,4,5]");
    EXPECT_EQ(std::move(capped).finish().error().message(), "document exceeds 8 bytes");
}

TEST(Writer, StringEscapes) {
    std::string out;
    EXPECT_TRUE(append_string(out, std::string_view("\"\\\b\t\n\f\r\x1f\x7f/\0", 11)));
    EXPECT_EQ(out, "\"\\\"\\\\\\b\\t\\n\\f\\r\\u001f\x7f/\\u0000\"");
}

TEST(Writer, TextThatIsNotUtf8FailsTheDocument) {
    // In order: two lead bytes with nothing after them, a surrogate, a value past U+10FFFF, an
    // overlong form and a stray continuation byte.
    for (const char* bad : {"caf\xe9", "\xc3", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf", "ok\x80"}) {
        Writer w(Layout::Compact);
        w.begin_object();
        w.key("name");
        w.string(bad);
        // Calls may go on after the failure, which is held until finish().
        w.end_object();
        auto r = std::move(w).finish();
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error().message(), "string is not valid UTF-8");
        // Member names go through the same check as string values.
        Writer k(Layout::Compact);
        k.begin_object();
        k.key(bad);
        k.null();
        k.end_object();
        EXPECT_FALSE(std::move(k).finish().has_value()) << bad;
    }
    Writer w(Layout::Compact);
    // Characters of three, four and two bytes are well formed and stay as they are.
    w.string("\xe6\x97\xa5\xf0\x9f\x8e\xb9\xc3\xa9");
    EXPECT_EQ(std::move(w).finish().value(), "\"\xe6\x97\xa5\xf0\x9f\x8e\xb9\xc3\xa9\"");
}

TEST(Writer, SizeCapAcceptsExactLengthAndRefusesOneMore) {
    auto run = [](std::size_t cap, std::string_view text) {
        Writer w(Layout::Compact, cap);
        w.string(text);
        return std::move(w).finish();
    };
    // The cap counts the quotes too: 1,048,574 letters and two quotes make 1,048,576 bytes, which
    // still fits.
    const std::string text(1024 * 1024 - 2, 'x');  // quoted: exactly 1 MiB
    EXPECT_TRUE(run(1024 * 1024, text).has_value());
    auto over = run(1024 * 1024, text + "x");
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message(), "document exceeds 1 MiB");
    // The buffer stops growing past the cap.
    Writer w(Layout::Pretty, 64);
    w.begin_array();
    for (int i = 0; i < 100000; ++i) w.f64(i * 0.5);
    // Has to be read before finish() uses up the writer. The numbers would need hundreds of
    // kilobytes, so a size this small shows that the excess is dropped.
    EXPECT_LT(w.size(), 128u);
    w.end_array();
    EXPECT_EQ(std::move(w).finish().error().message(), "document exceeds 64 bytes");
}

TEST(Writer, NonFiniteNumbersFailTheDocument) {
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        Writer w(Layout::Compact);
        w.begin_array();
        w.f64(v);
        w.end_array();
        auto r = std::move(w).finish();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "non-finite number cannot be written");
    }
    Writer w(Layout::Compact);
    // The rule holds for binary32 and outside a container as well.
    w.f32(std::nanf(""));
    EXPECT_FALSE(std::move(w).finish().has_value());
}

TEST(Writer, RewritesReadValues) {
    auto doc = Document::parse(R"( {"a": [1, -2, 0.50, 1E2, "x\u00e9", null, true], "b": {}} )");
    ASSERT_TRUE(doc.has_value());
    // Numbers with a fraction or exponent are formatted anew, so 0.50 becomes 0.5 and 1E2 becomes
    // 100.0, while 1 and -2 stay integers. The escape comes out as UTF-8.
    EXPECT_EQ(write(Layout::Compact, [&](Writer& w) { w.value(doc->root()); }),
              "{\"a\":[1,-2,0.5,100.0,\"x\xc3\xa9\",null,true],\"b\":{}}");
}

TEST(WriterDeathTest, UnbalancedContainersStop) {
    // The statement runs in a child process whose error output must match the last argument, so
    // the test run itself survives the stop.
    EXPECT_DEATH(
        {
            Writer w(Layout::Compact);
            w.begin_object();
            (void)std::move(w).finish();
        },
        "open containers");
}

// Write then read gives the same bits for every finite value.
TEST(NumberForm, RoundTripsRandomBitPatterns) {
    // The fixed seed lets a failure be repeated.
    std::mt19937_64 rng(20261216);
    int checked32 = 0, checked64 = 0;
    for (int i = 0; i < 400000; ++i) {
        const std::uint64_t bits = rng();
        // The low half serves as the float and all 64 bits as the double, so subnormals and both
        // signs can turn up.
        const auto b32 = static_cast<std::uint32_t>(bits);
        float f;
        std::memcpy(&f, &b32, sizeof f);
        if (std::isfinite(f)) {
            const auto text = format_f32(f);
            auto doc = Document::parse(text.view());
            ASSERT_TRUE(doc.has_value()) << text.view();
            const float back = read_f32(doc->root()).value();
            std::uint32_t back_bits;
            std::memcpy(&back_bits, &back, sizeof back);
            // Compares bits, since == would take -0.0 for 0.0.
            ASSERT_EQ(back_bits, b32) << text.view();
            ++checked32;
        }
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) {
            const auto text = format_f64(d);
            auto doc = Document::parse(text.view());
            ASSERT_TRUE(doc.has_value()) << text.view();
            const double back = read_f64(doc->root()).value();
            std::uint64_t back_bits;
            std::memcpy(&back_bits, &back, sizeof back);
            ASSERT_EQ(back_bits, bits) << text.view();
            ++checked64;
        }
    }
    // Guards against a loop that skips too much. One float pattern in 256 is non-finite, which
    // leaves about 398,400 of 400,000; for doubles it is one in 2048.
    EXPECT_GT(checked32, 390000);
    EXPECT_GT(checked64, 390000);
}

}  // namespace
}  // namespace orrin::json
