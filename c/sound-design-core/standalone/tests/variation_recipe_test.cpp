/*
 * Follows a kept variation candidate through saving: it is put in a preset with its recipe,
 * encoded, decoded, validated and retargeted. A recipe has two forms, a record when just built and
 * a text when read back, and the tests check which form each step returns. Validation regains the
 * baseline sound, the request and the candidate index from either form. The refusal cases separate
 * a damaged recipe from a request that its baseline does not accept.
 */
#include <gtest/gtest.h>

#include <string>

#include "orrin/fx/graph/document_json.hpp"
#include "orrin/sound_design/preset/recipe/saved_variation.hpp"
#include "variation_fixtures.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;

Metadata kept() { return Metadata{"Kept variation", "", {}, false}; }

// Generates the whole batch again on each call. Equal requests on equal sounds give equal
// candidates, so callers need not share a batch.
AppliedCandidate keep(const EditSession& session, std::uint8_t index, const VariationRequest& request) {
    const VariationBatch batch = generate_variation_batch(session.begin("Vary"), request).value();
    return apply_variation_candidate(batch, index).value();
}

// Takes any result type that converts to bool and has an error with a message, which lets one
// helper serve the different calls below.
std::string refusal(const auto& result) { return result ? std::string("accepted") : result.error().message(); }

TEST(VariationRecipe, AKeptCandidateSavesAndValidates) {
    const EditSession plain = variation_session();
    // This session has output effects besides the patch, which changes the preset version and what
    // the recipe must store.
    const EditSession custom = EditSession::from_document(sound(variation_patch(), echo_effects()), 64, 1 << 20);
    for (const EditSession* session : {&plain, &custom}) {
        const AppliedCandidate applied = keep(*session, 5, variation_request());
        const PresetDocument preset = preset_with_recipe(kept(), applied).value();
        // A sound without custom effects is saved as version 1, one with them as version 2.
        EXPECT_EQ(preset.version(), session == &plain ? 1u : 2u);
        EXPECT_EQ(preset.sound().digest(), applied.document.digest());
        ASSERT_TRUE(preset.recipe());
        EXPECT_FALSE(preset.recipe()->replay);
        ASSERT_TRUE(preset.recipe()->recipe.record_form());
        // Effects are stored only when the baseline has custom ones, so a missing value means the
        // plain output path.
        EXPECT_EQ(preset.recipe()->recipe.record_form()->effects.has_value(), session == &custom);

        // Written, read back as text, and validated: the baseline and the batch come back.
        const PresetDocument decoded = decode_preset(encode_preset(preset).value()).value();
        EXPECT_EQ(decoded.version(), preset.version());
        const StoredVariationRecipe& text = decoded.recipe()->recipe;
        // Decoding keeps the recipe as text and does not parse it into a record; the calls below
        // have to accept that form.
        ASSERT_TRUE(text.text_form());
        const ValidatedRecipe validated = validate_variation_recipe(text, std::nullopt).value();
        EXPECT_EQ(validated.baseline.digest(), session->current().digest());
        EXPECT_EQ(validated.candidate, 5u);
        EXPECT_TRUE(same_request(validated.request, variation_request()));
        // A text recipe is charged at twice its length.
        EXPECT_EQ(saved_recipe_cost(text).value(), 2 * text.text_form()->size());
        EXPECT_EQ(saved_recipe_candidate(text).value(), 5u);

        // Retargeting to its own request and candidate keeps the very text.
        const StoredVariationRecipe same = retarget_variation_recipe(text, variation_request(), 5).value();
        // Nothing changes here, so the stored text must survive byte for byte. The next call picks
        // another candidate and therefore has to return a new record.
        ASSERT_TRUE(same.text_form());
        EXPECT_EQ(*same.text_form(), *text.text_form());
        const StoredVariationRecipe moved = retarget_variation_recipe(text, variation_request(), 2).value();
        ASSERT_TRUE(moved.record_form());
        // Parses the text into a record to show that retargeting replaced the candidate and left
        // the baseline and effects alone.
        const VariationRecipe read = restore_variation_recipe(text).value();
        EXPECT_EQ(moved.record_form()->baseline, read.baseline);
        EXPECT_EQ(moved.record_form()->effects, read.effects);
        EXPECT_EQ(moved.record_form()->candidate, 2u);

        // A patch alone cannot carry output effects, so asking for just the patch is refused when
        // the recipe has them, instead of dropping them silently.
        EXPECT_EQ(
            refusal(recipe_baseline_patch(text, std::nullopt)),
            session == &plain ? "accepted" : "preset: recipe contains output effects; restore the complete sound");
    }
}

TEST(VariationRecipe, RefusalsOfSavedRecipes) {
    const EditSession session = variation_session();
    // The dereferenced record is copied into a local before the temporaries of this statement are
    // destroyed.
    VariationRecipe recipe =
        *build_variation_recipe(keep(session, 1, variation_request(3))).value().recipe.record_form();
    const auto with = [&](auto change) {
        VariationRecipe r = recipe;
        change(r);
        return StoredVariationRecipe::record(std::move(r));
    };
    // The recipe's request asks for three candidates, so index 3 is one too many and index 2,
    // tested next, is the last valid one.
    EXPECT_EQ(refusal(validate_variation_recipe(with([](auto& r) { r.candidate = 3; }), std::nullopt)),
              "preset: invalid saved recipe baseline or candidate index");
    EXPECT_EQ(refusal(validate_variation_recipe(with([](auto& r) { r.candidate = 2; }), std::nullopt)), "accepted");
    // Pads the baseline with blanks to one byte over the limit. Trailing blanks do not alter the
    // JSON, so only the length can cause the refusal.
    EXPECT_EQ(refusal(validate_variation_recipe(
                  with([](auto& r) { r.baseline.append(kMaxRecipeBaselineBytes + 1 - r.baseline.size(), ' '); }),
                  std::nullopt)),
              "preset: invalid saved recipe baseline or candidate index");
    // A request the baseline no longer takes fails as the variation error.
    EXPECT_EQ(refusal(validate_variation_recipe(with([](auto& r) { r.request.targets[0].key.node.value = 9; }),
                                                std::nullopt)),
              "variation target ParameterKey { node: NodeId(9), parameter: Cutoff }: module does not exist");
    // An explicit pass-through effects text is no custom effect.
    EXPECT_EQ(
        refusal(recipe_baseline_patch(
            with([](auto& r) { r.effects = fx::effect_document_to_json(fx::EffectDocument::pass_through()).value(); }),
            std::nullopt)),
        "accepted");

    // Texts this version cannot read keep the preset open and say so.
    json::Writer w(json::Layout::Compact);
    write_variation_recipe(w, recipe);
    const std::string text = std::move(w).finish().value();
    // The first text gains an unknown field before its closing brace. The second is cut just
    // before the candidate and closed again, so that a required field is absent. Both edits rely
    // on the compact layout, which puts no blanks around the separators.
    for (const std::string& bad :
         {text.substr(0, text.size() - 1) + R"(,"extra":1})", text.substr(0, text.find(R"(,"candidate")")) + "}"}) {
        const std::string message = refusal(validate_variation_recipe(StoredVariationRecipe::text(bad), std::nullopt));
        // The middle of the message gives the reason and differs between the two texts, so only
        // its start and end are compared.
        EXPECT_TRUE(message.starts_with("preset: Variation recipe cannot be restored by this version: ")) << message;
        EXPECT_TRUE(message.ends_with("; the saved sound can still be applied")) << message;
    }
    // Requests compare by their compact text: key order and blanks do not matter.
    const std::string request = recipe.request.serialize(json::Layout::Pretty).value();
    // The baseline is itself JSON text and goes in unquoted. Key order, blanks and the pretty
    // request all differ from what the writer produces.
    const std::string reordered =
        R"({"baseline":)" + recipe.baseline + R"(, "candidate": 1, "request": )" + request + "}";
    const auto kept_text = retarget_variation_recipe(StoredVariationRecipe::text(reordered), recipe.request, 1).value();
    ASSERT_TRUE(kept_text.text_form());
    // Equal content counts as unchanged, so the odd spacing and key order are returned as they
    // were.
    EXPECT_EQ(*kept_text.text_form(), reordered);
}

}  // namespace
}  // namespace orrin::sound_design
