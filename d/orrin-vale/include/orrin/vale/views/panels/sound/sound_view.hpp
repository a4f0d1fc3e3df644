// The sound view: how its height and width are shared between the editor,
// the docked piano, the browser and the signals view, and the body's graph
// and output-effects bands; the selection kept valid; the choose-sound button
// and its factory sounds menu.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/base/function_ref.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/state/frame.hpp"
#include "orrin/vale/state/sound_view_state.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::app {

inline constexpr float kDockedPianoFrom = 730.0f;
inline constexpr float kDockedPianoRoom = 108.0f;
inline constexpr float kBrowserFromWidth = 1320.0f;

// The editor pane's height in a view `height` high: 108 less from 730 on.
float sound_editor_pane_height(float height);
bool sound_view_docks_piano(float height);

// The body's bands for a body `body` high: the output effects (94 for a
// serial chain, 132 otherwise, shrinking to 72) and the graph (at least 120).
struct SoundBodyBands {
    float effects = 0.0f;
    float graph = 0.0f;
};
SoundBodyBands sound_body_bands(float body, bool serial_chain);

// The browser column's width in a row `width` wide: none below 1320; else
// the stored width when finite, or round(clamp(0.16 W, 192, 224)), kept to
// 176..=250.
std::optional<float> sound_browser_width(float width, std::optional<float> stored);

// The selected module this frame: kept while the design has it, else the
// design's first node, none for an empty design.
std::optional<std::uint32_t> revalidated_selected_module(const synth::Patch& design,
                                                         std::optional<std::uint32_t> selected);

// The drop-down "sound-choose" whose menu is `factory_sounds` alone, with
// the compact or full label and a down-pointing triangle.
ulvar::gui::Response choose_sound_button(ulvar::gui::Ui& ui, workbench::NamedElementList& elements, bool compact,
                                         FunctionRef<void(ulvar::gui::Ui&)> factory_menu);
// The factory sound menu: one row per factory sound in index order, recorded
// as "sound-factory:{key}"; a click queues LoadFactorySound and closes the
// menu.
void factory_sound_menu(ulvar::gui::Ui& ui, std::vector<AppAction>& actions, workbench::NamedElementList& elements);
// The "sound.factory_sounds" heading over a scroll area at most 350 high
// holding the factory sound menu.
void factory_sounds_section(ulvar::gui::Ui& ui, FunctionRef<void(ulvar::gui::Ui&)> factory_menu);

// What the sound view hosts, drawn by their own views; each draws into the
// region it is handed.
struct SoundViewHosts {
    FunctionRef<void(ulvar::gui::Ui&)> transport_toolbar;
    FunctionRef<void(ulvar::gui::Context&)> tool_windows;  // the about sheet and the tool windows
    FunctionRef<void(ulvar::gui::Ui&, bool disabled)> connection_rows;
    FunctionRef<void(ulvar::gui::Ui&)> sound_browser;
    FunctionRef<void(ulvar::gui::Ui&)> signals_view;
    FunctionRef<void(ulvar::gui::Ui&)> docked_piano;
    FunctionRef<void(ulvar::gui::Context&, ulvar::gui::Rect clip)> live_signals;
    FunctionRef<void(ulvar::gui::Ui&)> macro_strip;
    FunctionRef<void(ulvar::gui::Ui&)> graph_panel;
    FunctionRef<void(ulvar::gui::Ui&)> output_effects;
};

struct SoundViewOutput {
    std::vector<AppAction> actions;
    workbench::NamedElementList elements;
};

// The whole sound view in `ui`'s area, into `out` (emptied first; a kept
// output records a settled frame into the storage of the frame before).
void sound_view_frame(ulvar::gui::Ui& ui, const FrameView& view, AppState& state, SoundViewState& sound,
                      const SoundViewHosts& hosts, SoundViewOutput& out);
// The header band, the graph and the output effects in `height` points.
void sound_editor_body(ulvar::gui::Ui& ui, AppState& state, SoundViewState& sound, const SoundViewHosts& hosts,
                       workbench::NamedElementList& elements, float height);
// The browser beside the signals view from 1320 wide, else the signals view.
void sound_browser_split(ulvar::gui::Ui& ui, const SoundViewHosts& hosts, SoundViewOutput& out, float height);

// The application's sound view: `sound_view_frame` over the real hosts (the
// transport toolbar with the sound header, the sound rail, the output scope,
// the docked piano, the macro strip and editor, the graph canvas panel, the
// output effects pane, the voice & performance window), its actions and
// elements appended to the frame's.
void app_sound_view(ulvar::gui::Ui& ui, const FrameView& view, AppState& state, std::vector<AppAction>& actions);

}  // namespace orrin::vale::app
