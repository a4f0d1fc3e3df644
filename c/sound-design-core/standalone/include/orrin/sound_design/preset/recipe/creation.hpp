// The recipe a created sound keeps in its preset: the creation request and
// the position of the chosen candidate, and the proof that this version still
// generates that request's batch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/json/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/sound_design/generation/request/request.hpp"
#include "orrin/sound_design/preset/recipe/kinds.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"

namespace orrin::sound_design {

struct CreationRecipe {
    CreationRequest request;
    std::uint8_t candidate = 0;  // 0 for the first
    friend bool operator==(const CreationRecipe&, const CreationRecipe&) = default;
};

Status<json::Error> write_creation_recipe(json::Writer& writer, const CreationRecipe& recipe);
// Strict "struct Wire" reader; the candidate is not compared with the count.
Result<CreationRecipe, json::Error> read_creation_recipe(std::string_view text);

// The record kind a creation recipe is read with where the creation path is
// carried; the preset reader keeps the recipe as text.
struct CreationRecipeRecordKind {
    using Record = CreationRecipe;
    static Result<Record, json::Error> read(std::string_view text) { return read_creation_recipe(text); }
    static void write(json::Writer& writer, const Record& record);
};

// Reads the stored recipe and generates its whole batch on the warm poly patch
// under a transaction that is never committed; gives the recipe back.
Result<CreationRecipe, PresetError> validate_creation_recipe(const StoredCreationRecipe& stored,
                                                             const std::optional<AllocationHistoryHandle>& history);

}  // namespace orrin::sound_design
