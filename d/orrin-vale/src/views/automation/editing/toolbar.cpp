/*
 * Works out which automation edits are allowed from the editor state, the performance view and the
 * playback snapshot, and changes none of them. The live edit test feeds both the general
 * permission and the audio note, and the toolbar combines that permission with whether changes are
 * pending.
 */
#include "orrin/vale/views/automation/editing/toolbar.hpp"

namespace orrin::vale::views {

bool live_curve_edit_available(const service::PerformanceView& view, const service::PlaybackSnapshot& snapshot) {
    // The saved binding must match both identity and revision, so that the edit reaches the
    // performance being heard. If playback is bound to revision 4 and the view is at 5, live
    // editing is off.
    return view.authoring_open && !view.task_running && snapshot.audio_running && !snapshot.audio_opening &&
           snapshot.performance_replay && snapshot.saved_controls_open &&
           snapshot.saved_binding == std::pair{view.document_identity, view.revision};
}

bool automation_editing_allowed(const AutomationEditorState& editor, const service::PerformanceView& view,
                                const service::PlaybackSnapshot& snapshot) {
    if (view.task_running || snapshot.audio_opening) return false;
    // Tempo edits are refused while audio runs, even where curves could be edited live.
    if (snapshot.audio_running && editor.tempo_tab) return false;
    return !snapshot.audio_running || live_curve_edit_available(view, snapshot);
}

std::optional<std::string_view> automation_audio_note(const AutomationEditorState& editor,
                                                      const service::PerformanceView& view,
                                                      const service::PlaybackSnapshot& snapshot) {
    // Running audio is tested before opening audio, so the tempo note wins when both flags are
    // set. A running task with the audio idle gives no note, although editing is off.
    if (snapshot.audio_running) {
        if (editor.tempo_tab) return kTempoAudioNote;
        return live_curve_edit_available(view, snapshot) ? kLiveEditNote : kStopAudioNote;
    }
    if (snapshot.audio_opening) return kStopAudioNote;
    return std::nullopt;
}

AutomationToolbar automation_toolbar(const AutomationEditorState& editor, const service::PerformanceView& view,
                                     const service::PlaybackSnapshot& snapshot) {
    const bool editable = automation_editing_allowed(editor, view, snapshot);
    const bool pending = editor.unapplied_changes;
    const bool controls = !editor.tempo_tab;
    AutomationToolbar bar;
    const std::size_t lanes = view.head ? (**view.head).automation->lanes().size() : 0;
    // Unapplied changes block new, remove, undo and redo, which leaves apply and discard as the
    // ways forward.
    bar.new_lane = editable && controls && !pending && view.head && lanes < synth::kMaxAutomationLanes;
    bar.apply = editable && pending;
    // Does not depend on editable, so a retained update can be settled while a task is running, as
    // long as audio is neither running nor opening.
    bar.keep_draft = view.retained_update && !snapshot.audio_running && !snapshot.audio_opening;
    bar.discard = bar.keep_draft || (editable && pending);
    bar.remove_lane = editable && controls && !pending && editor.selected_lane.has_value();
    bar.undo = editable && !pending && view.undo_allowed;
    bar.redo = editable && !pending && view.redo_allowed;
    if (view.undo_label) bar.undo_hover = *view.undo_label;
    if (view.redo_label) bar.redo_hover = *view.redo_label;
    return bar;
}

}  // namespace orrin::vale::views
