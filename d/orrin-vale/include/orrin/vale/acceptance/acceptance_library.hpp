// The sound library acceptance pair: a create run that drives the library
// window and the variations window of the headless editor on a fresh library
// folder, and a replay that proves from the stored files alone that the
// presets, their recipes, the bound recipe preset and the library still hold.
// JSON members are carried as compact JSON texts; the folder is outside input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/service/playback/engine/error.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/sound_design/variation/generation/candidates.hpp"
#include "orrin/sound_design/variation/replay/wire.hpp"
#include "orrin/vale/acceptance/acceptance_cli.hpp"
#include "orrin/vale/acceptance/acceptance_protocol.hpp"

namespace orrin::vale::app {

class AcceptanceUi;

// {"effects","macros","nodes","samples","spectra","wavetables"}: each map as
// [key, value] pairs in ascending key order.
std::string correspondence_to_json(const sound_design::Correspondence& correspondence);
// The highest identity taken of each kind, null when none was; the legacy
// macro slots ascending.
std::string reservations_to_json(const sound_design::IdentityReservations& reservations);

// The exact source text of the preset file's top-level "replay" member; a
// missing member or anything but one JSON object is a JSON error.
Result<std::string, service::BoxedError> binding_replay_text(std::string_view preset_bytes);

// What a stored variation recipe says beyond its text: the request and the
// candidate it keeps.
struct LoadedVariationRecipe {
    sound_design::VariationRequest request;
    std::uint8_t candidate = 0;
};
Result<LoadedVariationRecipe, sound_design::PresetError> load_variation_recipe(
    const sound_design::StoredVariationRecipe& stored);
// The recipe's baseline sound and request; a baseline with output effects is refused.
struct RecipeBaselineSound {
    sound_design::SoundDocument baseline;
    sound_design::VariationRequest request;
};
Result<RecipeBaselineSound, sound_design::PresetError> read_recipe_baseline(
    const sound_design::StoredVariationRecipe& stored);

// The four files of one sound ("<name>.bnpatch", ".f32le", ".bnproj",
// ".wav") and its entry {"frames","name","patch_sha256","pcm_sha256","project_sha256"}.
Result<std::string, service::BoxedError> library_acceptance_output(const std::filesystem::path& folder,
                                                                   std::string_view name,
                                                                   const sound_design::SoundDocument& sound,
                                                                   std::uint32_t rate);

// "bound.bnpreset", "bound.f32le", "bound.bnproj" of the applied candidate
// with its recipe, and the bound record.
Result<std::string, service::BoxedError> write_bound_artifacts(const std::filesystem::path& folder,
                                                               const sound_design::Metadata& metadata,
                                                               const sound_design::AppliedCandidate& applied,
                                                               std::uint32_t rate);
// The stored bound files checked against the record, then the recipe
// replayed cold twice; the stereo frames of the cold render.
Result<std::uint64_t, service::BoxedError> replay_bound_artifacts(const std::filesystem::path& folder,
                                                                  const json::Value& bound, std::uint32_t rate);

// The editor's "library-apply" against an adoption computed beside it; the
// adoption record.
Result<std::string, service::BoxedError> check_library_adoption(AcceptanceUi& driver,
                                                                const std::filesystem::path& folder,
                                                                const std::filesystem::path& preset_path,
                                                                std::uint32_t rate);
// The editor's "library-recipe" and regeneration against an expectation
// session; then the bound preset of candidate 2. The bound record.
Result<std::string, service::BoxedError> check_library_recipe(AcceptanceUi& driver, const std::filesystem::path& folder,
                                                              const std::filesystem::path& library_folder,
                                                              std::string_view request_bytes,
                                                              std::span<const std::string> candidate_texts,
                                                              std::uint32_t rate);

AcceptanceStatus library_acceptance_create(const std::filesystem::path& dir, std::string_view fixture,
                                           std::uint32_t rate, std::string_view quality);
AcceptanceStatus library_acceptance_replay(const std::filesystem::path& dir);

// The command-line rows' handlers.
Status<service::BoxedError> library_create_handler(const AcceptanceArgs& args);
Status<service::BoxedError> library_replay_handler(const AcceptanceArgs& args);

}  // namespace orrin::vale::app
