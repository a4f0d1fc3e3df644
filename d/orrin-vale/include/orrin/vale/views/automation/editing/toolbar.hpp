// When the automation editor may edit, which of its toolbar buttons are
// enabled, and the note about running audio.
#pragma once

#include <optional>
#include <string_view>

#include "orrin/service/performance/tasks.hpp"
#include "orrin/service/playback/session/session.hpp"
#include "orrin/vale/state/automation_editor_state.hpp"

namespace orrin::vale::views {

inline constexpr std::string_view kNoPerformanceEditText = "Record or open a performance to edit its control curves.";
inline constexpr std::string_view kTempoAudioNote = "Stop audio to edit tempo.";
inline constexpr std::string_view kLiveEditNote = "Changes affect upcoming audio; buffered audio plays first.";
inline constexpr std::string_view kStopAudioNote = "Stop audio to edit saved performance curves.";
inline constexpr std::string_view kNoEarlierEditText = "No earlier performance edit";
inline constexpr std::string_view kNoLaterEditText = "No later performance edit";
inline constexpr std::string_view kRemoveLaneLabel = "Remove automation lane";

// True only when the editable performance is open and no file task prepares
// it, audio runs and is neither starting nor stopping, the session's replay
// takes live control edits, and it replays this very document.
bool live_curve_edit_available(const service::PerformanceView& view, const service::PlaybackSnapshot& snapshot);

bool automation_editing_allowed(const AutomationEditorState& editor, const service::PerformanceView& view,
                                const service::PlaybackSnapshot& snapshot);

// The note under the hint, if any.
std::optional<std::string_view> automation_audio_note(const AutomationEditorState& editor,
                                                      const service::PerformanceView& view,
                                                      const service::PlaybackSnapshot& snapshot);

struct AutomationToolbar {
    bool new_lane = false;
    bool apply = false;
    bool discard = false;
    bool keep_draft = false;  // the third button reads "Keep draft"
    bool remove_lane = false;
    bool undo = false;
    bool redo = false;
    std::string_view undo_hover = kNoEarlierEditText;
    std::string_view redo_hover = kNoLaterEditText;
};
AutomationToolbar automation_toolbar(const AutomationEditorState& editor, const service::PerformanceView& view,
                                     const service::PlaybackSnapshot& snapshot);

}  // namespace orrin::vale::views
