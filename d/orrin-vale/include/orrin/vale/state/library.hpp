// The sound library's actions: each either changes the metadata form at once
// or queues one operation on the library folder as the background job, whose
// outcome the job completion applies later.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/service/performance/library_jobs.hpp"
#include "orrin/vale/state/app_state.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kMetadataEditsPending = "Save or discard metadata edits first";
inline constexpr std::string_view kChoosePresetFirst = "Choose a preset first";
inline constexpr std::string_view kSelectPresetAgain = "Refresh and select this preset again";
inline constexpr std::string_view kPresetChanged = "Preset changed; discard edits and select it again";
inline constexpr std::string_view kGenerateCandidatesFirst = "Generate candidates first";
inline constexpr std::string_view kRestoreBeforeApplying = "Restore this preset before applying it";
inline constexpr std::string_view kRestoreBeforeRecipe = "Restore this preset before using its recipe";
inline constexpr std::string_view kPreparingLibraryOperation = "Preparing library operation in the background";
inline constexpr std::string_view kApplyLibrarySoundLabel = "Apply library sound";
inline constexpr std::string_view kRestoreRecipeLabel = "Restore preset recipe baseline";
inline constexpr std::string_view kChooseLibraryFolderTitle = "Choose sound library folder";

using LibraryWork = decltype(service::LibraryOperation::work);

// Starts the "library" job on the chosen folder under the library's identity.
std::optional<std::string> queue_library_operation(AppState& state, LibraryWork work);
// The selected preset as the listing has it, while its digest is the one
// recorded at its selection.
Result<infra::PresetEntry, std::string> selected_library_entry(const AppState& state);
// `path` becomes the library (a new identity), the form is reset, and the
// folder is listed in the background.
std::optional<std::string> open_library_folder(AppState& state, std::string path);
// The selected preset rendered to a WAV file (`preview`) or copied as a preset file.
std::optional<std::string> queue_library_name_operation(AppState& state, std::string path, bool preview);
std::optional<std::string> queue_preset_import(AppState& state, std::string path);

// Applies the library actions (tags 3 to 16); any other is a broken invariant.
void apply_library_action(AppState& state, AppAction& action);

}  // namespace orrin::vale::app
