/*
 * Decides how a performance edit, an undo or redo step, or a choice of lane is carried out, given
 * the state of the audio session and the curve draft. While audio is running, edits and history
 * steps go through the saved-controls path, which also takes the session; otherwise they act on
 * the performance alone. A session that is opening or active blocks all three. A pending draft
 * blocks history steps, lane choices and the removal of lanes, because the draft refers to its
 * lane by index.
 */
#include <algorithm>
#include <utility>

#include "orrin/service/performance/saved_update.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/state/automation_editor_state.hpp"
#include "orrin/vale/state/performance.hpp"

namespace orrin::vale::app {

namespace {

bool removes_lane(const sound_design::PerformanceEdit& edit) {
    return std::holds_alternative<sound_design::performance_edits::RemoveLane>(edit);
}

// Reports only whether the work started; a success text here does not mean that it has finished.
void started_or_refused(AppState& state, Status<std::string> started, std::string_view success) {
    state.status = started ? std::string(success) : std::move(started.error());
}

}  // namespace

void apply_performance_edit(AppState& state, std::string label, std::vector<sound_design::PerformanceEdit> edits) {
    // Other edits pass while a draft is pending, which apply_curve_draft relies on: its own list
    // holds no lane removal.
    if (state.automation.draft_pending() && std::ranges::any_of(edits, removes_lane)) {
        state.status = "Apply or discard curve changes before removing a lane";
        return;
    }
    const service::PlaybackSnapshot snapshot = state.session().state();
    if (snapshot.audio_opening || state.session().is_active()) {
        state.status = "Wait for the audio session before editing the performance";
        return;
    }
    if (snapshot.audio_running) {
        started_or_refused(
            state, service::start_saved_edit(state.performance, state.session(), std::move(label), std::move(edits)),
            "Preparing saved controls in the background");
        return;
    }
    started_or_refused(state, service::start_performance_edit(state.performance, std::move(label), std::move(edits)),
                       "Preparing performance in the background");
}

// Returns without a status when the step is not possible at the moment. With audio running the
// step is started in the background, otherwise it is applied at once.
void step_performance_history(AppState& state, bool redo) {
    const service::PlaybackSnapshot snapshot = state.session().state();
    if (snapshot.audio_opening || state.session().is_active() || state.automation.draft_pending() ||
        service::performance_view(state.performance).task_running) {
        return;
    }
    if (snapshot.audio_running) {
        started_or_refused(state, service::start_saved_history_action(state.performance, state.session(), redo),
                           "Preparing saved history in the background");
        return;
    }
    if (!state.performance.authoring) return;
    sound_design::PerformanceAuthoring& authoring = *state.performance.authoring;
    // With nothing to step to, the editor and the status stay as they are.
    if (!(redo ? authoring.redo() : authoring.undo())) return;
    // Must follow the step, so that the view read here carries the new revision and the editor is
    // rebuilt from it.
    views::reload_after_document_change(state.automation, service::performance_view(state.performance));
    state.status = "Performance history applied";
}

void choose_automation_lane(AppState& state, const AppAction& action) {
    views::AutomationEditorState& editor = state.automation;
    if (editor.draft_pending()) {
        state.status = "Apply or discard curve changes before choosing another lane";
        return;
    }
    const service::PerformanceView view = service::performance_view(state.performance);
    // Brings the editor to the current document before a lane is picked from it. It comes after
    // the draft check because a refresh does nothing over unapplied changes.
    editor.refresh_document(view);
    const service::PlaybackSnapshot snapshot = state.session().state();
    if (view.task_running || snapshot.audio_opening || state.session().is_active()) return;
    // While audio plays, only a replay of this performance bound to its saved
    // controls can take a lane.
    if (snapshot.audio_running && !service::saved_controls_usable(view, snapshot)) return;
    if (!view.head) return;
    const synth::AutomationDocument& document = *(*view.head)->automation;
    if (std::holds_alternative<actions::NewAutomationLane>(action)) {
        if (!editor.new_lane_draft(document)) editor.error = std::string(kNoSavedControlsText);
    } else if (const auto* select = std::get_if<actions::SelectAutomationLane>(&action)) {
        // An index beyond the last lane is ignored, and the open lane stays.
        editor.open_lane(document, select->lane);
    }
}

}  // namespace orrin::vale::app
