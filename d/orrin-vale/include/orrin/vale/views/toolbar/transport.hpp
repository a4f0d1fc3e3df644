// The playback controls of the standalone application: the tempo and clock
// window, the transport toolbar with its audio toggle, the docked piano and
// the MIDI input window. They change nothing in the engine themselves: each
// request is an action for after the pass.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/service/playback/session/session.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/state/window_states.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::app {

inline constexpr ulvar::gui::Color32 kLightRed = ulvar::gui::Color32::rgb(255, 128, 128);
inline constexpr ulvar::gui::Color32 kAudioRunningDot = ulvar::gui::Color32::rgb(113, 204, 160);
inline constexpr ulvar::gui::Color32 kAudioPendingDot = ulvar::gui::Color32::rgb(236, 187, 104);
inline constexpr float kToolbarCompactWidth = 1320.0f;
inline constexpr float kToolbarShortWidth = 780.0f;

// What the views of this file record into.
struct TransportOutput {
    std::vector<AppAction>& actions;
    workbench::NamedElementList& elements;
};

// ---- Clock ----

// The clock as the running output observes it.
struct ClockObservation {
    double tempo_bpm = 120.0;
    double position_quarters = 0.0;
    bool running = true;
};

// The clock controls are disabled while this holds.
bool clock_controls_locked(const service::PlaybackSnapshot& snapshot) noexcept;
// "{bpm} BPM · {state} · {quarters} quarter notes" (English form).
std::string clock_observation_text(ulvar::gui::Context& ctx, const ClockObservation& observation);

void musical_transport_panel(ulvar::gui::Ui& ui, const service::PlaybackSnapshot& snapshot,
                             const std::optional<ClockObservation>& observation, ClockWindowState& state,
                             TransportOutput out);
// Shown while `open` (the window flag the menus set); its close button clears it.
void tempo_clock_window(ulvar::gui::Ui& ui, const service::PlaybackSnapshot& snapshot,
                        const std::optional<ClockObservation>& observation, ClockWindowState& state, bool& open,
                        TransportOutput out);

// ---- Toolbar ----

enum class AudioToggle : std::uint8_t { Stopped, Pending, Running };
AudioToggle audio_toggle_phase(const service::PlaybackSnapshot& snapshot) noexcept;
// "Output buffer {:.1} ms · missed {} frames", none without output counters.
std::optional<std::string> output_buffer_line(const service::PlaybackSnapshot& snapshot);
// The toggle's hover, one line each.
std::vector<std::string> audio_toggle_hover(ulvar::gui::Context& ctx, const service::PlaybackSnapshot& snapshot);

void audio_toggle_bar(ulvar::gui::Ui& ui, const service::PlaybackSnapshot& snapshot, TransportOutput out);

struct ToolbarContent {
    // The sound header drawn inside its frame; nothing when empty.
    std::function<void(ulvar::gui::Ui&)> sound_header{};
    bool unsaved = false;
    // The choose-sound button, short when set; shown only while compact.
    std::function<void(ulvar::gui::Ui&, bool)> choose_sound{};
};
void transport_toolbar(ulvar::gui::Ui& ui, const service::PlaybackSnapshot& snapshot, const ToolbarContent& content,
                       TransportOutput out);
struct AppState;
struct FrameView;
// The editor's toolbar: the window's shortcuts (settings first), then the bar
// over the frame's snapshot.
void transport_toolbar(ulvar::gui::Ui& ui, const FrameView& view, AppState& state, const ToolbarContent& content,
                       TransportOutput out);

// ---- Piano ----

inline constexpr std::int8_t kPianoLowestShift = -2;
inline constexpr std::int8_t kPianoHighestShift = 2;
inline constexpr std::size_t kPianoKeyCount = 61;

std::uint8_t piano_first_key(std::int8_t shift) noexcept;  // 36 + 12 × shift
std::uint8_t piano_base_key(std::int8_t shift) noexcept;   // 60 + 12 × shift
// "C{2 + shift}–C{7 + shift}".
std::string octave_range_text(std::int8_t shift);
// The computer key that plays `key` from the base key, "" outside its 25 keys.
std::string_view computer_key_letter(std::uint8_t key, std::uint8_t base) noexcept;
// "C{key / 12 − 1}" for a C, else "".
std::string note_name_label(std::uint8_t key);
// Changes the shift by `step` (clamped); releases the pointer-held key first
// when it changes.
void shift_octave(PianoDockState& state, int step, std::vector<AppAction>& actions);

void octave_shifter(ulvar::gui::Ui& ui, PianoDockState& state, TransportOutput out);
void piano_dock(ulvar::gui::Ui& ui, PianoDockState& state, TransportOutput out);

// ---- MIDI ----

// The edited routing's three bytes.
service::MidiRouting edited_midi_routing(const MidiWindowState& state) noexcept;
// "Disabled", "Channel(n)" or "Mpe { lower: l, upper: u }".
std::string midi_routing_text(const service::MidiRouting& routing);
// The label of the listed port with that identifier, compared byte for byte.
const service::MidiPortInfo* listed_port(const service::MidiInputStatus& status, std::string_view id) noexcept;
bool midi_connect_enabled(const service::PlaybackSnapshot& snapshot, const service::MidiInputStatus& status,
                          const MidiWindowState& state) noexcept;

void midi_routing_apply(ulvar::gui::Ui& ui, MidiWindowState& state, TransportOutput out);
void midi_port_panel(ulvar::gui::Ui& ui, const service::PlaybackSnapshot& snapshot,
                     const service::MidiInputStatus& status, MidiWindowState& state, TransportOutput out);
// Shown while `open` (the window flag the menus set); its close button clears it.
void midi_input_window(ulvar::gui::Ui& ui, const service::PlaybackSnapshot& snapshot,
                       const service::MidiInputStatus& status, MidiWindowState& state, bool& open, TransportOutput out);

}  // namespace orrin::vale::app
