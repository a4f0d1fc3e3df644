// Saving a kept variation with its recipe, and proving that a saved recipe
// still generates its batch on its baseline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/sound_design/variation/generation/candidates.hpp"

namespace orrin::sound_design {

// The output effects' JSON text when `custom`, else none.
Result<std::optional<std::string>, EffectGraphError> recipe_effects_json(bool custom, const SoundDocument& sound);

// The recipe (and, for a resampled replay, the replay text) of a kept candidate.
Result<SavedVariation, PresetError> build_variation_recipe(const AppliedCandidate& applied);

// A preset of the kept candidate's sound carrying its recipe.
Result<PresetDocument, PresetError> preset_with_recipe(Metadata metadata, const AppliedCandidate& applied);

struct ValidatedRecipe {
    VariationRequest request;
    SoundDocument baseline;
    std::uint8_t candidate = 0;
};

// Reads the recipe, compiles its baseline (against the history when given,
// else within `limits`) and generates its whole batch in a throw-away session.
Result<ValidatedRecipe, PresetError> validate_variation_recipe(const StoredVariationRecipe& stored,
                                                               const std::optional<AllocationHistoryHandle>& history,
                                                               const std::optional<dsp::ResourceLimits>& limits);
// The same within the engine's limits: a file-borne baseline is never
// compiled unbounded.
Result<ValidatedRecipe, PresetError> validate_variation_recipe(const StoredVariationRecipe& stored,
                                                               const std::optional<AllocationHistoryHandle>& history);

struct RecipeBaseline {
    CompiledPatchHandle patch;
    VariationRequest request;
};

// The validated baseline's compiled patch; refused when the baseline has
// output effects, which a patch alone would lose.
Result<RecipeBaseline, PresetError> recipe_baseline_patch(const StoredVariationRecipe& stored,
                                                          const std::optional<AllocationHistoryHandle>& history);

}  // namespace orrin::sound_design
