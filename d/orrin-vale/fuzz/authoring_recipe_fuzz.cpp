// Any preset bytes through the recipe reading: one recipe whose text is a
// piece of the input, the JSON error, or the one refusal; never anything else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/json/document.hpp"
#include "orrin/vale/acceptance/acceptance_portable.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::vale::app;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto recipe = authoring_recipe_of(text);
    const bool parses = orrin::json::Document::parse(text).has_value();
    if (!recipe) {
        const bool refused = recipe.error().message() == kNoAuthoringRecipe;
        orrin::check(refused == parses, "the refusal exactly for a document that reads");
        return 0;
    }
    orrin::check(parses, "a recipe only from a document that reads");
    orrin::check(recipe->kind == "variation" || recipe->kind == "creation", "one of the two kinds");
    orrin::check(text.find(recipe->text) != std::string_view::npos, "the member's text as written");
    orrin::check(recipe->text != "null", "a null member counts as absent");
    return 0;
}
