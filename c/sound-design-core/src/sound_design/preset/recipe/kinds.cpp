/*
 * Connects the stored recipe forms to their readers and writers, and answers questions about saved
 * variation recipes. Variation recipes can be read, retargeted and measured, whereas creation
 * recipes are carried as text and refused when a record is asked for.
 */
#include "orrin/sound_design/preset/recipe/kinds.hpp"

#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/json/document.hpp"

namespace orrin::sound_design {

namespace {

// A text that is not JSON keeps the parser's own refusal, with its place.
Result<UnreadRecipe, json::Error> refuse(std::string_view text, std::string_view kind) {
    // Broken JSON returns here with the parser's error. Valid JSON goes on to the refusal below,
    // so this function never succeeds.
    ORRIN_TRY(json::Document::parse(text));
    return fail(json::Error::data("this build reads no " + std::string(kind) + " recipe records"));
}

}  // namespace

Result<VariationRecipe, json::Error> VariationRecipeKind::read(std::string_view text) {
    return read_variation_recipe(text);
}

void VariationRecipeKind::write(json::Writer& writer, const Record& record) { write_variation_recipe(writer, record); }

Result<UnreadRecipe, json::Error> CreationRecipeKind::read(std::string_view text) { return refuse(text, "creation"); }

// read() never yields a record, so reaching this is a programming error and not bad input.
void CreationRecipeKind::write(json::Writer&, const Record&) { stop("an unread creation recipe has no record"); }

Result<VariationRecipe, PresetError> restore_variation_recipe(const StoredVariationRecipe& recipe,
                                                              std::string_view kind_word) {
    return recipe.restore(kind_word);
}

Result<UnreadRecipe, PresetError> restore_creation_recipe(const StoredCreationRecipe& recipe,
                                                          std::string_view kind_word) {
    return recipe.restore(kind_word);
}

Result<StoredVariationRecipe, PresetError> retarget_variation_recipe(const StoredVariationRecipe& stored,
                                                                     const VariationRequest& request,
                                                                     std::uint8_t candidate) {
    ORRIN_ASSIGN_OR_RETURN(VariationRecipe recipe, restore_variation_recipe(stored));
    if (recipe.candidate == candidate) {
        ORRIN_ASSIGN_OR_RETURN_WITH(const std::string saved, recipe.request.serialize(json::Layout::Compact),
                                    PresetError::json);
        ORRIN_ASSIGN_OR_RETURN_WITH(const std::string wanted, request.serialize(json::Layout::Compact),
                                    PresetError::json);
        // An unchanged request and candidate return the stored recipe as it is, so its existing
        // form is kept and not rebuilt. Requests are compared through their compact JSON.
        if (saved == wanted) return stored;
    } else {
        // The new request is written with the record: refuse now what it could not write.
        ORRIN_TRY_WITH(check_request_keys(request), PresetError::json);
    }
    // Only the request and candidate are replaced; the baseline and effects of the saved recipe
    // carry over.
    recipe.request = request;
    recipe.candidate = candidate;
    return StoredVariationRecipe::record(std::move(recipe));
}

Result<std::uint8_t, PresetError> saved_recipe_candidate(const StoredVariationRecipe& stored) {
    ORRIN_ASSIGN_OR_RETURN(const VariationRecipe recipe, restore_variation_recipe(stored));
    return recipe.candidate;
}

Result<std::uint64_t, PresetError> saved_recipe_cost(const StoredVariationRecipe& stored) {
    // write_stored_recipe returns no status, so a record's request keys are checked before
    // writing. A recipe held as text skips this.
    if (const VariationRecipe* record = stored.record_form()) {
        ORRIN_TRY_WITH(check_request_keys(record->request), PresetError::json);
    }
    json::Writer writer(json::Layout::Compact);
    write_stored_recipe(stored, writer);
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string text, std::move(writer).finish(), PresetError::json);
    // The cost is twice the length of the compact text, so 1,000 bytes cost 2,000. The sum is done
    // in 64 bits.
    return std::uint64_t{2} * text.size();
}

}  // namespace orrin::sound_design
