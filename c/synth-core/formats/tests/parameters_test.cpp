/*
 * Checks parameter identifiers, the stores and tables that hold their values, the text parser for
 * single values and the size planning for value storage. Identifiers are taken through text, bytes
 * and ordering first, since the stores keep their entries in that order. The value tests then
 * follow the two precisions: widening from binary32 to binary64 is exact and happens on its own,
 * while narrowing rounds and is refused in several places. Death tests cover the calls that abort
 * on a wrong position, length or precision.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/parameters_bytes.hpp"
#include "orrin/synth/project/document/bytes.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes are copied into a vector because the writer that holds them ends with this function.
Bytes byte_form(ParameterId id) {
    DocumentWriter writer;
    EXPECT_EQ(write_parameter_id(writer, id), WriteStatus::Written);
    return {writer.bytes().begin(), writer.bytes().end()};
}

// Reads one identifier from the front of the bytes. Trailing bytes are not an error here; a caller
// that cares passes `left` and checks how many remain.
std::optional<ParameterId> read_all(const Bytes& bytes, std::size_t* left = nullptr) {
    DocumentCursor cursor(bytes);
    auto id = read_parameter_id(cursor);
    if (left != nullptr) {
        *left = cursor.remaining();
    }
    return id;
}

// Lists each valid code with each index inside its family bound. A scalar has no bound, so
// value_or(1) gives it the single index 0. The result is in code order, then index order.
std::vector<ParameterId> every_identifier() {
    std::vector<ParameterId> ids;
    for (unsigned code = 0; code < kParameterCodeCount; ++code) {
        const ParameterId first = *ParameterId::from_bytes(static_cast<std::uint8_t>(code), 0);
        const unsigned members = first.family_bound().value_or(1);
        for (unsigned index = 0; index < members; ++index) {
            ids.push_back(*ParameterId::from_bytes(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(index)));
        }
    }
    return ids;
}

TEST(ParameterId, EveryIdentifierRoundTripsThroughTextAndBytes) {
    const auto ids = every_identifier();
    // The sum is 171 scalars plus families of 64, 16 and 32 members: 171 + 896 + 96 + 192 + 16 +
    // 576 = 1947. Adding a parameter or changing a bound must be matched here.
    EXPECT_EQ(ids.size(), 171u + 14 * 64 + 6 * 16 + 3 * 64 + 16 + 6 * 32 * 3);
    std::size_t family_codes = 0;
    for (const ParameterId id : ids) {
        const std::string text(id.text().view());
        ASSERT_GE(text.size(), 3u);
        // The upper limit is reached by partial_envelope_retrigger_ with its two digits, 27 + 2 =
        // 29 characters; the lower one by names such as mix.
        ASSERT_LE(text.size(), 29u);
        ASSERT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        })) << text;
        const auto parsed = ParameterId::parse(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        // Code and index are compared one by one because operator== ignores the index of a scalar
        // and would hide a wrong one.
        EXPECT_EQ(parsed->code_byte(), id.code_byte()) << text;
        EXPECT_EQ(parsed->index(), id.index()) << text;

        const CanonicalName name = id.canonical_name();
        EXPECT_EQ(name.indexed, id.is_indexed());
        // For a family the canonical name is just the prefix, for example "partial_ratio_" from
        // "partial_ratio_07"; for a scalar it is the whole text.
        EXPECT_EQ(name.indexed ? text.substr(0, name.name.size()) : text, name.name);
        // Adds 1 for the first member of a family and 0 otherwise, which counts the families. The
        // final 42 and the 171 scalars make the 213 codes.
        family_codes += name.indexed && id.index() == 0;

        const Bytes bytes = byte_form(id);
        // The byte form is a length byte, the name and a flag byte, plus an index byte for a
        // family member: fine takes 4 + 2 = 6 bytes and partial_ratio_ takes 14 + 3 = 17.
        EXPECT_EQ(bytes.size(), name.name.size() + (name.indexed ? 3 : 2));
        const auto back = read_all(bytes);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(back->code_byte(), id.code_byte());
        EXPECT_EQ(back->index(), id.index());
    }
    EXPECT_EQ(family_codes, 42u);
}

// Fixes the numbers behind the names, at the ends of runs where a slip would show: band01 is 35,
// so band14 must be 48, and step01 at 73 puts step32 at 104. The numbers in family texts start at
// 1 and the indexes at 0, so partial_ratio_64 has index 63.
TEST(ParameterId, NamesSitAtTheirCodes) {
    struct Case {
        const char* text;
        unsigned code;
        unsigned index;
    };
    const Case cases[] = {
        {"ratio", 0, 0},
        {"fine", 2, 0},
        {"offset", 10, 0},
        {"cutoff", 15, 0},
        {"mix", 32, 0},
        {"band01", 35, 0},
        {"band14", 48, 0},
        {"center01", 49, 0},
        {"center12", 60, 0},
        {"gain1", 61, 0},
        {"gain", 65, 0},
        {"pan", 70, 0},
        {"step01", 73, 0},
        {"step32", 104, 0},
        {"random_seed", 135, 0},
        {"offset3", 158, 0},
        {"sync_strength", 170, 0},
        {"partial_ratio_01", 171, 0},
        {"partial_ratio_64", 171, 63},
        {"partial_envelope_retrigger_07", 184, 6},
        {"unison_pulse_width_16", 190, 15},
        {"channel_gain_16", 194, 15},
        {"stage_value1_05", 195, 4},
        {"trigger_delay_01", 201, 0},
        {"capture_reset_value_32", 212, 31},
    };
    for (const Case& c : cases) {
        const auto id = ParameterId::parse(c.text);
        ASSERT_TRUE(id.has_value()) << c.text;
        EXPECT_EQ(id->code_byte(), c.code) << c.text;
        EXPECT_EQ(id->index(), c.index) << c.text;
    }
}

TEST(ParameterId, UnknownTextsAreRefusedWithTheirText) {
    // clang-format off
    const char* refused[] = {
        "partial_ratio_65", "partial_ratio_00", "unison_pulse_width_17", "channel_gain_17", "capture_reset_value_33",
        "stage_mode_33",    "Cutoff",           " cutoff",               "cutoff ",         "Mix",
        "mi",               "band15",           "step33",                "gain5",           "partial_ratio_",
        "partial_ratio_1",  "partial_ratio_001", "partial_ratio_x1",     "",
    };
    // clang-format on
    for (const char* text : refused) {
        // Family numbers need exactly two digits, so both partial_ratio_1 and partial_ratio_001
        // are refused, as is 00. Case and surrounding spaces count too, and the message repeats
        // the input unchanged, even when it is empty.
        const auto result = ParameterId::parse(text);
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_EQ(result.error().message(), std::string("unknown parameter identity ") + text);
    }
    EXPECT_FALSE(ParameterId::parse_indexed("partial_ratio_65").has_value());
    // parse_indexed takes family members alone: cutoff is a valid identifier for parse() but is
    // refused here.
    EXPECT_FALSE(ParameterId::parse_indexed("cutoff").has_value());
    EXPECT_EQ(ParameterId::parse_indexed("unison_pan_16")->index(), 15);
}

TEST(ParameterId, RefusalQuotesTheFirst64Characters) {
    // 70 characters, each "é" two bytes but one character.
    std::string text;
    for (int i = 0; i < 35; ++i) {
        text += "é";
        text += "x";
    }
    // The limit counts characters, not bytes: 64 characters are 32 pairs of 3 bytes, 96 bytes in
    // all. Cutting after 64 bytes would end in the middle of an "é", since 21 pairs fill 63 bytes,
    // and leave invalid UTF-8 in the message.
    std::string first64;
    for (int i = 0; i < 32; ++i) {
        first64 += "é";
        first64 += "x";
    }
    EXPECT_EQ(ParameterId::parse(text).error().message(), "unknown parameter identity " + first64);
}

TEST(ParameterId, SuccessfulParsingAllocatesNothing) {
    // The guard must stand before the calls it watches. The texts are literals and views, so the
    // test adds no allocation of its own; building a std::string here could spoil the result.
    testing::AllocationGuard guard;
    EXPECT_TRUE(ParameterId::parse("sync_strength").has_value());
    EXPECT_TRUE(ParameterId::parse("capture_reset_value_32").has_value());
    EXPECT_TRUE(ParameterId::parse_indexed("partial_ratio_09").has_value());
    EXPECT_EQ(ParameterId(ParameterCode::PartialRatio, 8).text().view(), "partial_ratio_09");
}

TEST(ParameterId, TextIgnoresTheBoundButBoundedWritersCanAsk) {
    const ParameterId past(ParameterCode::PartialRatio, 99);
    // Texts past the bound grow to three digits and do not parse again. Index 255 gives 256, so
    // the number must be computed wider than a byte or it would wrap to 0.
    EXPECT_EQ(past.text().view(), "partial_ratio_100");
    EXPECT_FALSE(past.within_bound());
    EXPECT_EQ(ParameterId(ParameterCode::PartialRatio, 255).text().view(), "partial_ratio_256");
    EXPECT_FALSE(ParameterId(ParameterCode::PartialRatio, 64).within_bound());
    EXPECT_TRUE(ParameterId(ParameterCode::PartialRatio, 63).within_bound());
    EXPECT_TRUE(ParameterId(ParameterCode::Cutoff).within_bound());
    EXPECT_EQ(ParameterId(ParameterCode::UnisonPan).family_bound(), 16);
    EXPECT_EQ(ParameterId(ParameterCode::StageMode).family_bound(), 32);
}

// Diagnostic texts show the index as stored, from 0, while the parameter text counts from 1: index
// 2 is TriggerDelayMs(2) in one and trigger_width_03 in the other. The enumerator's Ms is absent
// from the text, so neither form can be derived from the other.
TEST(ParameterId, DiagnosticTextUsesEnumeratorNames) {
    EXPECT_EQ(ParameterId(ParameterCode::PhaseModDepth).debug_text(), "PhaseModDepth");
    EXPECT_EQ(ParameterId(ParameterCode::Band01).debug_text(), "Band01");
    EXPECT_EQ(ParameterId(ParameterCode::Gain1).debug_text(), "Gain1");
    EXPECT_EQ(ParameterId(ParameterCode::PartialRatio, 3).debug_text(), "PartialRatio(3)");
    EXPECT_EQ(ParameterId(ParameterCode::StageValue1, 0).debug_text(), "StageValue1(0)");
    EXPECT_EQ(ParameterId(ParameterCode::TriggerDelayMs, 2).debug_text(), "TriggerDelayMs(2)");
    EXPECT_EQ(ParameterId(ParameterCode::TriggerWidthMs, 2).text().view(), "trigger_width_03");
}

TEST(ParameterId, ByteFormMatchesTheDocumentedLayout) {
    EXPECT_EQ(byte_form(ParameterId(ParameterCode::Fine)), (Bytes{0x04, 'f', 'i', 'n', 'e', 0x00}));
    // 0x0E is 14, the length of "partial_ratio_". The two bytes pushed after the name are the
    // member flag 1 and the index 2, counted from 0, which is the third ratio.
    Bytes third_ratio{0x0E};
    for (char c : std::string_view("partial_ratio_")) {
        third_ratio.push_back(static_cast<std::uint8_t>(c));
    }
    third_ratio.push_back(0x01);
    third_ratio.push_back(0x02);
    EXPECT_EQ(byte_form(ParameterId(ParameterCode::PartialRatio, 2)), third_ratio);

    std::size_t left = 0;
    // The 0x99 after the identifier must stay unread, so that whatever follows in a document is
    // still there for the next reader.
    const auto fine = read_all({0x04, 'f', 'i', 'n', 'e', 0x00, 0x99}, &left);
    ASSERT_TRUE(fine.has_value());
    EXPECT_EQ(*fine, ParameterId(ParameterCode::Fine));
    EXPECT_EQ(left, 1u);

    // The byte reader does not apply the family bound: index 200 comes back although the family
    // has 64 members. Code that needs a valid member has to ask within_bound().
    Bytes prefix_high = third_ratio;
    prefix_high.back() = 200;
    const auto high = read_all(prefix_high);
    ASSERT_TRUE(high.has_value());
    EXPECT_EQ(high->code(), ParameterCode::PartialRatio);
    EXPECT_EQ(high->index(), 200);
}

TEST(ParameterId, MalformedByteFormsAreRefused) {
    // Builds a byte form with a correct length byte, so that a case fails for the reason in its
    // label and not for a wrong length. The length is cast to one byte, so names must stay below
    // 256 bytes.
    auto named = [](std::string_view name, std::initializer_list<std::uint8_t> tail) {
        Bytes out{static_cast<std::uint8_t>(name.size())};
        for (const char c : name) {
            out.push_back(static_cast<std::uint8_t>(c));
        }
        for (const std::uint8_t b : tail) {
            out.push_back(b);
        }
        return out;
    };
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"name shorter than its length", {0x05, 'f', 'i', 'n', 'e'}},
        {"no flag", named("fine", {})},
        {"scalar with member flag", named("fine", {0x01, 0x07})},
        {"flag 2", named("fine", {0x02})},
        {"prefix without member flag", named("partial_ratio_", {0x00})},
        {"member flag without index", named("partial_ratio_", {0x01})},
        {"numbered text", named("partial_ratio_01", {0x00})},
        {"upper case", named("MIX", {0x00})},
        {"invalid UTF-8", named("mi\xC3", {0x00})},
        {"length 0", {0x00, 0x00}},
        {"length 1", named("m", {0x00})},
        {"length 2", named("mi", {0x00})},
        {"length 28", named("partial_envelope_retrigger_x", {0x01, 0x00})},
    };
    // A scalar must carry flag 0 and a prefix flag 1; the opposite flag is refused on both sides.
    // The numbered text partial_ratio_01 is refused too, because the byte form stores the prefix
    // and the index apart.
    for (const auto& [what, bytes] : cases) {
        EXPECT_FALSE(read_all(bytes).has_value()) << what;
    }
}

// Two scalars with the same code are the same parameter whatever index byte they were read with;
// otherwise a store could hold cutoff twice. The order goes by code first and by index second, so
// the last partial ratio still sorts before the first partial level.
TEST(ParameterId, ScalarIndexBytesTakeNoPartInEqualityOrOrder) {
    const ParameterId plain = *ParameterId::from_bytes(15, 0);
    const ParameterId noisy = *ParameterId::from_bytes(15, 7);
    EXPECT_EQ(plain, noisy);
    EXPECT_EQ(plain <=> noisy, std::weak_ordering::equivalent);
    EXPECT_NE(ParameterId(ParameterCode::PartialLevel, 1), ParameterId(ParameterCode::PartialLevel, 2));
    EXPECT_LT(ParameterId(ParameterCode::PartialLevel, 1), ParameterId(ParameterCode::PartialLevel, 2));
    EXPECT_LT(ParameterId(ParameterCode::SyncStrength), ParameterId(ParameterCode::PartialRatio, 0));
    EXPECT_LT(ParameterId(ParameterCode::PartialRatio, 63), ParameterId(ParameterCode::PartialLevel, 0));
    // Valid codes run from 0 to 212, so 213 is the first one refused.
    EXPECT_FALSE(ParameterId::from_bytes(213, 0).has_value());
    EXPECT_EQ(ParameterId(ParameterCode::Cutoff, 9).index(), 0);  // a made scalar has index 0
}

MappingValue b32(float v) { return MappingValue::binary32(v); }
MappingValue b64(double v) { return MappingValue::binary64(v); }
ParameterId id(ParameterCode code, std::uint8_t index = 0) { return ParameterId(code, index); }

// Lists the identifiers in stored order, which lets one comparison check both the content and the
// order.
std::vector<std::string> texts_of(const ParameterValues& values) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        out.emplace_back(values.id_at(i).text().view());
    }
    return out;
}

// The entries go in out of order on purpose: codes 171, 15, 171 and 0 must end up as 0, 15, 171
// with index 1, then 171 with index 3. set() and remove() return the value that was there before,
// or nothing, so the return values show whether an entry was added, replaced or missing.
TEST(ParameterValues, KeepsEntriesInIdentifierOrder) {
    ParameterValues values;
    EXPECT_EQ(values.set(id(ParameterCode::PartialRatio, 3), b32(4.0f)), std::nullopt);
    EXPECT_EQ(values.set(id(ParameterCode::Cutoff), b32(800.0f)), std::nullopt);
    EXPECT_EQ(values.set(id(ParameterCode::PartialRatio, 1), b32(2.0f)), std::nullopt);
    EXPECT_EQ(values.set(id(ParameterCode::Ratio), b32(1.5f)), std::nullopt);
    EXPECT_EQ(texts_of(values), (std::vector<std::string>{"ratio", "cutoff", "partial_ratio_02", "partial_ratio_04"}));

    EXPECT_EQ(values.set(id(ParameterCode::Cutoff), b32(900.0f)), b32(800.0f));
    EXPECT_EQ(values.get(*ParameterId::from_bytes(15, 5)), b32(900.0f));  // scalar index byte ignored
    EXPECT_EQ(values.get(id(ParameterCode::PartialRatio, 2)), std::nullopt);
    EXPECT_EQ(values.remove(id(ParameterCode::PartialRatio, 1)), b32(2.0f));
    EXPECT_EQ(values.remove(id(ParameterCode::PartialRatio, 1)), std::nullopt);
    EXPECT_EQ(texts_of(values), (std::vector<std::string>{"ratio", "cutoff", "partial_ratio_04"}));
    EXPECT_EQ(values.precision(), MapPrecision::Binary32);
}

// One binary64 value converts the entries already stored, and a store has a single precision
// throughout. The old values are widened from their floats, so ratio becomes the double equal to
// 0.1f, about 0.10000000149, and not 0.1.
TEST(ParameterValues, Binary64ValueSwitchesTheWholeStoreForGood) {
    ParameterValues values;
    values.set(id(ParameterCode::Ratio), b32(0.1f));
    values.set(id(ParameterCode::Level), b32(1.0f / 3.0f));
    values.set(id(ParameterCode::Cutoff), b32(1234.5f));
    EXPECT_EQ(values.set(id(ParameterCode::Fine), b64(0.1)), std::nullopt);
    EXPECT_EQ(values.precision(), MapPrecision::Binary64);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values.get(id(ParameterCode::Ratio)), b64(static_cast<double>(0.1f)));
    EXPECT_EQ(values.get(id(ParameterCode::Level)), b64(static_cast<double>(1.0f / 3.0f)));
    EXPECT_EQ(values.get(id(ParameterCode::Fine)), b64(0.1));

    // Binary32 values are widened exactly from now on; replacing returns binary64.
    EXPECT_EQ(values.set(id(ParameterCode::Cutoff), b32(0.2f)), b64(1234.5));
    EXPECT_EQ(values.get(id(ParameterCode::Cutoff)), b64(static_cast<double>(0.2f)));
    // Removing the value that caused the switch does not undo it, so the precision of a store can
    // depend on its history and not just on its present entries.
    values.remove(id(ParameterCode::Fine));
    EXPECT_EQ(values.precision(), MapPrecision::Binary64);
}

TEST(ParameterValuesDeathTest, ValueAsF64WidensExactlyAndChecksThePosition) {
    ParameterValues narrow;
    narrow.set(id(ParameterCode::Ratio), b32(0.1f));
    // This value is below the smallest normal float, about 1.18e-38. As a double it is a normal
    // number, so widening must keep it exactly and not flush it to zero.
    narrow.set(id(ParameterCode::Cutoff), b32(-1.0e-40f));  // subnormal
    EXPECT_EQ(narrow.value_as_f64(0), static_cast<double>(0.1f));
    EXPECT_EQ(narrow.value_as_f64(1), static_cast<double>(-1.0e-40f));

    ParameterValues wide(MapPrecision::Binary64);
    wide.set(id(ParameterCode::Ratio), b64(0.1));
    wide.set(id(ParameterCode::Cutoff), b32(0.2f));
    EXPECT_EQ(wide.value_as_f64(0), 0.1);  // not rounded through binary32
    EXPECT_EQ(wide.value_as_f64(1), static_cast<double>(0.2f));

    // Two entries have positions 0 and 1, so 2 is the first one outside. An empty store has no
    // valid position, not even 0.
    EXPECT_DEATH((void)narrow.value_as_f64(2), "parameter entry index out of range");
    EXPECT_DEATH((void)ParameterValues().value_as_f64(0), "parameter entry index out of range");
}

TEST(ParameterValuesDeathTest, PlannedViewChecksTheLayout) {
    ParameterValues values;
    values.set(id(ParameterCode::Ratio), b32(2.0f));
    EXPECT_EQ(values.planned_view({MapPrecision::Binary32, 1}), values);
    // One respect is wrong in each call: first the precision, then the entry count. The distinct
    // messages show which of the two checks stopped the program.
    EXPECT_DEATH((void)values.planned_view({MapPrecision::Binary64, 1}),
                 "authored parameter domain must match planned layout");
    EXPECT_DEATH((void)values.planned_view({MapPrecision::Binary32, 2}),
                 "authored parameter layout must match its source");
}

const parameter_catalog::NodeKindKey kFilter{parameter_catalog::KindCode::Filter};

// A table has one value for each catalog row, in row order. A stored value wins over the row's
// default, and either is converted to the table's precision: the stored double 0.1 is rounded to
// 0.1f, and the default 0.2 is widened from its float.
TEST(ParameterValueTable, FillsCatalogOrderWithStoredValuesOrDefaults) {
    const auto rows = parameter_catalog::descriptors(kFilter);  // cutoff 1200, resonance 0.2, key tracking 0
    ParameterValues wide(MapPrecision::Binary64);
    wide.set(id(ParameterCode::Resonance), b64(0.1));

    const auto narrow = ParameterValueTable::from_catalog(MapPrecision::Binary32, rows, wide);
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_EQ(narrow.value_at(0), b32(1200.0f));
    EXPECT_EQ(narrow.value_at(1), b32(0.1f));  // rounded to nearest

    const auto full = ParameterValueTable::from_catalog(MapPrecision::Binary64, rows, ParameterValues());
    EXPECT_EQ(full.value_at(1), b64(static_cast<double>(0.2f)));  // widened default

    // Widening cannot bring back lost digits: the table was filled with 0.1f, so it holds the
    // double equal to 0.1f and not 0.1.
    auto widened = ParameterValueTable::relayout(narrow, {MapPrecision::Binary64, 3});
    EXPECT_EQ(widened.value_at(1), b64(static_cast<double>(0.1f)));
    // A binary64 table takes a binary32 value and widens it, while the reverse aborts, as the next
    // test shows.
    widened.set_at(2, b32(0.5f));
    EXPECT_EQ(widened.value_at(2), b64(0.5));
    widened.copy_from(full);
    EXPECT_EQ(widened, full);
}

// Conversions that could lose digits stop the program: a double put into a binary32 table, or a
// binary64 table relaid as binary32. copy_from() is stricter and wants equal precision even where
// widening would be exact. The filter has three rows, so position 3 and a length of 2 are both
// wrong.
TEST(ParameterValueTableDeathTest, MismatchedTablesStop) {
    const auto rows = parameter_catalog::descriptors(kFilter);
    auto narrow = ParameterValueTable::from_catalog(MapPrecision::Binary32, rows, ParameterValues());
    const auto wide = ParameterValueTable::from_catalog(MapPrecision::Binary64, rows, ParameterValues());
    EXPECT_DEATH(narrow.copy_from(wide), "internal error: entered unreachable code: admitted parameter domain");
    EXPECT_DEATH(narrow.set_at(0, b64(1.0)), "precision mismatch");
    EXPECT_DEATH((void)narrow.value_at(3), "out of range");
    EXPECT_DEATH((void)ParameterValueTable::relayout(wide, {MapPrecision::Binary32, 3}), "precision mismatch");
    EXPECT_DEATH((void)ParameterValueTable::relayout(narrow, {MapPrecision::Binary64, 2}), "length mismatch");
}

TEST(ParameterValueText, ParsesDecimalNumbersAndTheNonFiniteWords) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        bool binary64;
        double expected;
    };
    // clang-format off
    const Case accepted[] = {
        {"1e3", true, 1000.0},      {"1e3", false, 1000.0},     {"-inf", true, -inf},
        {"+Infinity", false, inf},  {"INF", true, inf},         {".5", true, 0.5},
        {"5.", false, 5.0},         {"-0.25E+2", true, -25.0},  {"0.1", true, 0.1},
        {"0.1", false, static_cast<double>(0.1f)},              {"1e400", true, inf},
        {"-1e39", false, -inf},     {"1e-400", true, 0.0},      {"3.4028235e38", false, 3.4028234663852886e38},
        {"4.9406564584124654e-324", true, 4.9406564584124654e-324},
    };
    // clang-format on
    for (const Case& c : accepted) {
        const auto value = parse_parameter_value(c.text, c.binary64);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(value->is_binary64(), c.binary64) << c.text;
        EXPECT_EQ(value->widened(), c.expected) << c.text;
    }
    // NaN differs from itself, so it cannot go through the equality check of the table above.
    EXPECT_TRUE(std::isnan(parse_parameter_value("NaN", true)->widened()));
    EXPECT_TRUE(std::isnan(parse_parameter_value("-nan", false)->widened()));

    EXPECT_EQ(parse_parameter_value("", true).error(), ValueParseError::Empty);
    const char* invalid[] = {" 1", "1 ", "1,5", "1e", "e5", ".", "+", "--1", "0x10", "nan(1)", "infin", "1.2.3", "1e+"};
    // The whole text has to be one number: spaces, a decimal comma, hexadecimal digits, an
    // unfinished exponent or a partial word make it invalid. Empty text has its own error and is
    // tested apart.
    for (const char* text : invalid) {
        EXPECT_EQ(parse_parameter_value(text, true).error(), ValueParseError::Invalid) << text;
    }
}

TEST(MappingValueLayout, PlansRegionsAndTheirUsage) {
    // There are two levels of result. Planning succeeds with no layout when there are no values,
    // even though a tail of 4 was asked for; it fails only when the sizes cannot be represented.
    EXPECT_EQ(MappingValueLayout::plan(0, {}, 4, false, MapPrecision::Binary32).value(), std::nullopt);

    const std::uint64_t parts[] = {2, 3};
    const auto narrow = MappingValueLayout::plan(5, parts, 4, false, MapPrecision::Binary32).value();
    ASSERT_TRUE(narrow.has_value());
    // The count is 5 + 2 + 3 = 10. The values take 10 * 4 = 40 bytes, their wide copies 10 * 8 =
    // 80, and the tail 4 * 8 = 32.
    EXPECT_EQ(narrow->count, 10u);
    EXPECT_EQ(narrow->value_bytes, 40u);
    EXPECT_EQ(narrow->wide_value_bytes, 80u);
    EXPECT_EQ(narrow->tail_bytes, 32u);
    EXPECT_EQ(narrow->resource_usage(), (dsp::StorageSize{80 + 40 + 80 + 32, 4}));

    const auto wide = MappingValueLayout::plan(0, parts, 5, true, MapPrecision::Binary64).value();
    EXPECT_EQ(wide->value_bytes, 40u);
    EXPECT_EQ(wide->tail_entries, 0u);  // a tail as long as the values holds nothing
    // With the tail empty the second number falls from 4 to 3. The leading 80 is the same for 10
    // values as for 5, so it does not grow with the count.
    EXPECT_EQ(wide->resource_usage(), (dsp::StorageSize{80 + 40 + 40, 3}));

    // At 8 bytes each, 2^61 wide values need 2^64 bytes, one more than a 64-bit number can hold.
    // The multiplication must be checked, or it would wrap to 0 and plan a tiny block.
    const std::uint64_t huge[] = {std::uint64_t{1} << 61};
    EXPECT_FALSE(MappingValueLayout::plan(0, huge, 0, false, MapPrecision::Binary32).has_value());
}

TEST(ParameterValues, PrecisionConversionKeepsIdentifiersAndOrder) {
    ParameterValues values;
    values.set(ParameterId(ParameterCode::Level), MappingValue::binary32(0.1f));
    values.set(ParameterId(ParameterCode::PartialLevel, 3), MappingValue::binary32(0.25f));
    values.convert_precision(true);
    ASSERT_EQ(values.precision(), MapPrecision::Binary64);
    EXPECT_EQ(values.value_at(0), MappingValue::binary64(double(0.1f)));  // widened exactly
    // Replaces the widened float with a true double 0.1. Without this step the way back would be
    // exact and the rounding below would not be tested.
    values.set(ParameterId(ParameterCode::Level), MappingValue::binary64(0.1));
    values.convert_precision(false);
    ASSERT_EQ(values.precision(), MapPrecision::Binary32);
    EXPECT_EQ(values.id_at(0), ParameterId(ParameterCode::Level));
    EXPECT_EQ(values.id_at(1), ParameterId(ParameterCode::PartialLevel, 3));
    EXPECT_EQ(values.value_at(0), MappingValue::binary32(0.1f));  // rounded to nearest
    values.convert_precision(false);                              // already binary32: unchanged
    EXPECT_EQ(values.size(), 2u);
}

// Runs in both precisions. Level and Rate are dropped although they are scalars like Retrigger,
// and PartialPhase has the same index 1 as the retained amount, so the choice must rest on the
// code and not on the index or the kind of identifier.
TEST(ParameterValues, RetainingEnvelopeControlsDropsEverythingElse) {
    for (const bool wide : {false, true}) {
        ParameterValues values(wide ? MapPrecision::Binary64 : MapPrecision::Binary32);
        // This array must stay in identifier order, because the final loop compares it with the
        // store position by position.
        const ParameterId kept[] = {ParameterId(ParameterCode::Retrigger),
                                    ParameterId(ParameterCode::PartialEnvelopeAmount, 1),
                                    ParameterId(ParameterCode::PartialEnvelopeRetrigger, 2)};
        const ParameterId dropped[] = {ParameterId(ParameterCode::Level), ParameterId(ParameterCode::Rate),
                                       ParameterId(ParameterCode::PartialPhase, 1),
                                       ParameterId(ParameterCode::UnisonRatio, 1)};
        float v = 1.0f;
        // The retained entries get 2, 3 and 4 and the others -1, so position i must hold 2 + i.
        // These small whole numbers are exact in both precisions. The loop variable hides the
        // helper function id().
        for (const ParameterId id : kept) values.set(id, MappingValue::binary32(v += 1.0f));
        for (const ParameterId id : dropped) values.set(id, MappingValue::binary32(-1.0f));
        values.retain_envelope_controls();
        ASSERT_EQ(values.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(values.id_at(i), kept[i]);
            EXPECT_EQ(values.value_at(i).widened(), 2.0 + double(i));
        }
    }
}

}  // namespace
}  // namespace orrin::synth
