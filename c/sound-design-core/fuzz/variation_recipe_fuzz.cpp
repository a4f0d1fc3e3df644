// Reads arbitrary bytes as a saved variation recipe the way a preset's text
// is restored. Any input gives one error or a record; a record with finite
// numbers writes and reads back the same, and its cost is twice its text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orrin/sound_design/preset/recipe/kinds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::sound_design;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const StoredVariationRecipe stored = StoredVariationRecipe::text(std::string(bytes));
    const auto cost = saved_recipe_cost(stored);
    if (!cost || *cost != 2 * std::uint64_t{size}) std::abort();
    const auto recipe = restore_variation_recipe(stored);
    if (!recipe) {
        if (recipe.error().message().empty()) std::abort();
        return 0;
    }
    const VariationRequest& request = recipe->request;
    bool finite = std::isfinite(request.amount);
    for (const Target& t : request.targets) finite = finite && std::isfinite(t.minimum) && std::isfinite(t.maximum);
    if (!finite) return 0;
    orrin::json::Writer writer(orrin::json::Layout::Compact);
    write_variation_recipe(writer, *recipe);
    const auto text = std::move(writer).finish();
    if (!text) std::abort();
    const auto again = read_variation_recipe(*text);
    if (!again || again->baseline != recipe->baseline || again->effects != recipe->effects ||
        again->candidate != recipe->candidate || !same_request(again->request, request)) {
        std::abort();
    }
    return 0;
}
