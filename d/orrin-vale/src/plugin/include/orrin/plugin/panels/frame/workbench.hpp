// The plug-in's workbench frame: the design bar over the workspace (the
// circuit column with the macro strip, the patch graph and the output-effect
// strip; the observation column with the monitor above the inspector), the
// macro editor and live-signal windows. It reads the host document through a
// read-only view and changes nothing itself: every change leaves the frame as
// a request for the view coordinator, in drawing order, beside the frame's
// element records. It also keeps the selected module and the open host
// gesture in step with the document at the start of every frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/plugin/panels/host_automation/panel.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth_host/runtime/live/target.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/views/inspector/inspector.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/graph/canvas/frame.hpp"
#include "orrin/vale/workbench/mseg_editor/editor.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"
#include "orrin/vale/workbench/sequencer_editor/grid.hpp"
#include "orrin/vale/workbench/signals/global_controls.hpp"
#include "orrin/vale/workbench/signals/scope.hpp"
#include "orrin/vale/workbench/signals/views.hpp"

namespace orrin::plugin::panels::frame {

namespace wb = vale::workbench;
using host_automation::HostAutomationPanelState;
using host_automation::HostExposureView;
using host_automation::InspectorTab;

// ---- Element ids and sizes ----

inline constexpr std::string_view kProductName = "Orrin Vale";
inline constexpr std::string_view kEffectsHeightKey = "workbench-effects-height";
inline constexpr float kEffectsDefault = 90.0f;
inline constexpr float kEffectsMin = 72.0f;
inline constexpr float kGraphMin = 180.0f;
inline constexpr float kEffectsHandleMax = 8.0f;
inline constexpr float kInspectorMargin = 10.0f;
inline constexpr float kLiveSignalsGap = 6.0f;
inline constexpr float kChooseSoundIconBox = 8.0f;
inline constexpr std::uint8_t kChooseSoundIcon = 5;
inline constexpr std::string_view kSignalPathLabel = "Signal path";

// ---- What the frame reads ----

// Built afresh by the editor frame for each frame; read only here. The host
// document's patch and output effects are the session's current sound.
struct WorkbenchView {
    const sound_design::EditSession& session;
    bool edits_locked = false;
    std::uint32_t sample_rate = 48000;  // clamped by the editor frame
    bool can_undo = false;              // the design history's
    bool can_redo = false;
    std::optional<HostExposureView> host_exposure;
    // What the live-signal window shows; none: nothing observed yet.
    const vale::views::SignalsObservation* observation = nullptr;
    // What the frame shows instead of the session's sound: inside a host, the
    // sound with the host's current values laid over it. Edits still start
    // from the session.
    const synth::Patch* shown_patch = nullptr;
    const fx::EffectDocument* shown_effects = nullptr;
    // What all of the host's Watch panes watch; the live-signal window takes
    // it over until its user changes the probe.
    const vale::views::HostSelection* host_selection = nullptr;
    // The processor's newest output block for the monitor's scope; running
    // once the processor has rendered.
    wb::ScopeInput scope{std::nullopt, false};

    const synth::Patch& patch() const noexcept {
        return shown_patch != nullptr ? *shown_patch : session.current().patch()->document;
    }
    const fx::EffectDocument& effects() const noexcept {
        return shown_effects != nullptr ? *shown_effects : *session.current().effects();
    }
};

// ---- Requests ----

namespace requests {

// The whole gesture record, unchanged.
struct EndGesture {
    synth_host::HostTarget target;
    friend bool operator==(const EndGesture&, const EndGesture&) = default;
};
struct UndoDesignEdit {
    friend bool operator==(const UndoDesignEdit&, const UndoDesignEdit&) = default;
};
struct RedoDesignEdit {
    friend bool operator==(const RedoDesignEdit&, const RedoDesignEdit&) = default;
};
struct OpenSoundImport {
    friend bool operator==(const OpenSoundImport&, const OpenSoundImport&) = default;
};
struct LiveSignals {
    std::optional<wb::ProbeSlots> probe;  // at most eight taps
    bool open = false;
    bool changed = false;
    friend bool operator==(const LiveSignals&, const LiveSignals&) = default;
};
struct ApplyExposure {
    std::vector<synth_host::HostTarget> targets;  // in row order
    synth_host::NewTargetPolicy policy = synth_host::NewTargetPolicy::Automatic;
    synth_host::SessionRevision revision;
    friend bool operator==(const ApplyExposure&, const ApplyExposure&) = default;
};
struct UndoExposure {
    synth_host::SessionRevision revision;
    friend bool operator==(const UndoExposure&, const UndoExposure&) = default;
};
struct RedoExposure {
    synth_host::SessionRevision revision;
    friend bool operator==(const RedoExposure&, const RedoExposure&) = default;
};
// One design edit under its undo label (the Design menu's signal path).
struct DesignEdit {
    std::string label;
    sound_design::SoundEdit edit;
    friend bool operator==(const DesignEdit&, const DesignEdit&) = default;
};
// A module parameter edit of the inspector pages, merged by key. `gesture`:
// the edit is a value of the drag that opened that gesture, which goes to the
// host when the parameter is bound to a host slot.
struct ParameterEdit {
    vale::views::KeyedParameterEdit edit;
    std::optional<synth_host::HostTarget> gesture;
    friend bool operator==(const ParameterEdit&, const ParameterEdit&) = default;
};
// The inspector's topology and source edits.
struct ModuleDesignEdit {
    wb::DesignEditRequest request;
    friend bool operator==(const ModuleDesignEdit&, const ModuleDesignEdit&) = default;
};
// What a shared panel queued, passed on as it came.
struct Panel {
    wb::PanelAction action;
    friend bool operator==(const Panel&, const Panel&) = default;
};

}  // namespace requests

using WorkbenchRequest =
    std::variant<requests::EndGesture, requests::UndoDesignEdit, requests::RedoDesignEdit, requests::OpenSoundImport,
                 requests::LiveSignals, requests::ApplyExposure, requests::UndoExposure, requests::RedoExposure,
                 requests::DesignEdit, requests::ParameterEdit, requests::ModuleDesignEdit, requests::Panel>;

struct WorkbenchOutput {
    std::vector<WorkbenchRequest> requests;
    wb::NamedElementList elements;
};

// ---- What the frame keeps ----

struct WorkbenchState {
    bool selection_present = false;
    std::uint32_t selected_module = 0;
    // The host gesture a control drag opened; the whole record travels in
    // the end-gesture request.
    std::optional<synth_host::HostTarget> active_gesture;
    // The gesture was opened by a drag of the inspector's parameter rows,
    // which hand back edits, not gesture requests: it also ends once the
    // primary button is up.
    bool gesture_follows_pointer = false;
    // The parameter whose context menu ("…") is open in the inspector.
    std::optional<synth::ParameterKey> parameter_menu;
    ulvar::gui::Pos2 parameter_menu_at;
    bool parameter_menu_fresh = false;

    wb::MacroPanelState macros;
    wb::GraphPanelState graph;
    wb::NumberFieldCache graph_fields;
    wb::EffectPageState output_effects;
    vale::views::InspectorState inspector;
    wb::MsegEditorState mseg;
    bool mseg_drawn = false;
    wb::SequencerEditorState sequencer;
    bool sequencer_drawn = false;
    vale::views::LiveSignalsState live_signals;
    // The panel wants its probe sent even while closed (a retarget or a
    // watch toggle).
    bool live_signals_marked = false;
    HostAutomationPanelState host_automation;
    // Advanced in every frame whose pass already asked to be discarded when
    // the frame begins; nothing reads it yet.
    std::uint64_t frame_counter = 0;

    // Kept between frames so that a settled frame reuses their storage.
    struct Scratch {
        wb::PanelOutput panel;
        vale::views::InspectorOutput inspector;
        std::vector<host_automation::ExposureRequest> exposure;
        vale::views::SignalCatalog signals;
        const synth::Patch* signals_patch = nullptr;  // what `signals` was built from
        std::uint64_t signals_revision = 0;
    } scratch;
};

// ---- The frame ----

// The whole frame in the region's available width and `height` (what the
// host-editor header leaves) into `out`, emptied first and its storage kept.
void draw_workbench(ulvar::gui::Ui& ui, const WorkbenchView& view, WorkbenchState& state, float height,
                    WorkbenchOutput& out);

// Steps of the frame, exposed for the editor frame and the tests.
// The host target a panel's gesture acts on; none for no gesture.
std::optional<synth_host::HostTarget> host_target_of(const wb::GestureTarget& target);
// The selection after the document changed: kept while the patch has it,
// else its first node, else cleared (the id stays).
void selection_upkeep(const synth::Patch& patch, WorkbenchState& state);
// Ends the open gesture when edits are locked, the window lost the keyboard
// focus or the target no longer fits; true when it ended.
bool gesture_upkeep(const WorkbenchView& view, bool window_focused, WorkbenchState& state, WorkbenchOutput& output);
// The same over a document handed in (a patch a session cannot hold, say:
// one without modules).
bool gesture_upkeep(const synth::Patch& patch, const fx::EffectDocument& effects, bool edits_locked,
                    bool window_focused, WorkbenchState& state, WorkbenchOutput& output);
// Ends a gesture that follows the pointer once the primary button is up.
void end_pointer_gesture(bool primary_down, WorkbenchState& state, WorkbenchOutput& output);
// Whether the gesture's target still fits the document and selection.
bool gesture_target_fits(const synth_host::HostTarget& target, const synth::Patch& patch,
                         const fx::EffectDocument& effects, const WorkbenchState& state) noexcept;

// The sound name's width in the design bar: the available width less five
// item spacings, undo, redo and (when shown) the choose-sound button, never
// below 0.
struct DesignBarWidths {
    float available = 0.0f;
    float item_spacing = 0.0f;
    float button_padding = 0.0f;
    float undo_text = 0.0f;
    float redo_text = 0.0f;
    float choose_text = 0.0f;
    bool choose_shown = false;
};
float sound_name_width(const DesignBarWidths& widths) noexcept;

// Where the output-effect strip's height is kept in the GUI's memory.
ulvar::gui::Id effects_height_memory();

// The rectangle snapped to whole physical pixels (each bound × ppp, rounded,
// ÷ ppp); a bound that is not finite stays.
ulvar::gui::Rect snap_to_pixels(ulvar::gui::Rect rect, float pixels_per_point) noexcept;

// ---- The Design menu ----

// A kit menu: at top level a button opening its popup below it, inside
// another menu a submenu opening sideways; `rows` draws its content.
ulvar::gui::Response design_menu(ulvar::gui::Ui& ui, std::string_view label, FunctionRef<void(ulvar::gui::Ui&)> rows);
// The signal-path submenu ("signal-path"), "workbench-signals-open" and the
// language submenu ("workbench-language-menu").
void design_menu_entries(ulvar::gui::Ui& ui, const WorkbenchView& view, std::vector<WorkbenchRequest>& requests,
                         wb::NamedElementList& elements, const ulvar::kit::Catalog& catalog, bool& open_live_signals);
// "workbench-language:en" and "workbench-language:zh-CN".
void language_menu_entries(ulvar::gui::Ui& ui, wb::NamedElementList& elements);
// The interface language the plug-in offers: zh-CN when stored, else English.
ulvar::kit::Language offered_language(ulvar::gui::Context& ctx);

// ---- The inspector pane ----

// The module pages or the host automation panel, and "workbench-inspector".
void inspector_pane_content(ulvar::gui::Ui& ui, const WorkbenchView& view, WorkbenchState& state,
                            WorkbenchOutput& output, float height);

// ---- The watch entry ----

// The context menu of the inspector row whose "…" was pressed: the watch
// entry; drawn from the frame after the press until a pick, Esc or a click
// outside closes it.
ulvar::gui::Id parameter_menu_id();
void parameter_context_menu(ulvar::gui::Context& ctx, WorkbenchState& state, const ulvar::kit::Catalog& catalog,
                            WorkbenchOutput& output);

// "workbench-watch:{module}:{canonical name}": watch or unwatch the
// parameter's live signal; never disabled. A click toggles it and closes the
// enclosing menu.
ulvar::gui::Response watch_menu_entry(ulvar::gui::Ui& ui, vale::views::LiveSignalsState& signals, std::uint32_t module,
                                      synth::ParameterId parameter, const ulvar::kit::Catalog& catalog,
                                      wb::NamedElementList& elements);

// The panel's output appended to the frame's: its requests as panel
// requests, its elements after the frame's. A begun gesture becomes the
// active gesture, an ended one clears it.
void take_panel_output(wb::PanelOutput& panel, WorkbenchState& state, WorkbenchOutput& output);

}  // namespace orrin::plugin::panels::frame
