// Variation candidates: a batch generated in the background from the
// variations form, one candidate applied as one undoable edit or rendered to
// a WAV file; and the completion that applies every background job's outcome
// to the state once the job has finished.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/state/variation_form.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kApplyVariationLabel = "Apply variation";
inline constexpr std::string_view kApplyRestoredVariationLabel = "Apply restored variation";
inline constexpr std::string_view kRecipeSettingsChanged =
    "Recipe settings or design changed; generating from the current design";
inline constexpr std::string_view kGeneratingCandidates = "Generating candidates in the background";
inline constexpr std::string_view kCandidateDesignChanged =
    "The design changed; generate again before applying a candidate";
inline constexpr std::string_view kChooseExistingCandidate = "Choose an existing candidate";
inline constexpr std::string_view kCandidateApplied = "Candidate applied; Undo restores the previous design";
inline constexpr std::string_view kCandidatePreserves = "Candidate preserves the current design";
inline constexpr std::string_view kPreviewRunning = "A preview is already being exported";
inline constexpr std::string_view kRenderingCandidate = "Rendering candidate preview in the background";
inline constexpr std::string_view kLibraryFolderChanged = "The library folder changed; refresh before continuing";
inline constexpr std::string_view kRecipeBindingBroken =
    "validated recipe transaction preserves its baseline and complete history";

// The design's modules as the variations form builds its rows: each node's
// kind and the catalog's parameters of that kind.
std::vector<VariationModule> variation_modules(const synth::Patch& patch);
// Brings the form's control rows in line with the current design.
void sync_variation_controls(AppState& state);

std::optional<std::string> generate_variations(AppState& state);
std::optional<std::string> apply_variation_candidate(AppState& state);
std::optional<std::string> export_candidate_preview(AppState& state, std::string path);
// The action: the save dialog only while no preview export runs.
void export_candidate_preview_action(AppState& state);

// Once per frame: takes a finished background job out of its slot and
// applies its outcome.
void apply_variation_replay(AppState& state);

}  // namespace orrin::vale::app
