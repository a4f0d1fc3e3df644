/*
 * Keeps one performance open for editing and runs its file, edit and saved-update work one task at
 * a time. The task slot in PerformanceState is the gate: the start functions refuse while it is
 * occupied, and file and edit jobs work on data handed to them, not on the state.
 * poll_performance_task later collects a finished result and applies it. Identity and revision tie
 * a save to the content it was made from, so a late result cannot mark newer content as saved.
 * performance_view gathers the state into a snapshot, from which several start rules are decided.
 */
#include "orrin/service/performance/tasks.hpp"

#include <limits>
#include <utility>

#include "orrin/base/utf8.hpp"
#include "orrin/service/performance/writers.hpp"

namespace orrin::service {
namespace {

namespace sd = sound_design;
using Kind = PerformanceFileKind;

// Turns the kNoStream marker into an empty optional, the form in which PerformanceAuthoring is
// given its stream.
std::optional<synth::StreamIdentity> stream_of(const EngineStream& stream) {
    if (stream.identity == synth::kNoStream) return std::nullopt;
    return stream.identity;
}

bool slot_empty(const PerformanceState& state) { return std::holds_alternative<std::monostate>(state.task); }

// Asks performance_view rather than state.unsaved, because the view also counts edits that only
// the authoring knows about through dirty().
Status<std::string> require_empty_and_saved(const PerformanceState& state, std::string_view refusal) {
    if (!slot_empty(state) || performance_view(state).has_unsaved_changes) {
        return std::unexpected(std::string(refusal));
    }
    return {};
}

Result<PerformanceAuthoring, std::string> open_file(PerformanceFile file, const EngineStream& stream) {
    // Brings both file shapes to one content type. It moves handles out of a composed file, so it
    // can be called just once.
    const auto content = [&]() -> sd::PerformanceContent {
        if (auto* tempo = std::get_if<synth::MusicalClockDocument>(&file.content)) {
            return sd::PerformanceContent{
                tempo->tempo(), dsp::SharedHandle<synth::AutomationDocument>(std::nullopt, tempo->automation()),
                dsp::SharedHandle<synth::PerformanceProject>(std::nullopt, tempo->project())};
        }
        auto& composed = std::get<ComposedPerformance>(file.content);
        // The empty tempo matters later: performance_view classes content that has a tempo as
        // Tempo, whatever the file kind says.
        return sd::PerformanceContent{std::nullopt, std::move(composed.automation), std::move(composed.playback)};
    };
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto authoring,
        PerformanceAuthoring::open(sd::PerformanceContentHandle(std::nullopt, content()), kPerformanceHistoryEntries,
                                   kPerformanceHistoryBytes, stream_of(stream)),
        error_message);
    return authoring;
}

Result<PerformanceFileOutcome, std::string> run(file_task::Open& open) {
    ORRIN_ASSIGN_OR_RETURN(PerformanceFile file, read_performance_file(open.path, open.stream));
    // Read out first, because the next step moves file away.
    const Kind kind = file.kind;
    ORRIN_ASSIGN_OR_RETURN(PerformanceAuthoring authoring, open_file(std::move(file), open.stream));
    return file_outcome::Opened{std::move(open.path), kind,
                                std::make_shared<PerformanceAuthoring>(std::move(authoring))};
}

Result<PerformanceFileOutcome, std::string> run(file_task::Save& save) {
    const sd::PerformanceContent& content = *save.performance;
    // Checks automation and project together before anything is written, so saving only the
    // automation still fails when the binding of the project is refused.
    ORRIN_TRY(check_performance_bindings(ComposedPerformance{content.automation, content.project}, save.stream));
    switch (save.kind) {
        case Kind::Tempo: {
            // Creating and encoding the document both come before the write, so a failure in
            // either leaves the file on disk as it was.
            ORRIN_ASSIGN_OR_RETURN_WITH(
                auto document, synth::MusicalClockDocument::create(content.tempo, content.automation), error_message);
            ORRIN_ASSIGN_OR_RETURN_WITH(const auto bytes, document.encode(), error_message);
            ORRIN_TRY(write_file_through_temp(save.path, bytes));
            break;
        }
        case Kind::Automation: ORRIN_TRY(save_automation_file(save.path, *content.automation)); break;
        case Kind::Project: ORRIN_TRY(write_performance_project(save.path, *content.project)); break;
    }
    // Identity and revision go back exactly as they were when the save started; finish compares
    // them with the state of that later moment.
    return file_outcome::Saved{std::move(save.path), save.kind, save.identity, save.revision};
}

Result<PerformanceFileOutcome, std::string> run(file_task::ExportWav& export_wav) {
    ORRIN_TRY(export_performance_wav(export_wav.path, *export_wav.project, export_wav.stream, export_wav.links));
    return file_outcome::WavExported{std::move(export_wav.path)};
}

Result<PerformanceFileOutcome, std::string> run(file_task::ExportProject& export_project) {
    // The project writer is not given the stream, so the binding has to be checked here, before
    // the file is written.
    ORRIN_TRY(check_stream_binding(*export_project.project, export_project.stream));
    ORRIN_TRY(write_performance_project(export_project.path, *export_project.project));
    return file_outcome::ProjectExported{std::move(export_project.path)};
}

// Fills the slot without looking at it, so callers must already have found it empty. The closure
// is mutable because the task is moved out of it when the job runs.
void start_file_task(PerformanceState& state, PerformanceFileTask task) {
    state.task = spawn_background_job(state.starter, "performance-file", [task = std::move(task)]() mutable {
        return run_performance_file_task(std::move(task));
    });
}

PerformanceTaskEvent message(std::string text) { return task_event::Message{std::move(text)}; }

// Applies the result of a file job to the state. Opened and Saved change it; the two exports only
// report their path.
PerformanceTaskEvent finish(PerformanceState& state, Result<PerformanceFileOutcome, std::string> result) {
    if (!result) return message(std::move(result).error());
    return std::visit(
        [&](auto& done) -> PerformanceTaskEvent {
            using T = std::decay_t<decltype(done)>;
            if constexpr (std::is_same_v<T, file_outcome::Opened>) {
                // The path is copied here because the event below still needs it. The final false
                // records that the content matches the file just read.
                const auto installed =
                    install_performance(state, std::move(*done.authoring), done.path, done.kind, false);
                if (!installed) return message(installed.error());
                return task_event::Opened{std::move(done.path)};
            } else if constexpr (std::is_same_v<T, file_outcome::Saved>) {
                if (!state.authoring) return message(std::string(kPerformanceGoneText));
                // The file has been written, but with content that is no longer current. A save
                // started at revision 7 that is collected at revision 8 gives this message, and
                // the unsaved flags, path and kind stay as they were.
                if (done.identity != state.identity || done.revision != authoring_revision(*state.authoring)) {
                    return message(std::string(kOlderDocumentText));
                }
                // Both flags have to be cleared, since performance_view reports unsaved changes
                // when either one is set.
                state.authoring->mark_saved();
                state.unsaved = false;
                state.file_path = done.path;
                state.file_kind = done.kind;
                return task_event::Saved{std::move(done.path)};
            } else if constexpr (std::is_same_v<T, file_outcome::WavExported>) {
                return task_event::WavExported{std::move(done.path)};
            } else {
                return task_event::ProjectExported{std::move(done.path)};
            }
        },
        *result);
}

// The job worked from a request and not from the live authoring, so the edit takes effect only
// when consume accepts the transaction. A refusal becomes a message.
PerformanceTaskEvent finish(PerformanceState& state, const std::string& label,
                            Result<sd::PerformanceTransaction, std::string> result) {
    if (!result) return message(std::move(result).error());
    if (!state.authoring) return message(std::string(kPerformanceGoneText));
    auto advanced = state.authoring->consume(std::move(*result));
    if (!advanced) return message(error_message(advanced.error()));
    return task_event::AppliedLocally{label, *advanced};
}

}  // namespace

std::uint64_t authoring_revision(const PerformanceAuthoring& authoring) noexcept { return authoring.counter(); }

// Names a running task ahead of a missing performance. The pointer leads into state.authoring and
// must not be kept past a close or an install, which end that object.
Result<PerformanceAuthoring*, std::string> require_open_performance(PerformanceState& state) {
    if (!slot_empty(state)) return std::unexpected(std::string(kTaskRunningText));
    if (!state.authoring) return std::unexpected(std::string(kNoPerformanceText));
    return &*state.authoring;
}

Status<std::string> start_performance_open(PerformanceState& state, std::string path) {
    ORRIN_TRY(require_empty_and_saved(state, kFinishBeforeOpenText));
    start_file_task(state, file_task::Open{std::move(path), state.stream});
    return {};
}

// Uses the text after the last dot: "take.1.BNPROJ" gives "BNPROJ", which folds to "bnproj" and so
// to Project. A path such as "my.set/take" gives "set/take", which matches nothing and returns an
// empty optional.
std::optional<PerformanceFileKind> file_kind_of_path(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string extension(path.substr(dot + 1));
    if (!valid_utf8(extension)) return std::nullopt;
    for (char& c : extension) {
        // Folds ASCII letters only, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (extension == "bntempo") return Kind::Tempo;
    if (extension == "bnauto") return Kind::Automation;
    if (extension == "bnproj" || extension == "bnproject") return Kind::Project;
    return std::nullopt;
}

Status<std::string> start_performance_save(PerformanceState& state, std::string path) {
    ORRIN_ASSIGN_OR_RETURN(PerformanceAuthoring * authoring, require_open_performance(state));
    const Kind editable = performance_view(state).editable_kind;
    // A path without a known extension is saved in the kind the document already has.
    const Kind target = file_kind_of_path(path).value_or(editable);
    // A Tempo document can go only to a tempo file, and an Automation document cannot go to a
    // project file. Other pairs pass, for example Automation saved as Tempo.
    if (target != Kind::Tempo && editable == Kind::Tempo) return std::unexpected(std::string(kTempoElsewhereText));
    if (target == Kind::Project && editable == Kind::Automation) {
        return std::unexpected(std::string(kCurvesAsProjectText));
    }
    // Content, identity and revision are captured at the same moment, so the finished save can be
    // matched to exactly what it wrote.
    start_file_task(state, file_task::Save{std::move(path), authoring->current().content, state.identity,
                                           authoring_revision(*authoring), target, state.stream});
    return {};
}

Status<std::string> start_performance_export(PerformanceState& state, std::string path, std::uint8_t kind) {
    ORRIN_ASSIGN_OR_RETURN(PerformanceAuthoring * authoring, require_open_performance(state));
    auto project = authoring->current().content->project;
    // Zero selects the WAV export; other values, 1 as well as 200, select the project export.
    if (kind == 0) {
        start_file_task(
            state, file_task::ExportWav{std::move(path), std::move(project), state.stream, state.starter->wav_links()});
    } else {
        start_file_task(state, file_task::ExportProject{std::move(path), std::move(project), state.stream});
    }
    return {};
}

Status<std::string> start_performance_edit(PerformanceState& state, std::string label,
                                           std::vector<sd::PerformanceEdit> edits) {
    ORRIN_ASSIGN_OR_RETURN(PerformanceAuthoring * authoring, require_open_performance(state));
    // The request is built here, before the job starts, so the job does not have to reach into the
    // live authoring.
    auto job = spawn_background_job(state.starter, "performance-edit",
                                    [request = authoring->request(label), edits = std::move(edits)]() mutable {
                                        return run_performance_edit(std::move(request), edits);
                                    });
    // The label is moved only now, because building the request above still needed it.
    state.task = EditTask{std::move(label), std::move(job)};
    return {};
}

namespace {

Result<PerformanceAuthoring*, std::string> require_saved_controls(PerformanceState& state, PlaybackSession& session) {
    // Tested first, so this text is returned even when the slot is also busy or no performance is
    // open.
    if (!saved_controls_usable(performance_view(state), session.state())) {
        return fail(std::string(kSavedUpdateUnusableText));
    }
    return require_open_performance(state);
}

}  // namespace

Status<std::string> start_saved_history_action(PerformanceState& state, PlaybackSession& session, bool redo) {
    ORRIN_ASSIGN_OR_RETURN(PerformanceAuthoring * authoring, require_saved_controls(state, session));
    // A refused start returns before the slot is filled, which leaves it empty for the next task.
    ORRIN_ASSIGN_OR_RETURN(state.task, SavedUpdateJob::start_history_action(state.identity, *authoring, session, redo));
    return {};
}

Status<std::string> start_saved_edit(PerformanceState& state, PlaybackSession& session, std::string label,
                                     std::vector<sd::PerformanceEdit> edits) {
    ORRIN_ASSIGN_OR_RETURN(PerformanceAuthoring * authoring, require_saved_controls(state, session));
    ORRIN_ASSIGN_OR_RETURN(state.task, SavedUpdateJob::start_edit(session, *authoring, state.identity, std::move(label),
                                                                  std::move(edits)));
    return {};
}

// Meant to be called repeatedly. It returns Nothing while a file or edit job is still running and
// also when the slot is empty; a saved update reports through its own poll and may stay in the
// slot over many calls.
PerformanceTaskEvent poll_performance_task(PerformanceState& state, PlaybackSession& session) {
    if (auto* saved = std::get_if<std::unique_ptr<SavedUpdateJob>>(&state.task)) {
        PerformanceAuthoring* authoring = state.authoring ? &*state.authoring : nullptr;
        PerformanceTaskEvent event = (*saved)->poll(state.identity, authoring, session, state.starter);
        if (const auto* confirmed = std::get_if<task_event::Confirmed>(&event)) {
            // Kept in the state so that the view can go on showing it after the job is gone, until
            // a performance is installed or closed.
            state.last_confirmed = confirmed->completion[1];
        }
        // Clearing the slot destroys the job, so this has to follow the poll and the ended()
        // query. The event is a separate value and outlives it.
        if ((*saved)->ended()) state.task = std::monostate{};
        return event;
    }
    if (auto* file = std::get_if<JobHandle<PerformanceFileOutcome>>(&state.task)) {
        if (!file->is_finished()) return task_event::Nothing{};
        // The handle leaves the slot before the slot is cleared, since file points into it. The
        // state therefore counts as idle while the result is applied, and a failed job frees the
        // slot too.
        JobHandle<PerformanceFileOutcome> job = std::move(*file);
        state.task = std::monostate{};
        return finish(state, std::move(job).join());
    }
    if (auto* edit = std::get_if<EditTask>(&state.task)) {
        if (!edit->job.is_finished()) return task_event::Nothing{};
        // Takes the label along with the job, because finish reports it in the AppliedLocally
        // event.
        EditTask task = std::move(*edit);
        state.task = std::monostate{};
        return finish(state, task.label, std::move(task.job).join());
    }
    return task_event::Nothing{};
}

// Drops a saved update that is being retained. False means there was none to drop, true that the
// slot is now free, and an error that audio is running or opening. Only the slot changes; the
// authoring and the last confirmed value stay.
Result<bool, std::string> keep_unconfirmed_draft(PerformanceState& state, PlaybackSession& session) {
    auto* saved = std::get_if<std::unique_ptr<SavedUpdateJob>>(&state.task);
    if (saved == nullptr || !(*saved)->retained()) return false;
    const PlaybackSnapshot status = session.state();
    if (status.audio_running || status.audio_opening) return std::unexpected(std::string(kStopAudioText));
    state.task = std::monostate{};
    return true;
}

// Refuses only while the slot is occupied; unsaved changes do not stop it. The identity is kept,
// so the next install still gets a number that differs from this one.
bool close_performance(PerformanceState& state) {
    if (!slot_empty(state)) return false;
    state.authoring.reset();
    state.last_confirmed.reset();
    state.file_path.reset();
    state.unsaved = false;
    return true;
}

Status<std::string> install_performance(PerformanceState& state, PerformanceAuthoring authoring,
                                        std::optional<std::string> path, PerformanceFileKind kind, bool unsaved) {
    // Incrementing the largest value would wrap to 0 and let identities repeat, so the install is
    // refused before anything in the state changes.
    if (state.identity == std::numeric_limits<std::uint64_t>::max()) {
        return std::unexpected(std::string(kIdentitiesExhaustedText));
    }
    // Opening the same file again also gets a new identity, so a save result from the earlier copy
    // no longer matches.
    ++state.identity;
    state.authoring.emplace(std::move(authoring));
    state.last_confirmed.reset();
    state.file_path = std::move(path);
    state.file_kind = kind;
    state.unsaved = unsaved;
    return {};
}

Status<std::string> adopt_recorded_performance(PerformanceState& state, synth::PerformanceProject project) {
    ORRIN_TRY(require_empty_and_saved(state, kSaveOrDiscardText));
    ORRIN_ASSIGN_OR_RETURN_WITH(auto authoring,
                                PerformanceAuthoring::open_project(std::move(project), kPerformanceHistoryEntries,
                                                                   kPerformanceHistoryBytes, stream_of(state.stream)),
                                error_message);
    // A recording has no file yet, hence the empty path and the unsaved flag, which blocks opening
    // another performance until this one is saved or closed.
    return install_performance(state, std::move(authoring), std::nullopt, Kind::Project, true);
}

PerformanceView performance_view(const PerformanceState& state) {
    PerformanceView view;
    view.last_confirmed = state.last_confirmed;
    view.file_path = state.file_path;
    view.document_identity = state.identity;
    view.task_running = !slot_empty(state);
    view.file_kind = state.file_kind;
    // Holds when nothing is open; with an open performance it is set again below, together with
    // the dirty flag of the authoring.
    view.has_unsaved_changes = state.unsaved;
    // Only a saved update supplies a status label. File and edit tasks show through task_running
    // alone.
    if (const auto* saved = std::get_if<std::unique_ptr<SavedUpdateJob>>(&state.task)) {
        view.status_label = std::string((*saved)->status_label());
        view.retained_update = (*saved)->retained();
    }
    bool head_tempo = false;
    bool curves = false;
    if (state.authoring) {
        const PerformanceAuthoring& authoring = *state.authoring;
        view.authoring_open = true;
        view.revision = authoring_revision(authoring);
        view.has_unsaved_changes = state.unsaved || authoring.dirty();
        view.head = authoring.current().content;
        view.has_undo = !authoring.undo_entries().empty();
        view.has_redo = !authoring.redo_entries().empty();
        // back() needs a non-empty list. Without an entry the label and the permission keep their
        // defaults.
        if (view.has_undo) {
            view.undo_label = authoring.undo_entries().back().label;
            view.undo_allowed = authoring.undo_keeps_tempo();
        }
        if (view.has_redo) {
            view.redo_label = authoring.redo_entries().back().label;
            view.redo_allowed = authoring.redo_keeps_tempo();
        }
        const sd::PerformanceContent& head = *authoring.current().content;
        head_tempo = head.tempo.has_value();
        // An automation without lanes still counts as curves when its quantum differs from
        // kPlainProjectQuantum.
        curves = !head.automation->lanes().empty() || head.automation->quantum() != kPlainProjectQuantum;
    }
    // Tempo outranks Automation: a file opened as Automation whose head has a tempo is editable as
    // Tempo. When neither test holds, the view keeps its default kind.
    if (state.file_kind == Kind::Tempo || head_tempo) {
        view.editable_kind = Kind::Tempo;
    } else if (state.file_kind == Kind::Automation || curves) {
        view.editable_kind = Kind::Automation;
    }
    return view;
}

Result<PerformanceFileOutcome, std::string> run_performance_file_task(PerformanceFileTask task) {
    // Visits by non-const reference, so the run overloads can move paths out of the task, which
    // this function owns.
    return std::visit([](auto& work) { return run(work); }, task);
}

// Needs no PerformanceState, which lets it run inside a job; the returned transaction reaches the
// authoring through finish at a later poll.
Result<sd::PerformanceTransaction, std::string> run_performance_edit(sd::PerformanceEditRequest request,
                                                                     const std::vector<sd::PerformanceEdit>& edits) {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto transaction, sd::author_performance_entry(std::move(request), edits),
                                error_message);
    return transaction;
}

}  // namespace orrin::service
