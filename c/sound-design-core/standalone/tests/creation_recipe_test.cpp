/*
 * Sends creation recipes through their JSON text and pins both the accepted result and the wording
 * of each refusal. recipe_text writes a record, and outcome validates text and reduces the result
 * to one string, so most cases are a single comparison. Where a test needs the parsed request or
 * the error kind, it calls the validator or reader itself.
 */
#include <string>

#include <gtest/gtest.h>

#include "creation_fixtures.hpp"
#include "orrin/sound_design/preset/recipe/creation.hpp"

namespace orrin::sound_design {
namespace {

using testing::created_brief;
using testing::creation_request;

// Writing succeeds even for a record that validation refuses, such as candidate 4 of 4, which is
// how the refusal tests get their input.
std::string recipe_text(const CreationRequest& request, std::uint8_t candidate) {
    json::Writer w(json::Layout::Pretty);
    EXPECT_TRUE(write_creation_recipe(w, CreationRecipe{request, candidate}));
    return *std::move(w).finish();
}

// Yields a fixed marker on success, so an unexpected pass shows up as a readable mismatch instead
// of an access to a missing error.
std::string outcome(const std::string& text) {
    const auto validated = validate_creation_recipe(StoredCreationRecipe::text(text), std::nullopt);
    return validated ? std::string("<valid>") : validated.error().message();
}

TEST(CreationRecipe, ValidatesByGeneratingTheWholeBatch) {
    const CreationRequest four =
        creation_request(created_brief(SynthesisFamily::Spectral, Role::Pad), 14, synth::RenderQuality::X1, 4);
    // Index 3 is the last valid one in a batch of four.
    const std::string text = recipe_text(four, 3);
    const auto first = validate_creation_recipe(StoredCreationRecipe::text(text), std::nullopt);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->request, four);
    EXPECT_EQ(first->candidate, 3);
    // Validating the same text again must give an equal result, so generation may depend on
    // nothing but the record.
    const auto second = validate_creation_recipe(StoredCreationRecipe::text(text), std::nullopt);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);

    // The record reads back from its text, in the array form too.
    const auto read = read_creation_recipe(text);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->request, four);
    // The array form is positional: the request comes first and the candidate second. The request
    // asks for 2 candidates, so index 1 is in range.
    const auto array = read_creation_recipe(R"([[1,"warm pad",5,2,48000,"x1"],1])");
    ASSERT_TRUE(array) << array.error().message();
    EXPECT_EQ(outcome(R"([[1,"warm pad",5,2,48000,"x1"],1])"), "<valid>");
}

TEST(CreationRecipe, RefusalsInOrder) {
    const Brief pluck = created_brief(SynthesisFamily::Resonant, Role::Pluck);
    // Each request departs from the valid fixture in one field, so a refusal can be traced to that
    // field.
    CreationRequest zero = creation_request(pluck);
    zero.candidates = 0;
    CreationRequest future = creation_request(pluck);
    future.version = 15;
    CreationRequest old_contract = creation_request(pluck);
    old_contract.interpretation->version = 3;
    const std::string restore = "Creation recipe cannot be restored by this version: ";
    // Four candidates have indices 0 to 3, so 4 is the first one refused.
    EXPECT_EQ(outcome(recipe_text(creation_request(pluck, 14, synth::RenderQuality::X1, 4), 4)),
              "preset: invalid creation candidate index");
    // 0 is not below 0: the index is refused before the request is looked at.
    EXPECT_EQ(outcome(recipe_text(zero, 0)), "preset: invalid creation candidate index");
    // Validated directly because outcome drops the error kind. A creation error also keeps its own
    // message, without the "preset: " prefix.
    const auto newer = validate_creation_recipe(StoredCreationRecipe::text(recipe_text(future, 0)), std::nullopt);
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().kind(), PresetError::Kind::Creation);
    EXPECT_EQ(newer.error().message(), "Unsupported creation version");
    EXPECT_EQ(outcome(recipe_text(old_contract, 0)), "Saved interpretation version or description differs");

    // Text that cannot be read as a recipe gets the restore wording around the parser's message,
    // so these cases search for fragments.
    const std::string extra = outcome(R"({"request":[1,"pad",5,2,48000,"x1"],"candidate":0,"origin":1})");
    EXPECT_TRUE(extra.starts_with("preset: " + restore)) << extra;
    EXPECT_TRUE(extra.ends_with("; the saved sound can still be applied")) << extra;
    EXPECT_NE(extra.find("unknown field `origin`"), std::string::npos) << extra;
    EXPECT_NE(outcome(R"({"candidate":0})").find("missing field `request`"), std::string::npos);
    // 256 does not fit an 8-bit candidate, so it fails while being read and does not reach the
    // index check.
    EXPECT_NE(outcome(R"({"request":[1,"pad",5,2,48000,"x1"],"candidate":256})").find(restore), std::string::npos);
    EXPECT_NE(outcome("3").find("struct Wire"), std::string::npos);
    // The outer array holds only the request; without the candidate it is one element short.
    EXPECT_NE(outcome(R"([[1,"pad",5,2,48000,"x1"]])").find("invalid length"), std::string::npos);
}

}  // namespace
}  // namespace orrin::sound_design
