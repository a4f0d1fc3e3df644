/*
 * Covers the JSON form of a VariationRequest in both directions. A request is read from object or
 * array text, and serialize() must give back the exact compact text. Malformed text is refused on
 * reading, while a parameter index out of range is refused on writing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "orrin/sound_design/variation/request/request.hpp"

namespace orrin::sound_design {
namespace {

// The seed is the largest 64-bit value, which a reader going through double could not hold
// exactly.
constexpr std::string_view kRequest =
    R"({"version":1,"seed":18446744073709551615,"amount":0.25,"candidates":8,"sample_rate":48000,)"
    R"("targets":[{"key":{"node":4,"parameter":"cutoff"},"minimum":20.0,"maximum":3600.0},)"
    R"({"key":{"node":2,"parameter":"partial_level_03"},"minimum":0.0,"maximum":1.0}]})";

TEST(VariationRequestJson, ReadsAndWritesTheSameText) {
    const VariationRequest request = read_variation_request(kRequest).value();
    EXPECT_EQ(request.seed, ~std::uint64_t{0});
    ASSERT_EQ(request.targets.size(), 2u);
    // Names count from 01 and indexes from 0, so partial_level_03 is index 2.
    EXPECT_EQ(request.targets[1].key.parameter, synth::ParameterId(synth::ParameterCode::PartialLevel, 2));
    EXPECT_EQ(request.serialize(json::Layout::Compact).value(), kRequest);
    // The array form reads the same record.
    const auto from_array = read_variation_request(
        R"([1,18446744073709551615,0.25,8,48000,[[[4,"cutoff"],20.0,3600.0],[[2,"partial_level_03"],0.0,1.0]]])");
    EXPECT_TRUE(same_request(from_array.value(), request));
}

TEST(VariationRequestJson, RefusesMalformedRecords) {
    // In order: an unknown key, a missing targets list, 300 candidates, a repeated key and an
    // unknown parameter name.
    for (const std::string_view text : {
             R"({"version":1,"seed":1,"amount":0.5,"candidates":1,"sample_rate":48000,"targets":[],"extra":1})",
             R"({"version":1,"seed":1,"amount":0.5,"candidates":1,"sample_rate":48000})",
             R"({"version":1,"seed":1,"amount":0.5,"candidates":300,"sample_rate":48000,"targets":[]})",
             R"({"version":1,"version":1,"seed":1,"amount":0.5,"candidates":1,"sample_rate":48000,"targets":[]})",
             R"({"version":1,"seed":1,"amount":0.5,"candidates":1,"sample_rate":48000,"targets":[)"
             R"({"key":{"node":1,"parameter":"no_such"},"minimum":0.0,"maximum":1.0}]})",
         }) {
        EXPECT_FALSE(read_variation_request(text)) << text;
    }
}

TEST(VariationRequestJson, WritingRefusesKeysPastTheirFamilyAndNullsNonFinite) {
    VariationRequest request;
    // JSON has no NaN, so the amount is written as null. Writing succeeds, but the result no
    // longer reads as a number.
    request.amount = NAN;
    request.targets.push_back(Target{{synth::NodeId{1}, synth::ParameterId(synth::ParameterCode::Fine)}, 0.0f, 1.0f});
    const std::string text = request.serialize(json::Layout::Compact).value();
    EXPECT_NE(text.find(R"("amount":null)"), std::string::npos);
    EXPECT_FALSE(read_variation_request(text));  // cannot be read back

    // Index 64 would be the 65th partial level, past the end of the family. Unlike the NaN, this
    // makes the whole write fail.
    request.targets.push_back(
        Target{{synth::NodeId{1}, synth::ParameterId(synth::ParameterCode::PartialLevel, 64)}, 0.0f, 1.0f});
    const auto refused = request.serialize(json::Layout::Pretty);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("indexed parameter exceeds its bound"), std::string::npos);
}

}  // namespace
}  // namespace orrin::sound_design
