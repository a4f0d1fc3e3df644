// The two recipe kinds a preset stores: the variation recipe of a kept
// variation and the creation recipe of a created sound. The creation record
// arrives with the creation generator; until then a creation recipe travels
// only as the text it was read as, and restoring one is refused with the text
// that says the sound can still be applied.
#pragma once

#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/json/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/sound_design/preset/recipe/stored.hpp"
#include "orrin/sound_design/preset/recipe/variation.hpp"

namespace orrin::sound_design {

// A record kind this build has no reader for: no value of it can be made.
class UnreadRecipe {
public:
    friend bool operator==(const UnreadRecipe&, const UnreadRecipe&) = default;

private:
    UnreadRecipe() = default;
};

struct VariationRecipeKind {
    using Record = VariationRecipe;
    static Result<Record, json::Error> read(std::string_view text);
    static void write(json::Writer& writer, const Record& record);
};

struct CreationRecipeKind {
    using Record = UnreadRecipe;
    static Result<Record, json::Error> read(std::string_view text);
    static void write(json::Writer& writer, const Record& record);
};

using StoredVariationRecipe = StoredRecipe<VariationRecipeKind>;
using StoredCreationRecipe = StoredRecipe<CreationRecipeKind>;

// The record of a stored recipe: a copy of the Record form, or the Text form
// read; refused as "<kind> recipe cannot be restored by this version: ...".
Result<VariationRecipeKind::Record, PresetError> restore_variation_recipe(const StoredVariationRecipe& recipe,
                                                                          std::string_view kind_word = "Variation");
Result<CreationRecipeKind::Record, PresetError> restore_creation_recipe(const StoredCreationRecipe& recipe,
                                                                        std::string_view kind_word = "Creation");

// The recipe's JSON through `writer`: the Text form unchanged, the Record form
// through the kind's writer in the writer's layout.
template <class Kind>
void write_stored_recipe(const StoredRecipe<Kind>& recipe, json::Writer& writer) {
    recipe.write(writer);
}

// A stored variation recipe aimed at `request` and `candidate`: the same
// stored recipe (a text stays the same text) when the candidate is the same
// and both requests write the same compact text, else a record with the
// recipe's baseline and effects texts.
Result<StoredVariationRecipe, PresetError> retarget_variation_recipe(const StoredVariationRecipe& stored,
                                                                     const VariationRequest& request,
                                                                     std::uint8_t candidate);
Result<std::uint8_t, PresetError> saved_recipe_candidate(const StoredVariationRecipe& stored);
// Bytes the recipe holds: twice its compact text.
Result<std::uint64_t, PresetError> saved_recipe_cost(const StoredVariationRecipe& stored);

}  // namespace orrin::sound_design
