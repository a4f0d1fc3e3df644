/*
 * Carries out one user action on the application state. The visitor picks a handler by the
 * action's type; short ones act directly on the session or status line, while library and
 * performance actions are passed whole to their own modules. Design edits converge on commit,
 * which reports the outcome in the status text and drops field drafts on failure. Edits carrying a
 * revision and transaction are checked against the current design first, so one prepared before
 * another change is refused.
 */
#include <string>
#include <utility>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/state/design_commit.hpp"
#include "orrin/vale/state/documents.hpp"
#include "orrin/vale/state/library.hpp"
#include "orrin/vale/state/performance.hpp"
#include "orrin/vale/state/sources.hpp"
#include "orrin/vale/state/variations.hpp"

namespace orrin::vale::app {

namespace {

constexpr std::string_view kSoundChanged = "The sound changed; make this edit again";
// Audition and piano notes use separate voice numbers, so releasing one does not stop the other at
// the same pitch: piano key 60 plays on voice 2060, the audition note on 1000.
constexpr std::uint64_t kAuditionVoice = 1000;
constexpr std::uint8_t kAuditionNote = 60;
constexpr std::uint64_t kPianoVoiceBase = 2000;

// A prepared edit still applies when nothing was committed since it was made.
bool still_current(const AppState& state, std::uint64_t revision, const sound_design::EditTransaction& transaction) {
    // Both tests must pass: the revision has to match and the edit session has to accept the
    // transaction.
    return revision == state.edit.revision() && state.edit.accepts(transaction);
}

void start_audio(AppState& state) {
    state.session().start_audio(design_publication(state.edit), state.edit.revision(), false);
}

// One handler per alternative and no fallback: an action added without its
// handler does not compile.
struct Apply {
    AppState& state;
    ulvar::gui::Context& ctx;
    // The forwarding handlers leave the action untouched, so the owner receives it with its
    // contents intact. A handler that moved from its argument first would pass on an emptied
    // action.
    AppAction& whole;  // the visited action, for the owners that route it again

    void library() { apply_library_action(state, whole); }
    void performance() { apply_performance_intent(state, whole); }

    void operator()(actions::ReplaceUnreadableSettings) {
        replace_unreadable_settings(state.preference_fields());
        state.replace_unreadable = state.loaded_preferences.replace;
    }
    void operator()(actions::RequestClose) {
        // A false result keeps the window open, and neither closing flag is set.
        if (!request_close(state)) return;
        state.closing = true;
        state.close_window = true;
    }
    void operator()(actions::PrepareDesignEdit& edit) { prepare_design_edit(state, edit.label, std::move(edit.edit)); }
    void operator()(actions::PrepareDesignEditAt& edit) {
        if (!still_current(state, edit.revision, edit.transaction)) {
            state.status = kSoundChanged;
            return;
        }
        // The edit is moved out of the action, so it can be used only once.
        prepare_design_edit(state, edit.label, std::move(edit.edit));
    }
    void operator()(actions::ImportSourceFile& import) { import_source_file(state, import.request); }
    void operator()(actions::ImportScalaWithMapping) { import_scala_with_mapping(state); }
    // For a merging edit the key was filled in by LogicalFrame::take_actions when the action left
    // the queue, not by the panel that made it.
    void operator()(actions::CommitDesignEdit& edit) { commit(edit.label, edit.edits, edit.merge, edit.merge_key); }
    void operator()(actions::CommitDesignEditAt& edit) {
        if (!still_current(state, edit.revision, edit.transaction)) return refuse_stale_commit();
        // A checked commit never merges with an earlier one; with merge false,
        // commit_design_edit_action ignores the key, so 0 has no meaning here.
        commit(edit.label, edit.edits, false, 0);
    }
    void operator()(actions::CommitEditList& list) {
        commit_entries(list.label, list.entries, list.merge_mode == actions::CommitEditList::kMergeByGesture,
                       list.merge_key);
    }
    void operator()(actions::CommitEditListAt& list) {
        if (!still_current(state, list.revision, list.transaction)) return refuse_stale_commit();
        commit_entries(list.label, list.entries, false, 0);
    }
    // The panel that made the edit rebuilds from the design as it is now.
    void refuse_stale_commit() {
        // The refresh comes first so that the refusal text is the last thing written to the
        // status.
        refresh_after_design_change(state);
        state.status = kSoundChanged;
    }
    void operator()(actions::StartAudio) {
        // A running performance task blocks the start, and the user is asked to let it finish
        // first.
        if (service::performance_view(state.performance).task_running) {
            state.status = "Finish the pending saved performance update first";
            return;
        }
        start_audio(state);
    }
    void operator()(actions::StopAudio) {
        state.session().stop_audio(design_publication(state.edit), state.edit.revision());
        // Held computer keys are forgotten along with the audio, so a key still marked as down
        // does not block its note after a restart.
        state.panels.piano.computer_keys.clear();
    }
    void operator()(actions::SetMusicalTime& change) {
        if (auto refused = state.session().set_musical_time(change.time); !refused) {
            state.status = std::move(refused.error());
            return;
        }
        // An accepted change may still be waiting to take effect, so the state is read again after
        // the call to choose between the two messages.
        state.status = state.session().state().musical.awaiting ? "Applying clock change" : "Clock settings updated";
    }
    void operator()(actions::ApplyMidiRouting& routing) {
        if (auto refused = state.session().set_midi_routing(routing.routing); !refused) {
            state.status = std::move(refused.error());
            return;
        }
        state.status = "MIDI routing applied; start audio, then choose a port and Connect";
    }
    void operator()(actions::MidiPortRequest& request) {
        if (!state.session().send_request(std::move(request.request))) {
            state.status = "MIDI request queue full; try again";
        }
    }
    void operator()(actions::SetObservationTarget& target) {
        state.session().set_observation_target(target.selection, state.edit.current().patch());
    }
    // The selection comes with the observation it was made for, and both are handed to the session
    // together.
    void operator()(actions::UpdateObservedStatus& update) {
        state.session().set_replay_selection(update.observation, update.selection);
    }
    void operator()(actions::ApplyDocumentText) { apply_document_text(state); }
    void operator()(actions::RefreshDocumentText) { refresh_document_text(state); }
    void operator()(actions::Undo) { undo_design(state); }
    // An empty request stands for a new sound; OpenSound sends the same kind of request with a
    // path filled in.
    void operator()(actions::NewSound) { request_open_sound(state, {}); }
    void operator()(actions::OpenSound) {
        auto answer = state.file_dialogs->open_file({"Open sound", {sound_filter()}});
        if (!answer) {
            state.status = answer.error().message();
            return;
        }
        // The dialog has three outcomes: an error is shown, an empty answer changes nothing, and a
        // chosen path becomes an open request.
        if (*answer) request_open_sound(state, {**answer, std::nullopt});
    }
    void operator()(actions::OpenPendingDiscarding) { open_pending(); }
    void operator()(actions::OpenPendingAfterSave) {
        // A failed save leaves pending_open in place, so the request is not lost and can still be
        // answered.
        if (save_sound(state, false)) open_pending();
    }
    void operator()(actions::CancelPendingOpen) { state.pending_open.reset(); }
    // The close guard's "Discard and close" and "Keep editing".
    void operator()(actions::CloseWindow) {
        state.closing = true;
        state.close_window = true;
    }
    void operator()(actions::CancelClose) { state.close_guard = false; }
    void open_pending() {
        // The request is taken out before it is opened, so it runs once, and a second call finds
        // nothing to do. Clearing it afterwards could also erase a request set during the opening.
        auto request = std::exchange(state.pending_open, std::nullopt);
        if (request) open_sound_or_new(state, *request);
    }
    void operator()(actions::Redo) { redo_design(state); }
    void operator()(actions::LoadFactorySound sound) { load_factory_sound(state, sound.index); }
    void operator()(actions::SaveSound) { save_then_close(false); }
    void operator()(actions::SaveSoundAs) { save_then_close(true); }
    void operator()(actions::ExportPreview) { export_preview(state); }
    void operator()(actions::GenerateVariations) { show(generate_variations(state)); }
    void operator()(actions::ApplyVariationCandidate) { show(apply_variation_candidate(state)); }
    void operator()(actions::ExportCandidatePreview) { export_candidate_preview_action(state); }
    void show(std::optional<std::string> refusal) {
        if (refusal) state.status = std::move(*refusal);
    }
    // A save asked for by the close dialog closes the window once it saved.
    void save_then_close(bool ask) {
        // The save is evaluated first and happens in any case. The window closes only if it
        // succeeded, the close dialog is up and check_close_preconditions reports no obstacle; an
        // ordinary save with no dialog therefore leaves the window open.
        if (!save_sound(state, ask) || !state.close_guard || check_close_preconditions(state)) return;
        state.closing = true;
        state.close_window = true;
    }
    void operator()(actions::Audition audition) { send_note(state, kAuditionVoice, kAuditionNote, !audition.down); }
    void operator()(actions::PianoKey key) {
        if (key.pressed) {
            const service::PlaybackSnapshot snapshot = state.session().state();
            // Only a press can start the audio. The opening state counts as started, so quick
            // presses during startup do not start it again.
            if (!snapshot.audio_running && !snapshot.audio_opening) start_audio(state);
        }
        send_note(state, kPianoVoiceBase + key.note, key.note, !key.pressed);
    }
    // All direct design edits end here, whether they came as a ready list of edits or as control
    // values.
    void commit(std::string_view label, std::span<const sound_design::SoundEdit> edits, bool merge,
                std::uint64_t merge_key) {
        auto changed = commit_design_edit_action(state, label, edits, merge, merge_key);
        if (!changed) {
            // The panels' drafts were based on values the design did not accept, so they are
            // discarded and the fields can show the real ones again.
            drop_design_drafts(state);
            state.status = changed.error().message();
            return;
        }
        // False means the commit went through without changing anything, so the previous status
        // stays.
        if (*changed) state.status = kDesignUpdated;
    }
    void commit_entries(std::string_view label, const std::vector<ControlValue>& entries, bool merge,
                        std::uint64_t merge_key) {
        // The whole list is converted before anything is committed. If the third of five entries
        // cannot be converted, none of the five is applied.
        std::vector<sound_design::SoundEdit> edits;
        edits.reserve(entries.size());
        for (const ControlValue& entry : entries) {
            auto edit = edit_list_entry_edit(entry);
            if (!edit) {
                drop_design_drafts(state);
                state.status = "This control cannot be edited";
                return;
            }
            edits.push_back(std::move(*edit));
        }
        // One commit carries the full list, so its entries share a label and a merge key instead
        // of being committed one by one.
        commit(label, edits, merge, merge_key);
    }

    void operator()(actions::ChooseLibraryFolder) { library(); }
    void operator()(actions::RefreshLibrary) { library(); }
    void operator()(actions::SelectLibraryEntry&) { library(); }
    void operator()(actions::SaveCurrentSoundToLibrary) { library(); }
    void operator()(actions::SaveCandidateToLibrary) { library(); }
    void operator()(actions::SaveLibraryMetadata) { library(); }
    void operator()(actions::ApplyLibrarySound) { library(); }
    void operator()(actions::ExportLibraryPreview) { library(); }
    void operator()(actions::RestorePresetRecipe) { library(); }
    void operator()(actions::ImportPreset) { library(); }
    void operator()(actions::ExportPreset) { library(); }
    void operator()(actions::MoveLibrarySound) { library(); }
    void operator()(actions::DiscardLibraryEdits) { library(); }
    void operator()(actions::NewLibraryEntry) { library(); }

    void operator()(actions::RecordPerformance) { performance(); }
    void operator()(actions::OpenPerformance) { performance(); }
    void operator()(actions::SavePerformance) { performance(); }
    void operator()(actions::ReplayPerformance) { performance(); }
    void operator()(actions::ExportPerformanceWav) { performance(); }
    void operator()(actions::DiscardPerformanceAndContinue) { performance(); }
    void operator()(actions::KeepPerformance) { performance(); }
    void operator()(actions::EditPerformance&) { performance(); }
    void operator()(actions::UndoPerformanceEdit) { performance(); }
    void operator()(actions::RedoPerformanceEdit) { performance(); }
    void operator()(actions::ExportCompiledPerformance) { performance(); }
    void operator()(actions::DiscardCurveDraft) { performance(); }
    void operator()(actions::ApplyCurveDraft) { performance(); }
    void operator()(actions::NewAutomationLane) { performance(); }
    void operator()(actions::SelectAutomationLane&) { performance(); }

    // The unused tags have no action to hold.
    template <std::size_t Tag>
    void operator()(actions::Unused<Tag>&) {
        stop("internal error: entered unreachable code: an unused action tag");
    }
};

}  // namespace

// The action is taken by value, which gives the handlers an object of their own to move from. The
// visitor also keeps a reference to that object, valid for the length of this call.
void apply_action(AppState& state, AppAction action, ulvar::gui::Context& ctx) {
    std::visit(Apply{state, ctx, action}, action);
}

}  // namespace orrin::vale::app
