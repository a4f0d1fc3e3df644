// The "Performances" window: the session's recording or replay, the buttons
// that record or open a performance, and the open performance's summary and
// file buttons; the "Keep your performance" dialog and the dialog button the
// application's confirmations share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/service/performance/tasks.hpp"
#include "orrin/service/playback/session/session.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/state/automation_editor_state.hpp"
#include "orrin/vale/state/window_states.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::views {

inline constexpr std::string_view kLiveAudioNotice = "Stop live audio before recording or opening a performance.";
inline constexpr std::string_view kMissingEventsText =
    "Recording has missing events; a complete project cannot be saved";
inline constexpr std::string_view kNewPerformanceName = "New performance";
inline constexpr std::string_view kFileTaskText = "Finishing performance file task…";

// What the panel shows of the open performance.
struct PerformanceSummary {
    std::string name;  // the file's name, or "New performance"
    std::uint64_t frames = 0;
    std::uint32_t rate = 48000;
    std::uint64_t commands = 0;
    std::uint64_t changes = 0;
    bool unsaved = false;
};
std::optional<PerformanceSummary> performance_summary(const service::PerformanceView& view);

// Frames as seconds with two decimals ("1.50" for 72000 at 48000 Hz).
std::string seconds_text(std::uint64_t frames, std::uint32_t rate);
// "{seconds} s · {rate} Hz · {commands} commands · {changes} sound changes · {status}"
std::string performance_summary_text(const PerformanceSummary& summary);

// The session's line: a replay, a recording or live audio.
enum class SessionShown : std::uint8_t { Nothing, Replay, Recording, Live };
SessionShown session_shown(const service::PlaybackSnapshot& snapshot);
// The warning or message under a running recording, if any.
std::optional<std::string> recording_note(const service::RecordingStatus& recording);

struct PerformanceButtons {
    bool record = false;  // "Record new performance" and "Open performance"
    bool save = false;    // also "Export WAV" and "Export compiled performance"
    bool replay = false;
};
PerformanceButtons performance_buttons(const service::PerformanceView& view, const service::PlaybackSnapshot& snapshot,
                                       bool unapplied_changes);

// A button that appends `action` to `actions` when clicked or activated.
ulvar::gui::Response dialog_action_button(ulvar::gui::Ui& ui, std::vector<app::AppAction>& actions,
                                          workbench::NamedElementList& elements, std::string_view element_id,
                                          std::string_view text, app::AppAction action, bool enabled);

struct PerformancesPanelInput {
    const service::PlaybackSnapshot& snapshot;
    const service::PerformanceView& view;
    bool session_active = false;  // a recording is held or still being collected
};

void performance_recording_panel(ulvar::gui::Ui& ui, const PerformancesPanelInput& input, AutomationEditorState& editor,
                                 std::vector<app::AppAction>& actions, workbench::NamedElementList& elements);
// The window while its flag is set, then the dialog while the request is,
// with the performance confirmation as its body.
void keep_performance_dialog(ulvar::gui::Context& ctx, PerformancesWindowFlags& flags,
                             const PerformancesPanelInput& input, AutomationEditorState& editor,
                             std::vector<app::AppAction>& actions, workbench::NamedElementList& elements);

}  // namespace orrin::vale::views
