/*
 * Builds the recipe saved with a kept variation and validates a stored one on the way back. Saving
 * records the baseline sound, the request and the candidate index, or retargets the existing
 * recipe when the candidate comes from a bound replay. Validation decodes the baseline into a
 * sound and runs the request's whole batch on it, so a recipe that passes can be generated from
 * again.
 */
#include "orrin/sound_design/preset/recipe/saved_variation.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/base/utf8.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/sound_design/variation/replay/restore.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::sound_design {

namespace {

constexpr std::string_view kValidateLabel = "Validate saved recipe";

// A kept candidate of a resampled replay keeps its recipe, aimed at the
// chosen request and candidate, and saves its replay again.
Result<SavedVariation, PresetError> save_resampled(const AppliedCandidate& applied, const BoundTransaction& bound) {
    // The origin's request takes precedence over the candidate's own, the same choice
    // build_variation_recipe makes.
    const VariationRequest& chosen = applied.origin ? *applied.origin->request : *applied.request;
    ORRIN_ASSIGN_OR_RETURN(StoredVariationRecipe recipe,
                           retarget_variation_recipe(bound.binding->recipe, chosen, applied.index));
    ORRIN_ASSIGN_OR_RETURN(std::string replay, encode_bound_replay(bound));
    return SavedVariation{std::move(recipe), std::move(replay)};
}

}  // namespace

// An empty optional stands for effects that are not custom; validate_variation_recipe then starts
// from the pass-through document.
Result<std::optional<std::string>, EffectGraphError> recipe_effects_json(bool custom, const SoundDocument& sound) {
    if (!custom) return std::optional<std::string>{};
    ORRIN_ASSIGN_OR_RETURN(std::string text, fx::effect_document_to_json(*sound.effects()));
    check(valid_utf8(text), "JSON is UTF-8");
    return std::optional<std::string>{std::move(text)};
}

Result<SavedVariation, PresetError> build_variation_recipe(const AppliedCandidate& applied) {
    // A bound replay already carries a recipe, so it is retargeted instead of being built from the
    // baseline below.
    if (applied.replay_source && applied.replay_source->binding) return save_resampled(applied, *applied.replay_source);
    // Baseline and request must come from the same place, both from the origin or both from the
    // candidate; a mixed pair would describe a batch that was never generated.
    const SoundDocument& baseline = applied.origin ? applied.origin->document : applied.base;
    const VariationRequest& request = applied.origin ? *applied.origin->request : *applied.request;
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, synth::patch_to_json(baseline.patch()->document), PresetError::patch);
    ORRIN_TRY(check_inserted_json(text));
    ORRIN_ASSIGN_OR_RETURN_WITH(std::optional<std::string> effects,
                                recipe_effects_json(baseline.custom_effects(), baseline), PresetError::effects);
    VariationRecipe recipe{std::move(text), request, applied.index, std::move(effects)};
    // The empty second member means that no replay is saved with this recipe.
    return SavedVariation{StoredVariationRecipe::record(std::move(recipe)), std::nullopt};
}

// The preset stores the candidate's resulting sound, while the recipe beside it describes the
// baseline that sound was made from.
Result<PresetDocument, PresetError> preset_with_recipe(Metadata metadata, const AppliedCandidate& applied) {
    ORRIN_ASSIGN_OR_RETURN(SavedVariation saved, build_variation_recipe(applied));
    return PresetDocument::with_recipe(std::move(metadata), applied.document, std::move(saved));
}

// Cheap checks come first, then the decoding, and the full batch last. The returned baseline is
// the sound before variation, not the chosen candidate.
Result<ValidatedRecipe, PresetError> validate_variation_recipe(const StoredVariationRecipe& stored,
                                                               const std::optional<AllocationHistoryHandle>& history,
                                                               const std::optional<dsp::ResourceLimits>& limits) {
    ORRIN_ASSIGN_OR_RETURN(VariationRecipe recipe, restore_variation_recipe(stored));
    // Tested before the baseline text is decoded, so an oversized one is never parsed. With 3
    // candidates, index 3 is already out of range.
    if (recipe.baseline.size() > kMaxRecipeBaselineBytes || recipe.candidate >= recipe.request.candidates) {
        return fail(PresetError::message("invalid saved recipe baseline or candidate index"));
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(
        CompiledPatchHandle program,
        decode_embedded_patch(recipe.baseline, history, limits.value_or(dsp::kEngineResourceLimits)),
        PresetError::patch);
    // Used as it stands when the recipe holds no effects.
    fx::EffectDocument effects = fx::EffectDocument::pass_through();
    if (recipe.effects) {
        ORRIN_ASSIGN_OR_RETURN_WITH(effects, fx::effect_document_from_json(*recipe.effects), PresetError::effects);
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(SoundDocument sound, document_digest(std::move(program), std::move(effects)),
                                PresetError::design);
    // The sound is passed without a move, because it is returned at the end.
    ORRIN_ASSIGN_OR_RETURN_WITH(const EditSession session,
                                EditSession::open_with_history(sound, 0, 0, IdentityReservations::fresh(), history),
                                PresetError::design);
    // Generates every candidate of the request, not just the saved one, so a failure in any of
    // them refuses the recipe.
    ORRIN_TRY_WITH(check_variation_batch(session.begin(kValidateLabel), recipe.request), PresetError::variation);
    return ValidatedRecipe{std::move(recipe.request), std::move(sound), recipe.candidate};
}

Result<ValidatedRecipe, PresetError> validate_variation_recipe(const StoredVariationRecipe& stored,
                                                               const std::optional<AllocationHistoryHandle>& history) {
    return validate_variation_recipe(stored, history, std::nullopt);
}

Result<RecipeBaseline, PresetError> recipe_baseline_patch(const StoredVariationRecipe& stored,
                                                          const std::optional<AllocationHistoryHandle>& history) {
    ORRIN_ASSIGN_OR_RETURN(ValidatedRecipe validated, validate_variation_recipe(stored, history));
    // The result has room for a patch only, so custom effects are refused here rather than
    // silently lost.
    if (validated.baseline.custom_effects()) {
        return fail(PresetError::message("recipe contains output effects; restore the complete sound"));
    }
    return RecipeBaseline{validated.baseline.patch(), std::move(validated.request)};
}

}  // namespace orrin::sound_design
