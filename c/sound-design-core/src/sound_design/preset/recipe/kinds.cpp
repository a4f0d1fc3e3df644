#include "orrin/sound_design/preset/recipe/kinds.hpp"

#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/json/document.hpp"

namespace orrin::sound_design {

namespace {

// A text that is not JSON keeps the parser's own refusal, with its place.
Result<UnreadRecipe, json::Error> refuse(std::string_view text, std::string_view kind) {
    ORRIN_TRY(json::Document::parse(text));
    return fail(json::Error::data("this build reads no " + std::string(kind) + " recipe records"));
}

}  // namespace

Result<UnreadRecipe, json::Error> VariationRecipeKind::read(std::string_view text) { return refuse(text, "variation"); }

void VariationRecipeKind::write(json::Writer&, const Record&) { stop("an unread variation recipe has no record"); }

Result<UnreadRecipe, json::Error> CreationRecipeKind::read(std::string_view text) { return refuse(text, "creation"); }

void CreationRecipeKind::write(json::Writer&, const Record&) { stop("an unread creation recipe has no record"); }

Result<UnreadRecipe, PresetError> restore_variation_recipe(const StoredVariationRecipe& recipe,
                                                           std::string_view kind_word) {
    return recipe.restore(kind_word);
}

Result<UnreadRecipe, PresetError> restore_creation_recipe(const StoredCreationRecipe& recipe,
                                                          std::string_view kind_word) {
    return recipe.restore(kind_word);
}

}  // namespace orrin::sound_design
