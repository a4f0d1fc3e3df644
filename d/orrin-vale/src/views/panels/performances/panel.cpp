/*
 * Draws the performances window and the sheet that asks about keeping a performance, and holds the
 * rules behind them. Plain functions first reduce the view and snapshot to a summary, a session
 * kind and a set of button permissions; the drawing code then follows these results. Buttons for
 * session and file work go through dialog_action_button, which records them and queues an action
 * on a click, so nothing is started or saved here directly. The window and the sheet have separate
 * flags and can be shown in the same frame.
 */
#include "orrin/vale/views/panels/performances/panel.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "orrin/base/format.hpp"

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/dialogs/surface/sheet.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/panels/sound/dialogs.hpp"

namespace orrin::vale::views {

namespace {

namespace gui = ulvar::gui;

constexpr float kPerformancesWidth = 480.0f;
constexpr float kSmallText = 11.5f;
constexpr float kNoteText = 11.0f;

// Opening counts as busy too, so a second session cannot be requested while the first is still
// starting.
bool audio_busy(const service::PlaybackSnapshot& snapshot) noexcept {
    return snapshot.audio_running || snapshot.audio_opening;
}

gui::Response note(gui::Ui& ui, std::string_view text, float size, std::optional<gui::Color32> color = {}) {
    return gui::label(ui, text, {.size = size, .color = color});
}

// The replay's total is the open performance's length: the session publishes
// only the position.
void session_status(gui::Ui& ui, const service::PlaybackSnapshot& snapshot, std::uint64_t replay_total,
                    std::vector<app::AppAction>& actions, workbench::NamedElementList& elements) {
    gui::Context& ctx = ui.ctx();
    const std::uint32_t rate = snapshot.sample_rate;
    switch (session_shown(snapshot)) {
        case SessionShown::Replay: {
            const std::string current = seconds_text(snapshot.replay_position, rate);
            // The total is never shown below the position. With no performance open the caller
            // passes 0, and a position past the known length pushes the total up with it.
            const std::string total = seconds_text(std::max(replay_total, snapshot.replay_position), rate);
            const std::array<ulvar::kit::MessageArg, 2> args{{{"current", current}, {"total", total}}};
            gui::label(ui, ui::app_text_format(ctx, "Replaying · {current} / {total} s", args));
            // Always enabled, because the Replay case already requires running audio.
            dialog_action_button(ui, actions, elements, "performance-stop", ui::app_text(ctx, "Stop replay"),
                                 app::actions::StopAudio{}, true);
            return;
        }
        case SessionShown::Recording: {
            // The dereference relies on session_shown returning Recording only when the snapshot
            // holds a recording.
            const service::RecordingStatus& recording = *snapshot.recording;
            const std::string seconds = seconds_text(recording.last_frame, rate);
            const std::string commands = std::to_string(recording.command_order);
            const std::string changes = std::to_string(recording.graph_change_count);
            const std::array<ulvar::kit::MessageArg, 3> args{
                {{"seconds", seconds}, {"commands", commands}, {"changes", changes}}};
            gui::label(ui, ui::app_text_format(
                               ctx, "Recording · {seconds} s · {commands} commands · {changes} sound changes", args));
            if (const auto text = recording_note(recording)) {
                std::optional<gui::Color32> color;
                // The colour follows the gap flags alone, while the text prefers an error. An
                // error without gaps keeps the default colour, and an error with gaps shows the
                // error text in the warning colour.
                if (recording.gap_flags != 0) color = ulvar::kit::theme_for_ui(ui).warning;
                gui::label(ui, ui::app_text(ctx, *text), {.color = color});
            }
            // A recording can exist while audio is still opening; the button then stays visible
            // but disabled.
            dialog_action_button(ui, actions, elements, "performance-finish", ui::app_text(ctx, "Finish recording"),
                                 app::actions::StopAudio{}, !snapshot.audio_opening);
            return;
        }
        case SessionShown::Live: {
            const ulvar::kit::Theme theme = ulvar::kit::theme_for_ui(ui);
            const gui::Color32 base = theme.warning;
            // Darkens a channel to 55 percent, rounding down: 200 becomes 110 and 255 becomes 140.
            // The product is computed as int, so 255 * 55 does not overflow the byte before the
            // division.
            const auto scaled = [](std::uint8_t c) { return static_cast<std::uint8_t>(c * 55 / 100); };
            gui::Frame frame;
            frame.fill = gui::Color32::rgb(scaled(base.r), scaled(base.g), scaled(base.b));
            frame.corner_radius = gui::CornerRadius::same(6);
            frame.inner_margin = {10.0f, 10.0f, 7.0f, 7.0f};
            frame.show(ui, [&](gui::Ui& inner) {
                note(inner, ui::app_text(ctx, kLiveAudioNotice), kSmallText, theme.text);
                dialog_action_button(inner, actions, elements, "performance-stop-live", ui::app_text(ctx, "Stop audio"),
                                     app::actions::StopAudio{}, !snapshot.audio_opening);
            });
            return;
        }
        case SessionShown::Nothing: return;
    }
}

}  // namespace

// Returns nothing when the view has no head, and the panel takes that as its sign to leave out the
// whole block of save, replay and export buttons.
std::optional<PerformanceSummary> performance_summary(const service::PerformanceView& view) {
    if (!view.head) return std::nullopt;
    const synth::PerformanceProject& project = *(**view.head).project;
    const synth::TakeMetadata& take = project.take().metadata();
    PerformanceSummary summary;
    summary.name =
        view.file_path ? std::filesystem::path(*view.file_path).filename().string() : std::string(kNewPerformanceName);
    // Taking the smaller of start and end keeps the unsigned subtraction from wrapping. A take
    // from 48000 to 144000 has 96000 frames; one whose start lies after its end has 0.
    summary.frames = take.end_frame - std::min(take.start_frame, take.end_frame);
    summary.rate = take.sample_rate;
    summary.commands = take.command_count;
    // The replacements may be absent, which counts as no sound changes.
    summary.changes = project.replacements() ? project.replacements()->entries.size() : 0;
    // A performance without a file counts as unsaved even when the view reports no changes.
    summary.unsaved = view.has_unsaved_changes || !view.file_path;
    return summary;
}

// A rate of 0 gives "0.00" instead of dividing by zero. 96000 frames at 48000 Hz give "2.00".
std::string seconds_text(std::uint64_t frames, std::uint32_t rate) {
    const double seconds = rate == 0 ? 0.0 : static_cast<double>(frames) / static_cast<double>(rate);
    return fmt::format("{:.2f}", seconds);
}

std::string performance_summary_text(const PerformanceSummary& summary) {
    return fmt::format("{} s · {} Hz · {} commands · {} sound changes · {}", seconds_text(summary.frames, summary.rate),
                       summary.rate, summary.commands, summary.changes, summary.unsaved ? "Unsaved" : "Saved");
}

// The order of the tests matters. Recording is tested before plain running audio, since both can
// hold at once and would otherwise show as Live. Replay needs audio to be running, so a replay
// that is still opening falls through and shows nothing unless a recording is present.
SessionShown session_shown(const service::PlaybackSnapshot& snapshot) {
    if (snapshot.performance_replay && snapshot.audio_running) return SessionShown::Replay;
    if (snapshot.recording) return SessionShown::Recording;
    if (snapshot.audio_running) return SessionShown::Live;
    return SessionShown::Nothing;
}

// An error hides the missing-events text when both apply, so at most one note is shown.
std::optional<std::string> recording_note(const service::RecordingStatus& recording) {
    if (recording.error) return recording.error;
    if (recording.gap_flags != 0) return std::string(kMissingEventsText);
    return std::nullopt;
}

// Saving is allowed while audio plays or replays but not during a recording; recording and
// replaying need idle audio. Unapplied changes block saving and replaying but not a new recording.
// Whether a performance exists is not tested here, so callers must check that themselves, as the
// panel does through its summary. The panel also uses the record permission for opening a file and
// the save permission for both exports.
PerformanceButtons performance_buttons(const service::PerformanceView& view, const service::PlaybackSnapshot& snapshot,
                                       bool unapplied_changes) {
    // A running task is the slot's preparation or file task alike.
    const bool preparing = view.task_running;
    PerformanceButtons buttons;
    buttons.record = !audio_busy(snapshot) && !view.task_running;
    buttons.save = !preparing && !unapplied_changes && !snapshot.recording;
    buttons.replay = !audio_busy(snapshot) && !preparing && !unapplied_changes;
    return buttons;
}

// The action is built by the caller on every frame but moved into the queue only on a click. The
// button is recorded even when disabled, so its name stays in the element list.
gui::Response dialog_action_button(gui::Ui& ui, std::vector<app::AppAction>& actions,
                                   workbench::NamedElementList& elements, std::string_view element_id,
                                   std::string_view text, app::AppAction action, bool enabled) {
    const gui::Response response = ui.add_enabled_ui(enabled, [&](gui::Ui& inner) { return gui::button(inner, text); });
    elements.record(element_id, response);
    if (enabled && response.clicked()) actions.push_back(std::move(action));
    return response;
}

void performance_recording_panel(gui::Ui& ui, const PerformancesPanelInput& input, AutomationEditorState& editor,
                                 std::vector<app::AppAction>& actions, workbench::NamedElementList& elements) {
    gui::Context& ctx = ui.ctx();
    // Only the vertical spacing is replaced; the horizontal value is read back and kept.
    ui.set_item_spacing({ui.spacing().item_spacing.x, 7.0f});
    const auto summary = performance_summary(input.view);
    session_status(ui, input.snapshot, summary ? summary->frames : 0, actions, elements);
    const PerformanceButtons buttons = performance_buttons(input.view, input.snapshot, editor.unapplied_changes);
    ui.horizontal([&](gui::Ui& row) {
        dialog_action_button(row, actions, elements, "performance-record", ui::app_text(ctx, "Record new performance"),
                             app::actions::RecordPerformance{}, buttons.record);
        dialog_action_button(row, actions, elements, "performance-open", ui::app_text(ctx, "Open performance"),
                             app::actions::OpenPerformance{}, buttons.record);
    });
    note(ui,
         ui::app_text(ctx,
                      "Recording starts a new audio session and keeps played notes, parameter changes and sound "
                      "changes."),
         kSmallText);
    if (summary) {
        gui::separator(ui);
        // A file name is shown exactly as it is, while the placeholder for a performance without a
        // file goes through the text catalog for translation.
        gui::label(ui, input.view.file_path ? std::string_view(summary->name) : ui::app_text(ctx, summary->name));
        gui::label(ui, performance_summary_text(*summary));
        ui.horizontal_wrapped([&](gui::Ui& row) {
            dialog_action_button(row, actions, elements, "performance-save", ui::app_text(ctx, "Save performance"),
                                 app::actions::SavePerformance{}, buttons.save);
            dialog_action_button(row, actions, elements, "performance-replay", ui::app_text(ctx, "Replay performance"),
                                 app::actions::ReplayPerformance{}, buttons.replay);
            dialog_action_button(row, actions, elements, "performance-export", ui::app_text(ctx, "Export WAV"),
                                 app::actions::ExportPerformanceWav{}, buttons.save);
            // Unlike its neighbours, this button queues no action and has no enabling rule: it
            // only sets flags on the editor state, so it also responds while a session or task is
            // running.
            const gui::Response automation =
                gui::button(row, gui::ButtonOptions{.text = ui::app_text(ctx, "Automation"), .frame = false});
            elements.record("performance-automation", automation);
            if (automation.clicked()) {
                editor.window_open = true;
                editor.raise_request = true;
            }
            dialog_action_button(row, actions, elements, "performance-compiled",
                                 ui::app_text(ctx, "Export compiled performance"),
                                 app::actions::ExportCompiledPerformance{}, buttons.save);
        });
        note(ui, ui::app_text(ctx, "WAV uses the recorded sample rate and length, with stereo float samples."),
             kNoteText);
    }
    if (input.view.task_running) gui::label(ui, ui::app_text(ctx, kFileTaskText));
}

void keep_performance_dialog(gui::Context& ctx, PerformancesWindowFlags& flags, const PerformancesPanelInput& input,
                             AutomationEditorState& editor, std::vector<app::AppAction>& actions,
                             workbench::NamedElementList& elements) {
    if (flags.window_open) {
        // The window gets a local flag that is copied back after drawing, so flags.window_open
        // does not change while the panel is being laid out.
        bool open = true;
        const auto shown = gui::Window(gui::id_of("performances"), ui::app_key_text(ctx, "perform.performances"))
                               .default_pos({64.0f, 64.0f})
                               .open(&open)
                               .show(ctx, [&](gui::Ui& ui) {
                                   // 480 wide, as high as the body: a window given a size cuts what lies beyond it.
                                   const gui::Margin margin = ui.style().spacing.window_margin;
                                   // The margins are taken off the content width so that the whole
                                   // window comes to 480: with 10 on each side the body would be
                                   // 460 wide.
                                   ui.set_width(kPerformancesWidth - margin.left - margin.right);
                                   performance_recording_panel(ui, input, editor, actions, elements);
                               });
        if (shown) elements.record("performances-window", shown->response);
        flags.window_open = open;
    }
    if (!flags.keep_request) return;
    const ulvar::kit::SheetOptions options{
        .header = ulvar::kit::SheetTitled{.title = ui::app_text(ctx, "Keep your performance")},
        .id = gui::id_of("keep-performance"),
        .close_label = ui::app_text(ctx, "Close"),
        .width = 440.0f,
    };
    const service::PlaybackSnapshot& snapshot = input.snapshot;
    const bool recording = snapshot.recording.has_value();
    // Recording takes precedence over a busy session: while a recording exists session_busy is
    // false, and audio that is opening is reported as finishing instead. Without a recording the
    // same opening state counts as busy.
    const app::PerformanceConfirmation confirmation{
        .recording = recording,
        .finishing = recording && snapshot.audio_opening,
        .file_task_running = input.view.task_running,
        .session_busy = !recording && (input.session_active || snapshot.audio_opening),
        .curve_draft_open = editor.draft_pending(),
        .curve_message = editor.error.value_or(std::string()),
    };
    bool close = false;
    const ulvar::kit::SheetResponse response = ulvar::kit::sheet::show(
        options, ctx,
        [&](gui::Ui& body) {
            app::performance_confirmation_body(body, confirmation, actions, elements);
            return ulvar::kit::SheetFlags{};
        },
        [&](gui::Ui& footer) { close = gui::button(footer, ui::app_text(ctx, "Close")).clicked(); });
    // Recorded by rectangle, since the sheet's response is read here for its area and its closed
    // flag.
    elements.record_rect("keep-performance", gui::id_of("keep-performance"), response.rect);
    // The footer button and the sheet's own way of closing end alike. Clearing the request makes
    // the next call return early, so KeepPerformance is queued once per request, after whatever
    // the body queued in this frame.
    if (close || response.closed) {
        flags.keep_request = false;
        actions.push_back(app::actions::KeepPerformance{});
    }
}

}  // namespace orrin::vale::views
