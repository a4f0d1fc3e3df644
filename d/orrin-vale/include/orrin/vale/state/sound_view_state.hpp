// What the sound view and the panels it hosts keep across frames; held by
// the application's state.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/vale/state/window_states.hpp"
#include "orrin/vale/views/inspector/inspector.hpp"
#include "orrin/vale/workbench/graph/canvas/frame.hpp"
#include "orrin/vale/workbench/modulation/rules.hpp"
#include "orrin/vale/workbench/modulation/views.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"

namespace orrin::vale::app {

// The view's own state across frames: the canvas's selected module and the
// output effects' claim on the details panel.
struct SoundViewState {
    std::optional<std::uint32_t> selected_module;
    bool effects_focus_request = false;  // one-shot, raised by the editor's content
    bool effects_focus = false;
    bool envelope_drawn = false;
    bool sequencer_drawn = false;
};

// The view and the states of its hosted panels.
struct SoundViewPanels {
    SoundViewState view;
    workbench::GraphPanelState graph;
    workbench::NumberFieldCache graph_fields;
    workbench::MacroPanelState macros;
    workbench::EffectPageState output_effects;
    // The module inspector of the selected module, in the inspector pane.
    views::InspectorState inspector;
    workbench::NumberFieldCache topology_fields;
    // What a parameter's "Modulate with a module…" asked to open.
    views::ModulationPickerRequest modulation_picker;
    // The parameter modulation window's draft and its fields.
    workbench::RouteDraft modulation_draft;
    workbench::NumberFieldCache modulation_fields;
    // The connections window's new cable and its fields.
    workbench::CableDraft connection_draft;
    workbench::NumberFieldCache connection_fields;
};

}  // namespace orrin::vale::app
