// The open performance and its one task slot: opening, saving, exporting and
// editing run as background jobs; the GUI thread starts them, polls them once
// per frame without blocking, and installs what they bring back. A save
// marks the performance saved only if nothing replaced or edited it while the
// file was written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orrin/service/performance/files.hpp"
#include "orrin/service/performance/jobs.hpp"
#include "orrin/service/performance/saved_update.hpp"
#include "orrin/service/performance/task_events.hpp"
#include "orrin/sound_design/performance/entry/authoring.hpp"

namespace orrin::service {

using sound_design::PerformanceAuthoring;

inline constexpr std::uint64_t kPerformanceHistoryEntries = 64;
inline constexpr std::uint64_t kPerformanceHistoryBytes = 134'217'728;

namespace file_task {
struct Open {
    std::string path;
    EngineStream stream;
};
struct Save {
    std::string path;
    sound_design::PerformanceContentHandle performance;
    std::uint64_t identity = 0;
    std::uint64_t revision = 0;
    PerformanceFileKind kind = PerformanceFileKind::Project;
    EngineStream stream;
};
struct ExportWav {
    std::string path;
    dsp::SharedHandle<synth::PerformanceProject> project;
    EngineStream stream;
    codec::LinkAtPath links = codec::LinkAtPath::Follow;
};
struct ExportProject {
    std::string path;
    dsp::SharedHandle<synth::PerformanceProject> project;
    EngineStream stream;
};
}  // namespace file_task

using PerformanceFileTask =
    std::variant<file_task::Open, file_task::Save, file_task::ExportWav, file_task::ExportProject>;

namespace file_outcome {
struct Opened {
    std::string path;
    PerformanceFileKind kind = PerformanceFileKind::Project;
    std::shared_ptr<PerformanceAuthoring> authoring;  // shared only to pass through the job slot
};
struct Saved {
    std::string path;
    PerformanceFileKind kind = PerformanceFileKind::Project;
    std::uint64_t identity = 0;
    std::uint64_t revision = 0;
};
struct WavExported {
    std::string path;
};
struct ProjectExported {
    std::string path;
};
}  // namespace file_outcome

using PerformanceFileOutcome =
    std::variant<file_outcome::Opened, file_outcome::Saved, file_outcome::WavExported, file_outcome::ProjectExported>;

struct EditTask {
    std::string label;
    JobHandle<sound_design::PerformanceTransaction> job;
};

// Empty, a file task, an edit task or a saved update.
using PerformanceTask =
    std::variant<std::monostate, JobHandle<PerformanceFileOutcome>, EditTask, std::unique_ptr<SavedUpdateJob>>;

struct PerformanceState {
    std::optional<std::uint64_t> last_confirmed;
    PerformanceTask task;
    std::optional<PerformanceAuthoring> authoring;
    std::uint64_t identity = 0;
    std::optional<std::string> file_path;
    PerformanceFileKind file_kind = PerformanceFileKind::Project;
    bool unsaved = false;
    std::shared_ptr<JobStarter> starter;
    EngineStream stream;
};

struct PerformanceView {
    std::optional<std::uint64_t> last_confirmed;
    std::optional<std::string> file_path;
    std::optional<std::string> undo_label;
    std::optional<std::string> redo_label;
    std::uint64_t document_identity = 0;
    std::uint64_t revision = 0;
    std::optional<std::string> status_label;
    std::optional<sound_design::PerformanceContentHandle> head;
    bool task_running = false;
    bool authoring_open = false;
    bool has_unsaved_changes = false;
    bool retained_update = false;
    bool undo_allowed = false;
    bool redo_allowed = false;
    bool has_undo = false;
    bool has_redo = false;
    PerformanceFileKind file_kind = PerformanceFileKind::Project;
    PerformanceFileKind editable_kind = PerformanceFileKind::Project;
};

// Status texts of the slot.
inline constexpr std::string_view kNoPerformanceText = "Record or open a performance first";
inline constexpr std::string_view kTaskRunningText = "A performance task is already running";
inline constexpr std::string_view kFinishBeforeOpenText =
    "Finish the file task and save or discard the current performance first";
inline constexpr std::string_view kSaveOrDiscardText = "Save or discard the current performance first";
inline constexpr std::string_view kCurvesAsProjectText =
    "Save editable curves as .bnauto; use Export compiled performance for .bnproj";
inline constexpr std::string_view kTempoElsewhereText =
    "Save editable tempo as .bntempo; use Export compiled performance for .bnproj";
inline constexpr std::string_view kStopAudioText = "Stop audio before keeping this unconfirmed draft";
inline constexpr std::string_view kPerformanceGoneText = "Performance no longer exists";
inline constexpr std::string_view kOlderDocumentText = "Saved performance belongs to an older document";
inline constexpr std::string_view kIdentitiesExhaustedText = "Performance identities exhausted";

// The performance's revision as saves and saved updates match it: the
// authoring state's counter.
std::uint64_t authoring_revision(const PerformanceAuthoring& authoring) noexcept;

Result<PerformanceAuthoring*, std::string> require_open_performance(PerformanceState& state);
Status<std::string> start_performance_open(PerformanceState& state, std::string path);
Status<std::string> start_performance_save(PerformanceState& state, std::string path);
// kind 0 a WAV file, 1 the compiled performance.
Status<std::string> start_performance_export(PerformanceState& state, std::string path, std::uint8_t kind);
Status<std::string> start_performance_edit(PerformanceState& state, std::string label,
                                           std::vector<sound_design::PerformanceEdit> edits);
// Saved updates of the replaying performance; started only while the
// session's saved controls are usable for the open performance.
Status<std::string> start_saved_history_action(PerformanceState& state, PlaybackSession& session, bool redo);
Status<std::string> start_saved_edit(PerformanceState& state, PlaybackSession& session, std::string label,
                                     std::vector<sound_design::PerformanceEdit> edits);
PerformanceTaskEvent poll_performance_task(PerformanceState& state, PlaybackSession& session);
// Drops a retained saved update, only while audio is neither running nor opening.
Result<bool, std::string> keep_unconfirmed_draft(PerformanceState& state, PlaybackSession& session);
bool close_performance(PerformanceState& state);
Status<std::string> install_performance(PerformanceState& state, PerformanceAuthoring authoring,
                                        std::optional<std::string> path, PerformanceFileKind kind, bool unsaved);
Status<std::string> adopt_recorded_performance(PerformanceState& state, synth::PerformanceProject project);
PerformanceView performance_view(const PerformanceState& state);

// The target kind a path's extension names, if it names one.
std::optional<PerformanceFileKind> file_kind_of_path(std::string_view path);

Result<PerformanceFileOutcome, std::string> run_performance_file_task(PerformanceFileTask task);
Result<sound_design::PerformanceTransaction, std::string> run_performance_edit(
    sound_design::PerformanceEditRequest request, const std::vector<sound_design::PerformanceEdit>& edits);

}  // namespace orrin::service
