/*
 * Checks the JSON form of parameter stores and of single parameter identifiers. A store is read
 * from text, written back compactly and read again, so the tables fix the accepted spelling, the
 * written order and the precision. Refusals are compared by their text and must carry a position.
 * The last test starts from identifiers built in code, because text cannot produce one past its
 * family bound.
 */
#include <gtest/gtest.h>

#include <string>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/parameters_json.hpp"

namespace orrin::synth {
namespace {

// The document is moved out to the caller, who must keep it in a named variable while using its
// root. A parse failure is recorded with the offending text.
json::Document parse(std::string_view text) {
    auto document = json::Document::parse(text);
    EXPECT_TRUE(document.has_value()) << text;
    return std::move(*document);
}

Result<ParameterValues, json::Error> read_values(std::string_view text) {
    const json::Document document = parse(text);
    return read_parameter_values(document.root());
}

std::string write_values(const ParameterValues& values) {
    json::Writer writer(json::Layout::Compact);
    EXPECT_TRUE(write_parameter_values(writer, values).has_value());
    return std::move(writer).finish().value();
}

TEST(ParametersJson, StoresReadAndWriteInIdentifierOrder) {
    struct Case {
        const char* input;
        const char* written;
        MapPrecision precision;
    };
    const Case cases[] = {
        {R"({})", R"({})", MapPrecision::Binary32},
        {R"({"binary64": {}})", R"({"binary64":{}})", MapPrecision::Binary64},
        {R"({"partial_ratio_04": 4, "cutoff": 800.5, "partial_ratio_02": 2, "ratio": 0.1})",
         R"({"ratio":0.1,"cutoff":800.5,"partial_ratio_02":2.0,"partial_ratio_04":4.0})", MapPrecision::Binary32},
        {R"({"binary64": {"band01": 2, "fine": 0.1, "unison_pan_16": -1e-7}})",
         R"({"binary64":{"fine":0.1,"band01":2.0,"unison_pan_16":-1e-7}})", MapPrecision::Binary64},
        {R"({"\u0066ine": 0.33333334})", R"({"fine":0.33333334})", MapPrecision::Binary32},
    };
    for (const Case& c : cases) {
        const auto values = read_values(c.input);
        ASSERT_TRUE(values.has_value()) << c.input << ": " << values.error().message();
        EXPECT_EQ(values->precision(), c.precision) << c.input;
        EXPECT_EQ(write_values(*values), c.written) << c.input;
        // Reading the written text again must give an equal store, which shows that the shortened
        // numbers lose nothing.
        EXPECT_EQ(read_values(write_values(*values)).value(), *values) << c.input;
    }
    // The same digits give different values in the two forms: 0.1 is rounded to the nearest float
    // in the plain map and to the nearest double in the wrapped one.
    EXPECT_EQ(read_values(R"({"fine": 0.1})")->get(ParameterId(ParameterCode::Fine)), MappingValue::binary32(0.1f));
    EXPECT_EQ(read_values(R"({"binary64": {"fine": 0.1}})")->get(ParameterId(ParameterCode::Fine)),
              MappingValue::binary64(0.1));
}

// The position of "binary64" decides the message: after a plain parameter it is a mix of maps,
// while anything following it is "mixed or duplicate".
TEST(ParametersJson, RefusalsCarryTheReadersTextAndPosition) {
    struct Case {
        const char* input;
        const char* text;
    };
    const Case cases[] = {
        {R"([])", "invalid type: sequence, expected legacy physical map or one binary64 map"},
        {R"({"binary64": 3})", "invalid type: integer `3`, expected unique binary64 physical parameters"},
        {R"({"fine": 1, "binary64": {}})", "mixed physical precision maps"},
        {R"({"binary64": {}, "fine": 1})", "mixed or duplicate binary64 map"},
        {R"({"binary64": {}, "binary64": {}})", "mixed or duplicate binary64 map"},
        {R"({"fine": 1, "fine": 2})", "duplicate parameter"},
        {R"({"binary64": {"fine": 1, "fine": 2}})", "duplicate parameter"},
        {R"({"Fine": 1})", "unknown parameter identity Fine"},
        {R"({"binary64": {"partial_ratio_65": 1}})", "unknown parameter identity partial_ratio_65"},
        {R"({"fine": null})", "invalid type: unit value, expected f32"},
        {R"({"fine": "1"})", "invalid type: string \"1\", expected f32"},
    };
    for (const Case& c : cases) {
        const auto values = read_values(c.input);
        ASSERT_FALSE(values.has_value()) << c.input;
        EXPECT_EQ(values.error().text(), c.text) << c.input;
        EXPECT_TRUE(values.error().position().has_value()) << c.input;
    }
}

TEST(ParametersJson, IdentifierValuesMustBeKnownStrings) {
    const json::Document good = parse(R"("stage_value1_05")");
    EXPECT_EQ(read_parameter_id(good.root()).value(), ParameterId(ParameterCode::StageValue1, 4));

    // Just the ending is compared, because the start of the message names the JSON type found and
    // differs from input to input.
    for (const char* input : {"3", "[]", "{}", "true", "null"}) {
        const json::Document document = parse(input);
        const auto id = read_parameter_id(document.root());
        ASSERT_FALSE(id.has_value()) << input;
        EXPECT_TRUE(id.error().text().ends_with(", expected a known scalar or bounded indexed parameter")) << input;
    }
    const json::Document unknown = parse(R"("cutoff ")");
    EXPECT_EQ(read_parameter_id(unknown.root()).error().text(), "unknown parameter identity cutoff ");
}

TEST(ParametersJson, MembersPastTheirFamilyBoundAreNotWritten) {
    // Indexes count from 0 and texts from 1, so index 64 reads as partial_ratio_65, one past the
    // 64 members of the family.
    const ParameterId past(ParameterCode::PartialRatio, 64);
    EXPECT_EQ(past.text().view(), "partial_ratio_65");

    json::Writer writer(json::Layout::Compact);
    writer.begin_array();
    EXPECT_EQ(write_parameter_id(writer, past).error().text(), "indexed parameter exceeds its bound");
    // The refused identifier left nothing in the array: the next write succeeds and stands there
    // alone, without a stray comma.
    EXPECT_TRUE(write_parameter_id(writer, ParameterId(ParameterCode::PartialRatio, 63)).has_value());
    writer.end_array();
    EXPECT_EQ(std::move(writer).finish().value(), R"(["partial_ratio_64"])");

    ParameterValues values;
    values.set(ParameterId(ParameterCode::Cutoff), MappingValue::binary32(1.0f));
    // set() accepts the identifier past its bound, so the writer has to catch it. The valid cutoff
    // sorts before it, yet the output stays at 0 bytes, so a refused store leaves no half-written
    // object behind.
    values.set(past, MappingValue::binary32(1.0f));
    json::Writer refused(json::Layout::Compact);
    EXPECT_EQ(write_parameter_values(refused, values).error().text(), "indexed parameter exceeds its bound");
    EXPECT_EQ(refused.size(), 0u);
}

}  // namespace
}  // namespace orrin::synth
