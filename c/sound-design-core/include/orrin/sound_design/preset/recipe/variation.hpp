// The recipe of a kept variation: the baseline patch and its output effects
// as the exact JSON texts they were written as, the request of the batch and
// the index of the kept candidate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/json/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/sound_design/variation/request/request.hpp"

namespace orrin::sound_design {

// Longest baseline patch text a recipe may carry.
inline constexpr std::size_t kMaxRecipeBaselineBytes = 67'108'864;

struct VariationRecipe {
    std::string baseline;  // a complete patch document
    VariationRequest request;
    std::uint8_t candidate = 0;
    std::optional<std::string> effects;  // absent for the pass-through effects
};

// A request of another version than kVariationRequestVersion is refused as
// "unsupported variation version": a recipe of a later version is kept as
// its text but never restored.
Result<VariationRecipe, json::Error> read_variation_recipe(std::string_view text);
// Members baseline, request, candidate and, when present, effects; the two
// texts inserted verbatim.
void write_variation_recipe(json::Writer& writer, const VariationRecipe& recipe);

}  // namespace orrin::sound_design
