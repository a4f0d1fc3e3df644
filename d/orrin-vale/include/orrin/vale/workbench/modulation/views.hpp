// The link views beside the graph canvas: the connections window's body
// (every cable with its mapping, and a row that adds one), the inspectors of
// the selected cable and route, the parameter modulation window's body, and
// the canvas toolbar's fit and arrange buttons. Every change is queued as a
// labelled design edit; nothing edits the design in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/modulation/rules.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::sound_design {
class EditSession;
}

namespace orrin::vale::workbench {

inline constexpr std::string_view kCableMappingLabel = "Cable mapping";  // the connections window's
inline constexpr std::string_view kRemoveCableLabel = "Remove cable";
inline constexpr std::string_view kConnectModulesLabel = "Connect modules";
inline constexpr std::string_view kDisconnectModulesLabel = "Disconnect modules";
inline constexpr std::string_view kConnectModulationLabel = "Connect parameter modulation";
inline constexpr std::string_view kDisconnectModulationLabel = "Disconnect parameter modulation";

// The connections window's new cable.
struct CableDraft {
    synth::Endpoint source;  // an output
    synth::Endpoint target;  // an input
    synth::MappingValue new_scale = synth::MappingValue::binary32(1.0f);
    synth::MappingValue new_offset = synth::MappingValue::binary32(0.0f);
};

// What every link view draws with this frame.
struct LinkViewFrame {
    const synth::Patch& design;
    const ulvar::kit::Catalog& catalog;
    NumberFieldCache& fields;
    std::uint64_t owner = 0;  // the fields' owner (the design identity)
    NamedElementList& elements;
    std::vector<PanelAction>& actions;
    bool locked = false;  // the design is locked for editing
    // The design's session, for adding modules; none where modules cannot be added.
    const sound_design::EditSession* session = nullptr;
};

// A scale or offset field in its value's precision, −1000000..1000000.
ulvar::gui::Response mapping_field(ulvar::gui::Ui& ui, const LinkViewFrame& frame, std::string_view name,
                                   std::optional<std::uint64_t> index, synth::MappingValue& value);

// The body of the connections window. "connection-graph:{i}" selects the
// cable on the canvas and sets `show_graph`.
void connection_add_row(ulvar::gui::Ui& ui, const LinkViewFrame& frame, CableDraft& draft, GraphCanvasState& canvas,
                        bool& show_graph);
// The selected cable's fields on the caller's working copies of its scale and
// offset (which the connection details commit), and its move and disconnect
// buttons, whose requests it records itself.
void cable_inspector(ulvar::gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas,
                     synth::MappingValue& scale, synth::MappingValue& offset);
// The selected route's depth and offset on working copies, labelled
// "Modulation depth ({unit})" / "Offset ({unit})" when `unit` is not empty,
// and its move and disconnect buttons.
void modulation_route_inspector(ulvar::gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas,
                                std::string_view unit, synth::MappingValue& depth, synth::MappingValue& offset);

// Draws the route list of one target parameter (the front end's rows).
using RouteListView = FunctionRef<void(ulvar::gui::Ui&, const synth::ParameterKey&)>;

// The parameter modulation window's body while the draft is open; `routes`
// draws the target's routes above the new-route row.
void parameter_modulation_body(ulvar::gui::Ui& ui, const LinkViewFrame& frame, RouteDraft& draft, RouteListView routes);
// The source module and output port drop-downs of the draft.
void modulation_source_choice(ulvar::gui::Ui& ui, const LinkViewFrame& frame, RouteDraft& draft);
// "parameter-modulation-window" while `draft.open`; its close control and
// "modulation-close" clear the flag.
void parameter_modulation_window(ulvar::gui::Context& ctx, const LinkViewFrame& frame, RouteDraft& draft,
                                 RouteListView routes);

// The target chooser of one module: a search field, the count of eligible
// parameters and their list; a chosen row becomes the canvas's remembered
// target. True when a row was chosen (the caller closes the popup).
bool graph_target_choices(ulvar::gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas, std::string& search,
                          const synth::NodeSpec& module);

// "graph-fit" and "graph-arrange".
void graph_arrange_buttons(ulvar::gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas);

}  // namespace orrin::vale::workbench
