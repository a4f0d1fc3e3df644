/*
 * Tests the mapping of parsed JSON onto C++ structs, using a small document type whose readers are
 * built from the library's record, variant and tagged-union helpers. read_doc() parses the text
 * and hands each field to its reader by index; a failure at any depth comes back as one error.
 * message_of() reduces the outcome to "ok" or the error message, and most tables compare that text
 * exactly, columns included. Later tests cover integer limits, numeric tags, lists of expected
 * names and records that ignore unknown keys.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orrin/json/json.hpp"

namespace orrin::json {
namespace {

// A small document model in the shape of the patch records: a record with
// required and optional fields, a nested record, selectors, an internally
// tagged union and a number re-read from its raw text.

constexpr std::string_view kPrecision[] = {"legacy_f32", "binary64"};
// The position of a name is the number stored in Doc::law, and the order is also the one error
// messages list.
constexpr std::string_view kLaw[] = {"legacy_point", "reconstructed20", "moment20"};
constexpr std::string_view kMode[] = {"linear", "exponential"};

struct Endpoint {
    std::uint32_t node = 0;
    std::uint8_t port = 0;
};

// Holds the fields of all variants side by side; those that do not belong to the variant in tag
// keep their defaults.
struct Kind {
    std::size_t tag = 0;  // 0 output, 1 wavefolder, 2 granular, 3 slew
    std::uint32_t sample = 0;
    std::uint8_t grains = 0;
    std::size_t mode = 0;
};

// A number given either as plain JSON, read as binary32, or wrapped as {"binary64": x}, which sets
// wide. The double holds both without loss.
struct Scalar {
    bool wide = false;
    double value = 0;
};

// The initializers double as the values of optional fields that the input leaves out.
struct Doc {
    std::uint32_t version = 0;
    std::size_t precision = 0;
    std::string name;
    std::optional<std::uint32_t> identity;
    Endpoint from;
    Kind kind;
    std::size_t law = 0;
    Scalar scale;
    std::vector<float> pcm;
    std::int32_t degree = 0;
};

// The index handed to the read_record callback is the position in this array, so the order here
// and the tests on f in the readers must change together.
constexpr Field kEndpointFields[] = {{"node"}, {"port"}};
// The name appears word for word in messages, as in "expected struct Endpoint with 2 elements".
constexpr Record kEndpoint{"struct Endpoint", kEndpointFields};

// Takes an object or an array in field order: {"node": 1, "port": 2} and [1, 2] give the same
// endpoint.
Result<Endpoint, Error> read_endpoint(const Value& v) {
    Endpoint e;
    auto ok = read_record(v, kEndpoint, [&](std::size_t f, const Value& x) -> Status<Error> {
        // The width of each reader sets the range: port accepts 255 and refuses 256 with "expected
        // u8".
        return f == 0 ? store(e.node, read_u32(x)) : store(e.port, read_u8(x));
    });
    ORRIN_TRY(ok);
    return e;
}

// The order fixes the variant numbers that read_kind() switches on.
constexpr std::string_view kTags[] = {"output", "wavefolder", "granular", "slew"};
constexpr Field kGranularFields[] = {{"sample"}, {"grains"}};
constexpr Record kGranular{"struct variant NodeKind::Granular", kGranularFields};
constexpr Field kSlewFields[] = {{"mode"}};
constexpr Record kSlew{"struct variant NodeKind::Slew", kSlewFields};

// Reads the tag first, wherever it stands in the object, then reads the rest of the body according
// to the variant it names.
Result<Kind, Error> read_kind(const Value& v) {
    ORRIN_ASSIGN_OR_RETURN(auto tagged, read_tagged(v, "internally tagged enum NodeKind", kTags));
    Kind k;
    k.tag = tagged.variant;
    Status<Error> ok;
    switch (k.tag) {
        // The unit variant ignores extra keys in an object, so {"type": "output", "gain": 2}
        // passes, but refuses extra array elements, as in ["output", 1].
        case 0: ok = read_unit(tagged.body); break;
        case 1:
            // With an empty field list the callback has nothing to receive, and any key besides
            // the tag is an unknown field. This is stricter than the output variant above.
            ok = read_fields(tagged.body, Record{"struct variant NodeKind::Wavefolder", {}},
                             [](std::size_t, const Value&) -> Status<Error> { return {}; });
            break;
        case 2:
            ok = read_fields(tagged.body, kGranular, [&](std::size_t f, const Value& x) -> Status<Error> {
                return f == 0 ? store(k.sample, read_u32(x)) : store(k.grains, read_u8(x));
            });
            break;
        // Only slew is left: read_tagged() has already refused names outside kTags. A fifth tag
        // would land here too unless it got its own case.
        default:
            ok = read_fields(tagged.body, kSlew,
                             [&](std::size_t, const Value& x) { return store(k.mode, read_variant(x, kMode)); });
    }
    ORRIN_TRY(ok);
    return k;
}

constexpr Field kWideFields[] = {{"binary64"}};
constexpr Record kWide{"struct Wide", kWideFields};

// Reads through read_nested(), so an error carries two positions: the first counted from the start
// of this value, the second in the whole document.
Result<Scalar, Error> read_scalar(const Value& v) {
    Scalar s;
    auto ok = read_nested(v, [&](const Value& root) -> Status<Error> {
        // The shape alone picks the precision: an object must be the binary64 form, and anything
        // else has to be a number that fits binary32.
        if (root.is_object()) {
            s.wide = true;
            return read_record(root, kWide, [&](std::size_t, const Value& x) { return store(s.value, read_f64(x)); });
        }
        ORRIN_ASSIGN_OR_RETURN(auto f, read_f32(root));
        s.value = f;
        return {};
    });
    ORRIN_TRY(ok);
    return s;
}

// A false second member makes a field optional; the others are required. The positions match the
// case numbers in read_doc(), and unknown-field messages list the names in this order, so
// inserting a field shifts both.
constexpr Field kDocFields[] = {{"version"}, {"precision", false}, {"name"},  {"identity", false}, {"from"},
                                {"kind"},    {"law", false},       {"scale"}, {"pcm", false},      {"degree", false}};
constexpr Record kDocRecord{"struct Doc", kDocFields};

// Returns either a complete Doc or the first error; a partly filled Doc never leaves the function.
// The parsed document only has to live until the fields are read, since Doc owns its strings and
// vectors.
Result<Doc, Error> read_doc(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(auto parsed, Document::parse(text));
    Doc d;
    auto ok = read_record(parsed.root(), kDocRecord, [&](std::size_t f, const Value& x) -> Status<Error> {
        switch (f) {
            case 0: return store(d.version, read_u32(x));
            case 1: return store(d.precision, read_variant(x, kPrecision));
            case 2: return store(d.name, read_string(x));
            case 3:
                // An explicit null means the same as leaving the field out, so it succeeds with no
                // identity.
                if (x.is_null()) {
                    d.identity.reset();
                    return {};
                }
                // The optional is filled first to give store() a place to write. If the read then
                // fails, the whole Doc is dropped, so the placeholder zero is not seen.
                return store(d.identity.emplace(), read_u32(x));
            case 4: return store(d.from, read_endpoint(x));
            case 5: return store(d.kind, read_kind(x));
            case 6: return store(d.law, read_variant(x, kLaw));
            case 7: return store(d.scale, read_scalar(x));
            // Each element is added before it is read, for the same reason. A value past the
            // binary32 range, such as 1e39, fails the whole document.
            case 8: return read_elements(x, [&](const Value& e) { return store(d.pcm.emplace_back(), read_f32(e)); });
            // Index 9, degree, the last entry of kDocFields.
            default: return store(d.degree, read_i32(x));
        }
    });
    ORRIN_TRY(ok);
    return d;
}

// Gives tests one string to compare for success and failure alike.
std::string message_of(std::string_view text) {
    auto d = read_doc(text);
    return d ? std::string("ok") : d.error().message();
}

// All required fields and no closing brace, so that a test can append more. It is 100 characters
// long, which puts the first appended character at column 101.
constexpr const char* kBase =
    R"({"version": 1, "name": "n", "from": {"node": 1, "port": 2}, "kind": {"type": "output"}, "scale": 1.5)";

// extra must be empty or start with a comma, because it follows the value of "scale" directly.
std::string doc_with(std::string_view extra) { return std::string(kBase) + std::string(extra) + "}"; }

// Pins the exact wording and position of each message. In the duplicate-name row the appended key
// fills columns 103 to 108, and the error points at its closing quote. Rows such as {"version":
// 4.0} lack other required fields as well, yet report the bad value: missing fields are looked for
// only once the object has been read.
TEST(Mapping, MessagesOfEveryTemplate) {
    const struct {
        std::string input;
        const char* message;
    } cases[] = {
        {doc_with(""), "ok"},
        {R"({"name": "n"})", "missing field `version` at line 1 column 13"},
        {doc_with(R"(, "name": "m")"), "duplicate field `name` at line 1 column 108"},
        {doc_with(R"(, "comment": 1)"),
         "unknown field `comment`, expected one of `version`, `precision`, `name`, `identity`, `from`, `kind`, "
         "`law`, `scale`, `pcm`, `degree` at line 1 column 111"},
        {R"({"version": 1, "from": {"node": 1, "port": 2, "x": 0}})",
         "unknown field `x`, expected `node` or `port` at line 1 column 49"},
        {doc_with(R"(, "precision": "Binary64")"),
         "unknown variant `Binary64`, expected `legacy_f32` or `binary64` at line 1 column 125"},
        {doc_with(R"(, "law": "moment")"),
         "unknown variant `moment`, expected one of `legacy_point`, `reconstructed20`, `moment20` at line 1 column "
         "117"},
        {doc_with(R"(, "precision": {"binary64": null})"), "ok"},
        {doc_with(R"(, "precision": {"binary64": 1})"),
         "invalid type: integer `1`, expected unit at line 1 column 129"},
        {doc_with(R"(, "precision": {"Binary64": null})"),
         "unknown variant `Binary64`, expected `legacy_f32` or `binary64` at line 1 column 126"},
        {doc_with(R"(, "precision": 1)"), "expected value at line 1 column 116"},
        {doc_with(R"(, "precision": null)"), "expected value at line 1 column 116"},
        {doc_with(R"(, "precision": {})"), "expected value at line 1 column 117"},
        {doc_with(R"(, "precision": {"binary64": null, "legacy_f32": null})"), "expected value at line 1 column 135"},
        {R"({"version": 4.0})", "invalid type: floating point `4.0`, expected u32 at line 1 column 15"},
        {R"({"version": 1e1})", "invalid type: floating point `10.0`, expected u32 at line 1 column 15"},
        {R"({"version": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 14"},
        {R"({"version": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
        {R"({"version": "1"})", "invalid type: string \"1\", expected u32 at line 1 column 15"},
        {R"({"version": 1, "from": {"node": 1, "port": 256}})",
         "invalid value: integer `256`, expected u8 at line 1 column 46"},
        {R"({"version": 1, "from": {"node": 1, "port": 255}, "kind": 0})",
         "invalid type: integer `0`, expected internally tagged enum NodeKind at line 1 column 58"},
        {R"({"version": 1, "from": [1], "kind": 0})",
         "invalid length 1, expected struct Endpoint with 2 elements at line 1 column 26"},
        {R"({"version": 1, "from": [1, 2, 3]})", "trailing characters at line 1 column 31"},
        {R"({"version": 1, "from": true})",
         "invalid type: boolean `true`, expected struct Endpoint at line 1 column 27"},
        {R"({"version": 1, "from": null})", "invalid type: unit value, expected struct Endpoint at line 1 column 27"},
        {R"({"version": 1, "from": "a\"\n"})",
         "invalid type: string \"a\\\"\\n\", expected struct Endpoint at line 1 column 30"},
        {doc_with(R"(, "degree": -2147483649)"),
         "invalid value: integer `-2147483649`, expected i32 at line 1 column 123"},
        {doc_with(R"(, "degree": -2147483648)"), "ok"},
        {doc_with(R"(, "identity": null)"), "ok"},
        {doc_with(R"(, "pcm": [1, 1e39])"), "number out of range at line 1 column 117"},
        {doc_with(R"(, "pcm": {})"), "invalid type: map, expected a sequence at line 1 column 111"},
        {doc_with(R"(, "pcm": [1, {}])"), "invalid type: map, expected f32 at line 1 column 115"},
        {doc_with(R"(, "pcm": [1, []])"), "invalid type: sequence, expected f32 at line 1 column 115"},
        {R"({"version": 1, "name": 7})", "invalid type: integer `7`, expected a string at line 1 column 24"},
    };
    // The input is printed on a mismatch, since the rows have no names; the loop goes on to the
    // remaining rows.
    for (const auto& c : cases) {
        EXPECT_EQ(message_of(c.input), c.message) << c.input;
    }
}

// Places kind last in an otherwise valid document, with its first character at column 65. For {}
// the closing brace is therefore column 66, where the missing tag is reported.
std::string kind_message(std::string_view kind) {
    return message_of(R"({"version": 1, "name": "n", "from": [1, 2], "scale": 1, "kind": )" + std::string(kind) + "}");
}

// The tag comes last here, so the fields ahead of it must still reach the reader that the tag
// selects.
TEST(Mapping, TaggedUnionReadsTagAnywhere) {
    auto d = read_doc(R"({"version": 1, "name": "n", "from": [1, 2], "scale": 1,
                         "kind": {"grains": 16, "sample": 3, "type": "granular"}})");
    // Stops the test on failure, because the lines below dereference d.
    ASSERT_TRUE(d.has_value()) << d.error().message();
    EXPECT_EQ(d->kind.tag, 2u);
    EXPECT_EQ(d->kind.sample, 3u);
    EXPECT_EQ(d->kind.grains, 16);

    // Covers the object and the array form of each kind of error. Lengths in array messages leave
    // out the tag: ["granular", 3] has length 1 where 2 elements are expected.
    const struct {
        const char* kind;
        const char* message;
    } cases[] = {
        {R"({"type": "output", "gain": 2, "note": "x"})", "ok"},
        {R"(["output"])", "ok"},
        {R"(["granular", 3, 16])", "ok"},
        {R"({"type": "slew", "mode": {"exponential": {}}})", "ok"},
        {R"({"type": "slew", "mode": {"exponential": null}})", "ok"},
        {R"({"type": "wavefolder"})", "ok"},
        {R"({"type": "wavefolder", "gain": 2})", "unknown field `gain`, there are no fields at line 1 column 97"},
        {R"(["wavefolder", 1])", "invalid length 1, expected 0 elements in sequence at line 1 column 81"},
        {R"(["output", 1])", "invalid length 1, expected 0 elements in sequence at line 1 column 77"},
        {R"({})", "missing field `type` at line 1 column 66"},
        {R"([])", "missing field `type` at line 1 column 66"},
        {R"({"type": "output", "type": "output"})", "duplicate field `type` at line 1 column 100"},
        {R"({"type": "Output"})",
         "unknown variant `Output`, expected one of `output`, `wavefolder`, `granular`, "
         "`slew` at line 1 column 82"},
        {R"({"type": 1})", "invalid type: integer `1`, expected variant identifier at line 1 column 75"},
        {R"("output")",
         "invalid type: string \"output\", expected internally tagged enum NodeKind at line 1 column 72"},
        {R"(null)", "invalid type: unit value, expected internally tagged enum NodeKind at line 1 column 68"},
        {R"({"type": "granular", "sample": 3})", "missing field `grains` at line 1 column 97"},
        {R"({"type": "granular", "sample": 3, "grains": 16.0})",
         "invalid type: floating point `16.0`, expected u8 at line 1 column 113"},
        {R"({"type": "granular", "sample": 3, "grains": 256})",
         "invalid value: integer `256`, expected u8 at line 1 column 112"},
        {R"(["granular", 3])",
         "invalid length 1, expected struct variant NodeKind::Granular with 2 elements at line 1 column 79"},
        {R"(["granular", 3, 16, 5])", "invalid length 3, expected 2 elements in sequence at line 1 column 86"},
        {R"({"type": "slew", "mode": 1})", "invalid type: integer `1`, expected string or map at line 1 column 91"},
        {R"({"type": "slew", "mode": {}})", "invalid value: map, expected map with a single key at line 1 column 92"},
        {R"({"type": "slew", "mode": {"linear": 2}})", "invalid type: integer `2`, expected unit at line 1 column 103"},
        {R"({"type": "slew", "mode": "cubic"})",
         "unknown variant `cubic`, expected `linear` or `exponential` at line 1 column 97"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kind_message(c.kind), c.message) << c.kind;
    }
}

TEST(Mapping, RawNumbersAreReReadExactly) {
    // 0.1000000000000000055511151231257827 rounds to binary32 directly from its
    // text, not through binary64.
    auto d = read_doc(
        R"({"version": 1, "name": "n", "from": [1, 2], "kind": ["output"], "scale": 1.00000005960464477539063})");
    // The scale lies just above 1 + 2^-24, halfway between two binary32 values. Rounding to
    // binary64 first would land on the halfway point and then go to the even neighbour, 1.0;
    // rounding directly gives 1.0000001.
    ASSERT_TRUE(d.has_value());
    EXPECT_FALSE(d->scale.wide);
    EXPECT_EQ(static_cast<float>(d->scale.value), 1.0000001f);
    auto wide =
        read_doc(R"({"version": 1, "name": "n", "from": [1, 2], "kind": ["output"], "scale": {"binary64": 0.1}})");
    ASSERT_TRUE(wide.has_value());
    EXPECT_TRUE(wide->scale.wide);
    EXPECT_EQ(wide->scale.value, 0.1);

    EXPECT_EQ(message_of("{\"version\": 1, \"name\": \"n\", \"from\": [1, 2], \"kind\": [\"output\"],\n"
                         "  \"scale\": {\"binary64\": 1.5, \"x\": 2}}"),
              "unknown field `x`, expected `binary64` at line 1 column 21 at line 2 column 36");
    // The same pair on one line: the string "1" is three characters long and ends at column 76 of
    // the document.
    EXPECT_EQ(message_of(R"({"version": 1, "name": "n", "from": [1, 2], "kind": ["output"], "scale": "1"})"),
              "invalid type: string \"1\", expected f32 at line 1 column 3 at line 1 column 76");
}

// Integers are read eight digits at a time: lengths around the blocks and
// the edges of each type.
TEST(Mapping, IntegersAtTheLimitsOfEachType) {
    // An empty optional means that the reader must refuse the text. 4294967296 is one past the u32
    // limit, so it still reads as u64 and i64 but not as u32.
    const struct {
        const char* text;
        std::optional<std::uint64_t> u64;
        std::optional<std::int64_t> i64;
        std::optional<std::uint32_t> u32;
    } cases[] = {
        {"0", 0, 0, 0},
        {"7", 7, 7, 7},
        {"12345678", 12345678, 12345678, 12345678},
        {"123456789", 123456789, 123456789, 123456789},
        {"4294967295", 4294967295u, 4294967295, 4294967295u},
        {"4294967296", 4294967296u, 4294967296, std::nullopt},
        {"1234567812345678", 1234567812345678u, 1234567812345678, std::nullopt},
        {"9223372036854775807", 9223372036854775807u, INT64_MAX, std::nullopt},
        {"9223372036854775808", 9223372036854775808u, std::nullopt, std::nullopt},
        {"18446744073709551615", UINT64_MAX, std::nullopt, std::nullopt},
        {"-0", std::nullopt, std::nullopt, std::nullopt},  // a floating-point zero
        {"-1", std::nullopt, -1, std::nullopt},
        {"-98765432", std::nullopt, -98765432, std::nullopt},
        {"-9223372036854775807", std::nullopt, -INT64_MAX, std::nullopt},
        {"-9223372036854775808", std::nullopt, INT64_MIN, std::nullopt},
    };
    // Turns a result into an optional and drops the error, so that one comparison covers both the
    // value and the refusal.
    auto value_of = [](const auto& result) { return result ? std::optional(*result) : std::nullopt; };
    for (const auto& c : cases) {
        const auto doc = Document::parse(c.text);
        // Each text must parse as JSON even when no integer reader accepts it; the refusal has to
        // come from the reader.
        ASSERT_TRUE(doc.has_value()) << c.text;
        EXPECT_EQ(value_of(read_u64(doc->root())), c.u64) << c.text;
        EXPECT_EQ(value_of(read_i64(doc->root())), c.i64) << c.text;
        EXPECT_EQ(value_of(read_u32(doc->root())), c.u32) << c.text;
    }
}

// The last argument of read_tagged() admits an index in place of a name. read_kind() does not pass
// it, so there {"type": 1} is an invalid type.
TEST(Mapping, TagsMayBeVariantNumbersWhenAdmitted) {
    constexpr std::string_view tags[] = {"cents", "ratio"};
    auto tag = [&](std::string_view text) -> std::string {
        // Used without a check, so the texts given to this lambda must be valid JSON.
        auto doc = Document::parse(text);
        auto t = read_tagged(doc->root(), "internally tagged enum Interval", tags, true);
        return t ? std::to_string(t->variant) : t.error().message();
    };
    EXPECT_EQ(tag(R"({"type": 1})"), "1");
    EXPECT_EQ(tag(R"([0])"), "0");
    // The largest u64 must be refused as out of range and not wrap round to a small index.
    EXPECT_EQ(tag(R"({"type": 18446744073709551615})"),
              "invalid value: integer `18446744073709551615`, expected variant index 0 <= i < 2 at line 1 column 30");
    EXPECT_EQ(tag(R"({"type": 2})"),
              "invalid value: integer `2`, expected variant index 0 <= i < 2 at line 1 column 11");
    // Negative and fractional numbers are refused for their type, not for their range; even 1.0
    // does not count as index 1.
    EXPECT_EQ(tag(R"({"type": -1})"), "invalid type: integer `-1`, expected variant identifier at line 1 column 12");
    EXPECT_EQ(tag(R"({"type": 1.0})"),
              "invalid type: floating point `1.0`, expected variant identifier at line 1 column 13");
}

// The wording depends on the count: one name stands alone, two are joined by "or", and three or
// more follow "one of".
TEST(Mapping, ExpectedNameLists) {
    constexpr std::string_view one[] = {"a"};
    constexpr std::string_view three[] = {"a", "b", "c"};
    EXPECT_EQ(expected_names(one), "`a`");
    EXPECT_EQ(expected_names(std::span(three).first(2)), "`a` or `b`");
    EXPECT_EQ(expected_names(three), "one of `a`, `b`, `c`");
}

// Ignoring unknown keys must not loosen the other checks on the same record.
TEST(RecordMapping, IgnoringUnknownKeysStillRefusesRepeatedAndMissingOnes) {
    // The third member lets unknown keys pass. The other records here leave it out and refuse
    // them.
    constexpr Record kOpen{"struct Endpoint", kEndpointFields, true};
    const auto read = [&](std::string_view text) -> Result<Endpoint, Error> {
        ORRIN_ASSIGN_OR_RETURN(const Document doc, Document::parse(text));
        Endpoint e;
        // The callback sees known fields only, so f is still 0 for node and 1 for port, whatever
        // else the object holds.
        ORRIN_TRY(read_record(doc.root(), kOpen, [&](std::size_t f, const Value& x) -> Status<Error> {
            return f == 0 ? store(e.node, read_u32(x)) : store(e.port, read_u8(x));
        }));
        return e;
    };
    // The ignored key holds a nested value and comes first, and the known keys are in reverse
    // order; neither may affect the result.
    auto ok = read(R"({"extra": {"deep": [1]}, "port": 2, "node": 7})");
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(ok->node, 7u);
    EXPECT_EQ(ok->port, 2);
    // text() is the message without its position, unlike message() in the tables above.
    EXPECT_EQ(read(R"({"node": 1, "port": 2, "node": 3})").error().text(), "duplicate field `node`");
    // The unknown key does not stand in for the missing one, although the object has two entries.
    EXPECT_EQ(read(R"({"node": 1, "other": 2})").error().text(), "missing field `port`");
}

}  // namespace
}  // namespace orrin::json
