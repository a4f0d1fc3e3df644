// Design changes too heavy for the GUI thread: a design edit or the import of
// a source file is prepared by a background job on a transaction opened on
// the current design, and its result is committed later, on the GUI thread,
// only while that transaction is still current.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/service/performance/jobs.hpp"
#include "orrin/service/performance/library_jobs.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/vale/state/app_state.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kWaitForDesignPreparation = "Wait for the current design preparation";
inline constexpr std::string_view kPreparingDesignEdit = "Preparing design edit in the background";
inline constexpr std::string_view kDesignEditBeingPrepared = "A design edit is already being prepared";
inline constexpr std::string_view kPreparingSource =
    "Preparing source in the background; further edits will invalidate this result";
inline constexpr std::string_view kImportSourceLabel = "Import source";
inline constexpr std::string_view kSelectScalaScale = "Select Scala scale";
inline constexpr std::string_view kSelectKeyboardMapping = "Select keyboard mapping for this scale";
inline constexpr std::string_view kDesignUnchanged = "Design is unchanged";
inline constexpr std::string_view kDesignApplied = "Design validated and applied; Undo restores the previous design";
inline constexpr std::string_view kDesignAppliedHistoryFull = "Design validated and applied; history limit reached";

// What the "design" job works on: a transaction on a copy of the current
// document (shared patch and effects, the session's stamps and allocation
// history, the undo label) and the edit to apply to it.
struct DesignJobInput {
    sound_design::EditTransaction transaction;
    sound_design::SoundEdit edit;
};

DesignJobInput design_job_input(const sound_design::EditSession& session, std::string_view label,
                                sound_design::SoundEdit edit);

// The "design" job's work: `DesignPrepared`, or the authoring error's text.
service::JobResult<service::PreparationOutcome> prepare_design(DesignJobInput input);

// Starts the "design" job unless a preparation is running.
void prepare_design_edit(AppState& state, std::string_view label, sound_design::SoundEdit edit);

// Starts the "source-import" job on `path`; the refusal text when a
// preparation is running or the request imports nothing.
std::optional<std::string> import_source(AppState& state, const std::filesystem::path& path,
                                         const FileImportRequest& request);
// Asks for the file with the kind's filter, then imports it.
void import_source_file(AppState& state, const FileImportRequest& request);
// Asks for a scale, then its keyboard mapping, then imports both.
void import_scala_with_mapping(AppState& state);

// Commits a prepared design while its transaction is current, after the
// running engine admitted its output effects. True when the design changed.
Result<bool, sound_design::AuthoringError> commit_prepared_design(AppState& state, sound_design::PreparedEdit prepared);

// `patch` in place of the current one, validated and committed as one entry.
Result<bool, sound_design::AuthoringError> commit_design_change(sound_design::EditSession& session,
                                                                std::string_view label, const synth::Patch& patch);

// After the design was replaced: panels drop what they derived from the old
// one and rebuild in the next frame.
void refresh_after_design_change(AppState& state);

}  // namespace orrin::vale::app
