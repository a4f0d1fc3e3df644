/*
 * Draws the controls of the musical clock: a line with the observed tempo and position, fields for
 * both, and buttons to pause and to return to zero. Nothing is changed directly; each control adds
 * a SetMusicalTime action to the output. The fields show the time held in the playback snapshot,
 * so a change appears there once a later snapshot carries it.
 */
#include "orrin/base/format.hpp"

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/drag_value.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/toolbar/transport.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;

namespace {

constexpr float kClockWindowWidth = 430.0f;

// Callers fill in only what they change and leave the other optional empty, while the running
// state is always given. A new tempo of 90 on a running clock is sent as no position, 90 and true.
void clock_action(std::vector<AppAction>& actions, std::optional<double> position, std::optional<double> tempo,
                  bool playing) {
    actions.emplace_back(actions::SetMusicalTime{service::MusicalTime{position, tempo, playing}});
}

}  // namespace

// Any one of the three conditions is enough to lock the controls, including a clock change that is
// still awaited, so no second change is sent on top of it.
bool clock_controls_locked(const service::PlaybackSnapshot& snapshot) noexcept {
    return snapshot.audio_opening || snapshot.performance_replay || snapshot.musical.awaiting;
}

// Gives the position in its shortest form and the tempo with five decimals, so 120 reads
// "120.00000". The parts are matched by name, not by order, which lets a translation rearrange
// them.
std::string clock_observation_text(gui::Context& ctx, const ClockObservation& observation) {
    std::string quarters;
    gui::shortest_number(observation.position_quarters, quarters);
    const std::string bpm = fmt::format("{:.5f}", observation.tempo_bpm);
    const std::string_view state = ui::app_text(ctx, observation.running ? "Running" : "Paused");
    const ulvar::kit::MessageArg args[]{{"bpm", bpm}, {"state", state}, {"quarters", quarters}};
    return ui::app_text_format(ctx, "{bpm} BPM · {state} · {quarters} quarter notes", args);
}

// The status line comes from the observation, the controls from the snapshot. Without an
// observation the controls still work and are described as settings for the next session.
void musical_transport_panel(gui::Ui& ui, const service::PlaybackSnapshot& snapshot,
                             const std::optional<ClockObservation>& observation, ClockWindowState& state,
                             TransportOutput out) {
    gui::Context& ctx = ui.ctx();
    if (observation) {
        const std::string line = clock_observation_text(ctx, *observation);
        gui::Response r = gui::label(ui, line);
        gui::on_hover_text(ui, r,
                           ui::app_text(ctx, "Computed audio position; buffered output reaches the speakers later."));
    } else {
        gui::label(ui, ui::app_text(ctx, "Clock settings for the next audio session"));
    }
    const service::MusicalTime& time = snapshot.musical.time;
    // Sent along with tempo and position changes, so that editing a number neither starts nor
    // stops the clock.
    const bool playing = time.running;
    ui.add_enabled_ui(!clock_controls_locked(snapshot), [&](gui::Ui& controls) {
        controls.horizontal([&](gui::Ui& row) {
            gui::label(row, ui::app_text(ctx, "Tempo · BPM"));
            // An unset tempo is shown as 120. The comparison below uses the shown value, not the
            // stored one, so merely drawing the default sends no action.
            const double shown = time.tempo.value_or(120.0);
            double tempo = shown;
            // The cold field writes the caller's value only when an entry or drag commits.
            workbench::number_field(row, state.fields, 1, {"clock-tempo", std::nullopt, {}}, tempo,
                                    workbench::NumberFieldSettings::tempo(), out.elements);
            if (tempo != shown) {
                clock_action(out.actions, std::nullopt, tempo, playing);
            }
        });
        controls.horizontal([&](gui::Ui& row) {
            gui::label(row, ui::app_text(ctx, "Start / seek · quarter notes"));
            // Same scheme as the tempo: an unset position shows as 0, and only a value that
            // differs from the shown one is sent.
            const double shown = time.position.value_or(0.0);
            double position = shown;
            workbench::number_field(row, state.fields, 1, {"clock-position", std::nullopt, {}}, position,
                                    workbench::NumberFieldSettings::start_position(), out.elements);
            if (position != shown) {
                clock_action(out.actions, position, std::nullopt, playing);
            }
        });
        controls.horizontal([&](gui::Ui& row) {
            // The caption and the click both follow the same playing value, so the button does
            // what it says even if the clock changes later.
            const gui::Response pause = gui::button(row, ui::app_text(ctx, playing ? "Pause clock" : "Resume clock"));
            out.elements.record("clock-playing", pause);
            if (pause.clicked()) clock_action(out.actions, std::nullopt, std::nullopt, !playing);
            const gui::Response zero = gui::button(row, ui::app_text(ctx, "Return to zero"));
            out.elements.record("clock-zero", zero);
            // Sends position 0 even when the clock is already there, and keeps it running or
            // paused as it was.
            if (zero.clicked()) clock_action(out.actions, 0.0, std::nullopt, playing);
        });
    });
    // These notes lie outside the enabled scope, so they are not drawn as disabled while the
    // controls are locked. They are independent and can appear together.
    if (snapshot.musical.awaiting) gui::label(ui, ui::app_text(ctx, "Applying clock change…"));
    if (snapshot.musical.message) gui::label(ui, *snapshot.musical.message, {.color = kLightRed});
    if (snapshot.performance_replay) gui::label(ui, ui::app_text(ctx, "Replay follows its saved clock changes."));
    gui::label(ui, ui::app_text(ctx,
                                "Clock pause holds the position while audio stays running. Recording keeps "
                                "clock changes with your performance."));
}

// Shows the panel in a window as long as open is set. The window receives the caller's flag
// itself, so closing it there also clears the caller's value.
void tempo_clock_window(gui::Ui& ui, const service::PlaybackSnapshot& snapshot,
                        const std::optional<ClockObservation>& observation, ClockWindowState& state, bool& open,
                        TransportOutput out) {
    if (!open) return;
    gui::Context& ctx = ui.ctx();
    const auto shown =
        gui::Window(gui::id_of("tempo-clock-window"), ui::app_key_text(ctx, "perform.clock"))
            .default_size({kClockWindowWidth, 300.0f})
            .open(&open)
            .show(ctx, [&](gui::Ui& inner) { musical_transport_panel(inner, snapshot, observation, state, out); });
    if (shown) out.elements.record("tempo-clock-window", shown->response);
}

}  // namespace orrin::vale::app
