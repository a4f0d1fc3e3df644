// What is drawn at the edges of one module box: the port markers with their
// dots, rings, labels and hover help, the parameter modulation jack and the
// marker of further modulated parameters; the pointer records they fill for
// the canvas, the press handling that turns them into a connection draft,
// and the draft's cable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"

namespace orrin::vale::workbench {

// ---- Tables ----

// "audio", "Hz", "st", ... by the port's signal kind.
std::string_view port_kind_label(synth::PortSignal signal) noexcept;
ulvar::gui::Color32 port_kind_colour(synth::PortSignal signal) noexcept;
// The compact box's tag: "OSC", "VCF", "S&H", ...
std::string_view module_kind_tag(synth::NodeKindCode kind) noexcept;
// What an unwired input reads, as the catalog key: "none", "note frequency",
// "note gate", "one" or "input".
std::string_view unwired_value_key(const synth::PortFallback& fallback) noexcept;
// "Hertz", "Milliseconds", ... as hover texts name units.
std::string_view parameter_unit_name(synth::ParameterUnit unit) noexcept;

inline constexpr ulvar::gui::Color32 kJackColour = ulvar::gui::Color32::rgb(0xD3, 0xA1, 0xF5);
inline constexpr ulvar::gui::Color32 kCanEndColour = ulvar::gui::Color32::rgb(0x7B, 0xE1, 0xBC);
inline constexpr ulvar::gui::Color32 kPortLabelColour = ulvar::gui::Color32::rgb(0xD2, 0xD2, 0xD2);

// ---- Geometry (screen points; the box and the zoom from the canvas) ----

// The centre of port row i: top + ((i + 0.5) × 23 + 42) × zoom.
float port_row_centre(ulvar::gui::Rect box, std::uint32_t row, float zoom) noexcept;
// The port's marker: below zoom 1 min(max(10z, 6), 12) wide and 23z high,
// centred on its edge; from zoom 1 the node graph's port rectangle. Clipped.
ulvar::gui::Rect port_marker_rect(ulvar::gui::Rect box, std::uint32_t row, EndpointKind side, float zoom,
                                  ulvar::gui::Rect clip) noexcept;
// min(23z × 0.34, clamp(4z, 1.1, 4)).
float port_dot_radius(float zoom) noexcept;
// The jack's row centre and rectangle for a box of n port rows.
float jack_row_centre(ulvar::gui::Rect box, std::size_t rows, float zoom) noexcept;
ulvar::gui::Rect jack_rect(ulvar::gui::Rect box, std::size_t rows, float zoom, ulvar::gui::Rect clip) noexcept;
// The marker of further targets, one row below the jack.
ulvar::gui::Rect collapsed_marker_rect(ulvar::gui::Rect box, std::size_t rows, float zoom,
                                       ulvar::gui::Rect clip) noexcept;

// ---- The jack's parameter ----

// The parameter remembered by the canvas when it is this module's and takes
// routes; else the target of the design's first route ending at the module
// when it takes routes; else the kind's first parameter that does; none when
// no parameter does.
std::optional<synth::ParameterId> modulation_jack_target(const synth::Patch& design, const GraphCanvasState& state,
                                                         const synth::NodeSpec& module);
// The distinct other parameters of the module that routes target.
std::size_t routed_parameter_count(const synth::Patch& design, std::uint32_t module,
                                   std::optional<synth::ParameterId> jack);
// Where a route to (module, parameter) meets the box: its jack, or the marker
// of further targets one row lower; none unless the module exists and the
// parameter takes routes.
std::optional<ulvar::gui::Pos2> modulation_jack_geometry(const synth::Patch& design, const GraphCanvasState& state,
                                                         ulvar::gui::Pos2 origin, std::uint32_t module,
                                                         synth::ParameterId parameter);

// ---- Names and texts ----

// Into a kept buffer (replaced): "graph-out:{m}:{i}" / "graph-in:{m}:{i}",
// "graph-parameter:{m}:{parameter}", "graph-modulation-collapsed:{m}".
void port_element_name_into(std::string& out, std::uint32_t module, std::uint8_t port, EndpointKind side);
void jack_element_name_into(std::string& out, std::uint32_t module, synth::ParameterId parameter);
void collapsed_element_name_into(std::string& out, std::uint32_t module);
ulvar::gui::Id port_gui_id(std::uint32_t module, std::uint8_t port, EndpointKind side) noexcept;
ulvar::gui::Id jack_gui_id(std::uint32_t module, synth::ParameterId parameter) noexcept;

enum class DraftRole : std::uint8_t { None = 0, Anchor = 1, CanEnd = 2 };
// The endpoint's part in the open draft.
DraftRole draft_role(const ConnectionDraft& draft, const synth::Patch& design, const GraphEndpoint& endpoint) noexcept;

// "{name} · {kind}\n{body}{suffix}".
std::string port_hover_text(const ulvar::kit::Catalog& catalog, const synth::NodeSpec& module,
                            const synth::PortDescriptor& port, EndpointKind side, DraftRole role);
std::string jack_hover_text(const ulvar::kit::Catalog& catalog, const synth::NodeSpec& module,
                            const synth::ParameterDescriptor& parameter, DraftRole role);
std::string collapsed_hover_text(const ulvar::kit::Catalog& catalog, std::uint32_t module, std::size_t count);

// ---- The frame ----

// What the pointer did to this frame's endpoints; the canvas acts on them
// after every box is drawn.
struct PointerRecords {
    std::optional<GraphEndpoint> hovered;
    std::optional<GraphEndpoint> clicked;
    std::optional<GraphEndpoint> drag_start;
};

struct BoxEdgeInput {
    const synth::Patch* design = nullptr;
    const GraphCanvasState* state = nullptr;
    const synth::NodeSpec* module = nullptr;
    ulvar::gui::Rect box;
    ulvar::gui::Rect clip;
    float zoom = 1.0f;
    bool read_only = false;
    const ulvar::kit::Catalog* catalog = nullptr;
};
// Ports, jack and marker of one box: interacts, records the elements, shows
// the hover help, paints and fills the pointer records.
void paint_parameter_jacks(ulvar::gui::Ui& ui, const BoxEdgeInput& in, NamedElementList& elements,
                           PointerRecords& records);

struct PressFlags {
    bool pressed = false;   // a primary press began this frame
    bool released = false;  // the primary button went up this frame
    bool read_only = false;
};
// Turns the frame's records into the draft: a press on an endpoint anchors a
// new draft while no end is being moved, a click completes or starts it, a
// release completes a drag over an endpoint that can end it (else the draft
// started by that drag goes idle).
void handle_port_press(GraphCanvasState& state, const synth::Patch& design, const PointerRecords& records,
                       const PressFlags& flags, std::vector<PanelAction>& actions);

// The open draft's cable from its output end to its input end, the free end
// at the hovered endpoint that can end it or at the pointer; none without an
// anchor on the canvas or a pointer.
std::optional<CablePath> connection_draft_cable(const GraphCanvasState& state, const synth::Patch& design,
                                                ulvar::gui::Pos2 origin, std::optional<ulvar::gui::Pos2> pointer,
                                                const std::optional<GraphEndpoint>& hovered);
void paint_connection_draft_cable(ulvar::gui::Painter& painter, const GraphCanvasState& state,
                                  const synth::Patch& design, ulvar::gui::Pos2 origin,
                                  std::optional<ulvar::gui::Pos2> pointer, const std::optional<GraphEndpoint>& hovered);

}  // namespace orrin::vale::workbench
