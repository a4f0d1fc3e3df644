/*
 * Handles the user's performance actions and guards the steps that would replace or close the
 * current performance: recording anew, opening a file and closing the window. Such a step is
 * requested first, parked in the pending slot if unsaved work or a draft stands in the way, and
 * run later once the work is saved or discarded. Saving, rendering and exporting follow another
 * path: a dialog picks the file, then a function that can refuse starts the job. Refusals travel
 * as optional text, where an empty value means the job was started. Closing has further checks of
 * its own, for background preparation, preset metadata and an unsaved design.
 */
#include <array>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/service/playback/replay/saved_source_token.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/state/performance.hpp"

namespace orrin::vale::app {

namespace {

namespace shell = ulvar::shell;
using service::PerformanceFileKind;

constexpr std::string_view kFinishFirst = "Finish audio and the current file task first";
constexpr std::string_view kFinishRecordingSaving = "Finish recording before saving";
constexpr std::string_view kFinishRecordingExporting = "Finish recording before exporting";

// What every performance operation checks first, read once.
struct Situation {
    service::PlaybackSnapshot snapshot;
    service::PerformanceView view;
    bool active = false;
    bool draft = false;

    // The values describe one moment. Build a new one after any call that may change the session,
    // the performance or the draft.
    static Situation of(AppState& state) {
        return {state.session().state(), service::performance_view(state.performance), state.session().is_active(),
                state.automation.draft_pending()};
    }
};

// Compares content and not edit history, so a design edited back to its saved content counts as
// saved.
bool design_unsaved(const AppState& state) { return state.edit.current().digest() != state.edit.saved().digest(); }

void close_now(AppState& state) {
    state.closing = true;
    state.close_window = true;
}

// The shell cancels the close of every frame that does not ask to close.
void cancel_close(AppState& state) { state.close_window = false; }

// A cancelled dialog gives nothing; an unavailable one says so in the status.
std::optional<std::string> chosen_save_path(AppState& state, std::string_view title, std::string_view filter,
                                            std::string_view extension, std::string_view name) {
    auto answer = state.file_dialogs->save_file(
        {std::string(title), {{std::string(filter), {std::string(extension)}}}, std::string(name)});
    if (!answer) {
        state.status = answer.error().message();
        return std::nullopt;
    }
    return std::move(*answer);
}

// An empty refusal means success here, the opposite sense of a Status; refusal_of converts between
// the two.
void status_of(AppState& state, std::optional<std::string> refusal, std::string_view success) {
    state.status = refusal ? std::move(*refusal) : std::string(success);
}

std::optional<std::string> refusal_of(Status<std::string> started) {
    if (started) return std::nullopt;
    return std::move(started.error());
}

void open_performance(AppState& state) {
    static const std::vector<std::string> kExtensions{"bnproj", "bnproject", "bnauto", "bntempo"};
    auto answer = state.file_dialogs->open_file({"Open performance", {{"Brenik performance", kExtensions}}});
    if (!answer) {
        state.status = answer.error().message();
        return;
    }
    // The outer result tells whether the dialog worked, the inner optional whether a file was
    // chosen. The path goes through a transition, so unsaved work is asked about before the file
    // replaces it.
    if (*answer) request_performance_transition(state, transition::Open{std::move(**answer)});
}

void replay_performance(AppState& state) {
    const Situation now = Situation::of(state);
    // The head is dereferenced below, so a view without one must return here, like a busy or
    // unfinished state.
    if (now.view.task_running || now.draft || now.active || !now.view.authoring_open || !now.view.head) return;
    // The identity and revision tell the session which state of the document it is playing.
    const service::PerformanceStartOptions options{1, now.view.document_identity, now.view.revision};
    if (state.session().start_performance(service::shared_project((*now.view.head)->project), options)) {
        // The held computer keys are cleared only if the replay really started.
        state.panels.piano.computer_keys.clear();
    }
}

void export_performance_wav(AppState& state) {
    // Asked before the dialog opens, so nobody picks a file for an export that would be refused
    // anyway. render_performance_wav makes its own checks after the dialog.
    if (state.session().state().recording) {
        state.status = kFinishRecordingExporting;
        return;
    }
    auto path = chosen_save_path(state, "Export performance", "Stereo float WAV", "wav", "performance.wav");
    if (path)
        status_of(state, render_performance_wav(state, std::move(*path)), "Rendering performance in the background");
}

// If the performance cannot be closed, the draft and the pending step both stay, and the user can
// choose again.
void discard_and_continue(AppState& state) {
    if (state.session().is_active()) return;
    if (!service::close_performance(state.performance)) return;
    // Has to precede the pending step, because open_performance_file refuses while a draft is
    // pending.
    state.automation.reset_panel_state();
    // Takes the step out of the slot before running it, so it cannot run twice. It is run directly
    // and not requested again, as the work that held it back is gone.
    if (auto pending = std::exchange(state.pending_performance, std::nullopt)) {
        run_performance_transition(state, std::move(*pending));
    }
}

void export_compiled(AppState& state) {
    if (state.automation.draft_pending() || state.session().is_active()) return;
    auto path = chosen_save_path(state, "Export compiled performance", "Compiled performance", "bnproj",
                                 "performance-compiled.bnproj");
    if (path) status_of(state, export_compiled_performance(state, std::move(*path)), "Exporting compiled performance");
}

void apply_curve_draft(AppState& state) {
    // Reads the draft texts and checks the revision; on refusal the draft is left as it was for
    // correction.
    auto edits = views::performance_draft_guard(state.automation, service::performance_view(state.performance));
    if (!edits) {
        state.status = std::move(edits.error());
        return;
    }
    apply_performance_edit(state, std::string(kEditCurvesLabel), std::move(*edits));
}

void discard_curve_draft(AppState& state) {
    // Three outcomes are told apart: an error becomes the status, true means the draft was kept
    // for another try, and false means there was no such draft to keep, so an ordinary discard may
    // follow.
    auto kept = service::keep_unconfirmed_draft(state.performance, state.session());
    if (!kept) {
        state.status = std::move(kept.error());
    } else if (*kept) {
        state.automation.error.reset();
        state.status = "Curve draft kept; Apply explicitly to retry";
    } else if (service::performance_view(state.performance).task_running) {
        state.status = "Wait for the pending curve update before discarding";
    } else {
        state.automation.reset_panel_state();
    }
}

// Visits an action with one overload for each performance intent. The action is passed by
// reference, which lets the edit overload move the label and edits out; the caller's action is
// spent afterwards.
struct Intent {
    AppState& state;

    void operator()(actions::RecordPerformance) { request_performance_transition(state, transition::Record{}); }
    void operator()(actions::OpenPerformance) { open_performance(state); }
    void operator()(actions::SavePerformance) { save_performance(state); }
    void operator()(actions::ReplayPerformance) { replay_performance(state); }
    void operator()(actions::ExportPerformanceWav) { export_performance_wav(state); }
    void operator()(actions::DiscardPerformanceAndContinue) { discard_and_continue(state); }
    // Drops only the waiting step; the performance and its draft remain untouched.
    void operator()(actions::KeepPerformance) { state.pending_performance.reset(); }
    void operator()(actions::EditPerformance& edit) {
        apply_performance_edit(state, std::move(edit.label), std::move(edit.edits));
    }
    void operator()(actions::UndoPerformanceEdit) { step_performance_history(state, false); }
    void operator()(actions::RedoPerformanceEdit) { step_performance_history(state, true); }
    void operator()(actions::ExportCompiledPerformance) { export_compiled(state); }
    void operator()(actions::DiscardCurveDraft) { discard_curve_draft(state); }
    void operator()(actions::ApplyCurveDraft) { apply_curve_draft(state); }
    void operator()(actions::NewAutomationLane& lane) { choose_automation_lane(state, lane); }
    void operator()(actions::SelectAutomationLane& lane) { choose_automation_lane(state, lane); }
    // Lets std::visit compile for the alternatives that are not performance intents. The named
    // overloads win over this template when both fit, but a new performance action without an
    // overload would still compile and stop the program here.
    template <class Other>
    void operator()(Other&) {
        stop("internal error: entered unreachable code: only performance intents are routed here");
    }
};

}  // namespace

PerformanceFileType performance_file_type(PerformanceFileKind kind) noexcept {
    switch (kind) {
        case PerformanceFileKind::Automation: return {"Editable performance", "bnauto", "performance.bnauto"};
        case PerformanceFileKind::Tempo: return {"Performance with tempo", "bntempo", "performance.bntempo"};
        // Leaves the switch for the return below, which also covers a value outside the
        // enumeration.
        case PerformanceFileKind::Project: break;
    }
    return {"Brenik performance", "bnproj", "performance.bnproj"};
}

void apply_performance_intent(AppState& state, AppAction& action) { std::visit(Intent{state}, action); }

// Running or opening audio and a running task refuse the step outright, and it is not remembered.
// Unsaved changes or a draft park it instead, replacing any step that was already waiting.
// Otherwise it runs at once.
void request_performance_transition(AppState& state, PendingPerformanceTransition transition) {
    const Situation now = Situation::of(state);
    if (now.snapshot.audio_running || now.snapshot.audio_opening || now.view.task_running) {
        state.status = kFinishFirst;
        return;
    }
    if (now.view.has_unsaved_changes || now.draft) {
        state.pending_performance = std::move(transition);
        return;
    }
    run_performance_transition(state, std::move(transition));
}

// Does not look for unsaved performance changes itself. Callers must have ruled them out, as
// request_performance_transition and run_ready_performance_transition do, or have closed the
// performance, as discard_and_continue does.
void run_performance_transition(AppState& state, PendingPerformanceTransition transition) {
    if (std::holds_alternative<transition::Record>(transition)) {
        if (state.session().start_audio(design_publication(state.edit), state.edit.revision(), true)) {
            state.panels.piano.computer_keys.clear();
            state.status = "Recording starts with a new audio session";
        }
    } else if (auto* open = std::get_if<transition::Open>(&transition)) {
        if (auto refused = open_performance_file(state, std::move(open->path))) state.status = std::move(*refused);
    } else {
        // The remaining alternative is a close. The metadata or the background job may have
        // changed since the close was requested, so both are checked again, and the step is
        // dropped if one of them blocks.
        if (check_close_preconditions(state)) return;
        if (design_unsaved(state)) {
            // The performance is settled by now, but the sound design has its own unsaved state
            // and its own question to the user.
            state.close_guard = true;
        } else {
            close_now(state);
        }
    }
}

// Does nothing until the obstacles are gone, and leaves the step in the slot meanwhile, so it can
// be called repeatedly. Unlike the request, it does not count plain audio playback as an obstacle.
void run_ready_performance_transition(AppState& state) {
    if (!state.pending_performance) return;
    const Situation now = Situation::of(state);
    if (now.view.has_unsaved_changes || now.view.task_running || now.draft || now.snapshot.recording ||
        now.snapshot.audio_opening || now.active) {
        return;
    }
    // The slot is empty before the step begins, so the step runs at most once for each request.
    run_performance_transition(state, *std::exchange(state.pending_performance, std::nullopt));
}

// Returns true only if the window may close right now. Obstacles are taken in a fixed order:
// background job and metadata, then the performance, then the design. In each refused case the
// close is cancelled, since the window would otherwise go on closing.
bool request_close(AppState& state) {
    if (check_close_preconditions(state)) return false;
    const Situation now = Situation::of(state);
    if (now.active || now.snapshot.audio_opening || now.view.has_unsaved_changes || now.view.task_running ||
        now.draft) {
        // Remembers the close, so that run_ready_performance_transition can finish it after the
        // performance is saved and idle.
        state.pending_performance = transition::Close{};
        cancel_close(state);
        return false;
    }
    if (!design_unsaved(state)) return true;
    state.close_guard = true;
    cancel_close(state);
    return false;
}

// True means that closing is blocked, not that the conditions are met. In that case the close is
// already cancelled and the status tells why, so callers just return.
bool check_close_preconditions(AppState& state) {
    if (state.background_job) {
        cancel_close(state);
        state.status = "Wait for the current preparation before closing";
        return true;
    }
    if (state.panels.sound_metadata.dirty) {
        cancel_close(state);
        // Brings up the save dialog for the edits that hold up the close, so the user can deal
        // with them directly.
        state.panels.sound_metadata.save_modal_open = true;
        state.status = "Save or discard preset metadata before closing";
        return true;
    }
    return false;
}

// Returns the reason for a refusal, or nothing once the open has started in the background.
// Unsaved changes are not checked here; a request made through request_performance_transition has
// passed that check.
std::optional<std::string> open_performance_file(AppState& state, std::string path) {
    const Situation now = Situation::of(state);
    if (now.draft) return "Apply or discard curve changes before opening a performance";
    if (now.snapshot.audio_running || now.snapshot.audio_opening || now.active) {
        return "Finish audio before opening a performance";
    }
    return refusal_of(service::start_performance_open(state.performance, std::move(path)));
}

// An empty result says that the save was started, not that the file has been written.
std::optional<std::string> save_performance_file(AppState& state, std::string path) {
    if (state.automation.draft_pending()) return "Apply or discard curve changes before saving";
    if (state.session().is_active()) return std::string(kFinishRecordingSaving);
    return refusal_of(service::start_performance_save(state.performance, std::move(path)));
}

std::optional<std::string> render_performance_wav(AppState& state, std::string path) {
    if (state.automation.draft_pending()) return "Apply or discard curve changes before exporting";
    if (state.session().is_active()) return std::string(kFinishRecordingExporting);
    return refusal_of(service::start_performance_export(state.performance, std::move(path), 0));
}

std::optional<std::string> export_compiled_performance(AppState& state, std::string path) {
    if (state.automation.draft_pending() || state.session().is_active()) {
        return "Apply curve changes and finish recording before exporting";
    }
    return refusal_of(service::start_performance_export(state.performance, std::move(path), 1));
}

void save_performance(AppState& state) {
    // Comes before the dialog for the same reason as in the WAV export.
    if (state.session().state().recording) {
        state.status = kFinishRecordingSaving;
        return;
    }
    const service::PerformanceView view = service::performance_view(state.performance);
    std::optional<std::string> path;
    // The save job writes the kind the path's extension names: a path that
    // would turn the document into another kind asks for a new one.
    if (view.file_path && service::file_kind_of_path(*view.file_path).value_or(view.file_kind) == view.editable_kind) {
        path = view.file_path;
    } else {
        // For example, a document that now needs the tempo kind but came from an automation file
        // is offered "performance.bntempo". A path whose extension names no kind counts as the
        // kind the file had.
        const PerformanceFileType type = performance_file_type(view.editable_kind);
        path = chosen_save_path(state, "Save performance", type.name, type.extension, type.default_name);
    }
    if (path) status_of(state, save_performance_file(state, std::move(*path)), "Saving performance");
}

}  // namespace orrin::vale::app
