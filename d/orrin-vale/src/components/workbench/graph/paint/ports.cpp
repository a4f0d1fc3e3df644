/*
 * Draws the interactive edge of a module box and turns pointer input there into connections. Each
 * pass of paint_parameter_jacks places the port markers, then the one modulation jack, then a
 * summary marker for further routed parameters, and notes in the pointer records what was hovered,
 * clicked or dragged. handle_port_press reads those records afterwards and starts, commits or
 * cancels the connection draft, which the last functions show as a loose cable. Row positions come
 * from shared geometry helpers, so hit areas and dots stay aligned.
 */
#include "orrin/vale/workbench/graph/paint/ports.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <ranges>
#include <vector>

#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/vale/workbench/design_lookup.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/modulation/rules.hpp"

namespace orrin::vale::workbench {

using ulvar::gui::Color32;
using ulvar::gui::Pos2;
using ulvar::gui::Rect;
using ulvar::gui::Vec2;
using ulvar::kit::Catalog;
namespace cg = canvas_geometry;
namespace node_graph = ulvar::data_kit::node_graph;

namespace {

// Distance at zoom 1 from the bottom of the last port row to the centre of the jack row.
constexpr float kJackRowOffset = 34.5f;
constexpr float kCollapsedRowOffset = 57.5f;
// In points and not scaled, so the collapsed marker stays 12 wide at any zoom before clipping.
constexpr float kCollapsedHalfWidth = 6.0f;
// The node graph's port rectangle at zoom 1 and above: the rows of a box.
constexpr node_graph::NodeMetrics kBoxPortMetrics{cg::kPortPitch, cg::kHeaderHeight, 10.0f};
// The kit's colour of an anchored endpoint.
constexpr Color32 kAnchorColour = Color32::rgb(0xFF, 0xD5, 0x4F);

// The longer side sets the row count, so the jack row lies below both the inputs and the outputs.
std::size_t port_rows(const synth::NodeKind& kind) { return std::max(kind.inputs().size(), kind.outputs().size()); }

// The lower bound keeps a marker easy to hit when zoomed out: at zoom 0.5 the raw width of 5 is
// raised to 6, while zoom 0.8 gives 8.
float edge_width(float zoom) { return std::min(std::max(10.0f * zoom, 6.0f), 12.0f); }

Rect clipped(Rect r, Rect clip) {
    return {{std::max(r.min.x, clip.min.x), std::max(r.min.y, clip.min.y)},
            {std::min(r.max.x, clip.max.x), std::min(r.max.y, clip.max.y)}};
}

// A strip one row high that straddles the box edge, half inside and half outside.
Rect centred_on_edge(float x, float y, float zoom) {
    const float half_w = 0.5f * edge_width(zoom);
    const float half_h = 0.5f * cg::kPortPitch * zoom;
    return {{x - half_w, y - half_h}, {x + half_w, y + half_h}};
}

// A parameter the catalog does not list for this kind counts as not routable.
bool takes_routes(const synth::NodeKind& kind, synth::ParameterId parameter) {
    const auto* d = synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(kind), parameter);
    return d != nullptr && accepts_modulation_routes(*d);
}

// Prefers the value stored on the module, formatted according to its own precision, and falls back
// to the catalog default when nothing is stored.
std::string current_value_text(const synth::NodeSpec& module, const synth::ParameterDescriptor& parameter) {
    if (const auto stored = module.parameters.get(parameter.parameter)) {
        return shortest_text(stored->widened(), stored->is_binary64());
    }
    return shortest_text(parameter.default_value, false);
}

// The fill is fully transparent, so whatever lies under the ring stays visible.
void ring(ulvar::gui::Painter& painter, Pos2 centre, float radius, float width, Color32 colour) {
    painter.circle(centre, radius, Color32{0, 0, 0, 0}, ulvar::gui::Stroke{width, colour});
}

}  // namespace

// The results are catalog keys that port_hover_text looks up, so changing a word here also needs a
// matching catalog entry.
std::string_view unwired_value_key(const synth::PortFallback& fallback) noexcept {
    switch (fallback.kind) {
        case synth::PortFallbackKind::None: return "none";
        case synth::PortFallbackKind::NoteFrequency: return "note frequency";
        case synth::PortFallbackKind::NoteGate: return "note gate";
        case synth::PortFallbackKind::One: return "one";
        case synth::PortFallbackKind::Input: return "input";
    }
    // Reached only by a value outside the enumeration.
    return "none";
}

// Indexed by the signal's numeric value, so the entries must keep the enum's order. Too few
// entries would still compile and leave empty labels at the end; a value past the table reads as
// "scalar".
std::string_view port_kind_label(synth::PortSignal signal) noexcept {
    static constexpr std::array<std::string_view, synth::kPortSignalCount> kLabels = {
        "audio", "Hz", "st", "cent", "dB", "gate", "0\u20261", "\u00b11", "scalar", "ms", "/s", "dB/oct", "Q"};
    const auto i = static_cast<std::size_t>(signal);
    return i < kLabels.size() ? kLabels[i] : "scalar";
}

// Related signals share a colour: the three pitch units are violet, and those without a case of
// their own are teal.
Color32 port_kind_colour(synth::PortSignal signal) noexcept {
    using S = synth::PortSignal;
    switch (signal) {
        case S::Audio: return Color32::rgb(0x40, 0xC4, 0xFF);
        case S::Hertz:
        case S::HalfSteps:
        case S::Cents: return Color32::rgb(0xA7, 0x8B, 0xFA);
        case S::Gate: return Color32::rgb(0xF5, 0x9E, 0x0B);
        default: return Color32::rgb(0x2D, 0xD4, 0xBF);
    }
}

// Also indexed by enum value, so a new kind needs its tag at the matching position. Several kinds
// share a tag, and an unknown code gives an empty one.
std::string_view module_kind_tag(synth::NodeKindCode kind) noexcept {
    static constexpr std::array<std::string_view, synth::kNodeKindCount> kTags = {
        "MIDI", "OSC", "OSC",  "OSC", "FOLD",  "COMB", "UNI",   "FM",    "SPEC",  "WT",   "LFO", "ENV",  "VCF",
        "VCF",  "VCF", "BANK", "MIX", "VCA",   "MATH", "NOISE", "NOISE", "NOISE", "S&H",  "S&H", "TRIG", "SLEW",
        "SEQ",  "CLK", "SW",   "SEQ", "DELAY", "CV",   "OUT",   "ENV",   "FUNC",  "SPEC", "SMP", "SMP"};
    const auto i = static_cast<std::size_t>(kind);
    return i < kTags.size() ? kTags[i] : "";
}

// Names follow the enum order and serve as catalog keys in jack_hover_text. An unknown unit reads
// as "Linear".
std::string_view parameter_unit_name(synth::ParameterUnit unit) noexcept {
    static constexpr std::array<std::string_view, 12> kNames = {
        "Hertz", "Milliseconds", "Semitones",         "Cents",         "Linear",         "Cycles", "Radians",
        "Count", "Decibels",     "DecibelsPerOctave", "QualityFactor", "SignalPerSecond"};
    const auto i = static_cast<std::size_t>(unit);
    return i < kNames.size() ? kNames[i] : "Linear";
}

// Row 0 is centred half a pitch below the header, and each further row adds one pitch. The whole
// offset is scaled, but the box position is already in screen points.
float port_row_centre(Rect box, std::uint32_t row, float zoom) noexcept {
    return box.min.y + ((static_cast<float>(row) + 0.5f) * cg::kPortPitch + cg::kHeaderHeight) * zoom;
}

// Gives the hit area of one port, cut to the clip. From zoom 1 up the node graph's own port
// rectangle is used; below that, a strip on the box edge.
Rect port_marker_rect(Rect box, std::uint32_t row, EndpointKind side, float zoom, Rect clip) noexcept {
    // Anything other than an output is on the left, which includes parameter endpoints.
    const bool left = side != EndpointKind::Output;
    Rect r;
    if (zoom >= 1.0f) {
        r = node_graph::port_rect(kBoxPortMetrics, box, row,
                                  left ? node_graph::PortSide::Left : node_graph::PortSide::Right, zoom);
    } else {
        r = centred_on_edge(left ? box.min.x : box.max.x, port_row_centre(box, row, zoom), zoom);
    }
    return clipped(r, clip);
}

float port_dot_radius(float zoom) noexcept {
    // The clamp keeps the radius between 1.1 and 4 points. At very low zoom the pitch term takes
    // over: with a radius of 0.34 pitch, a dot spans 0.68 of a row and cannot touch its neighbour.
    return std::min(zoom * cg::kPortPitch * 0.34f, std::clamp(4.0f * zoom, 1.1f, 4.0f));
}

// Centre of the jack row, a fixed scaled distance below the last port row. The collapsed marker
// and modulation_jack_geometry build on it, so moving it moves all of them.
float jack_row_centre(Rect box, std::size_t rows, float zoom) noexcept {
    return box.min.y + (static_cast<float>(rows) * cg::kPortPitch + cg::kHeaderHeight + kJackRowOffset) * zoom;
}

Rect jack_rect(Rect box, std::size_t rows, float zoom, Rect clip) noexcept {
    const float y = jack_row_centre(box, rows, zoom);
    const float half_h = 0.5f * cg::kPortPitch * zoom;
    // From zoom 1 up the whole labelled row reacts, starting 4 points outside the left edge and
    // ending 8 before the right one. Without a label, in the compact form, only the strip on the
    // edge does.
    const Rect r = zoom >= 1.0f ? Rect{{box.min.x - 4.0f, y - half_h}, {box.max.x - 8.0f, y + half_h}}
                                : centred_on_edge(box.min.x, y, zoom);
    return clipped(r, clip);
}

Rect collapsed_marker_rect(Rect box, std::size_t rows, float zoom, Rect clip) noexcept {
    // One pitch below the jack row, the same place modulation_jack_geometry gives to parameters
    // the jack does not show.
    const float y = jack_row_centre(box, rows, zoom) + cg::kPortPitch * zoom;
    const float half_h = 0.5f * cg::kPortPitch * zoom;
    return clipped({{box.min.x - kCollapsedHalfWidth, y - half_h}, {box.min.x + kCollapsedHalfWidth, y + half_h}},
                   clip);
}

// A box has a single jack, so one parameter has to be chosen for it. The selected parameter wins,
// then the target of the module's first route, then the first parameter in the catalog that
// accepts routes.
std::optional<synth::ParameterId> modulation_jack_target(const synth::Patch& design, const GraphCanvasState& state,
                                                         const synth::NodeSpec& module) {
    // A selection counts only if it belongs to this module and accepts routes; otherwise the
    // search goes on as if nothing were selected.
    if (state.selected_parameter && state.selected_parameter->module == module.id.value &&
        takes_routes(module.kind, state.selected_parameter->parameter)) {
        return state.selected_parameter->parameter;
    }
    const auto first_route = std::ranges::find_if(
        design.modulations, [&](const synth::ParameterModulation& route) { return route.target.node == module.id; });
    // Only the first route to this module is considered. If its parameter takes no routes, the
    // catalog decides.
    if (first_route != design.modulations.end() && takes_routes(module.kind, first_route->target.parameter)) {
        return first_route->target.parameter;
    }
    for (const synth::ParameterDescriptor& d :
         synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(module.kind))) {
        if (accepts_modulation_routes(d)) return d.parameter;
    }
    // The kind has no parameter that can be modulated, so the box gets no jack.
    return std::nullopt;
}

// Counts the different parameters of a module that have routes, leaving out the one shown by the
// jack. Routes to A, A and B give 1 when the jack shows A, and 2 without a jack.
std::size_t routed_parameter_count(const synth::Patch& design, std::uint32_t module,
                                   std::optional<synth::ParameterId> jack) {
    // Counted in place, each parameter at its first route: every box asks each frame.
    const auto counts = [&](const synth::ParameterModulation& route) {
        return route.target.node.value == module && !(jack && route.target.parameter == *jack);
    };
    std::size_t distinct = 0;
    for (auto at = design.modulations.begin(); at != design.modulations.end(); ++at) {
        if (!counts(*at)) continue;
        // Looks only at routes before the current one, so a parameter is counted at its first
        // route and skipped later. The time grows with the square of the route count, in exchange
        // for no allocation.
        const bool seen = std::any_of(design.modulations.begin(), at, [&](const synth::ParameterModulation& earlier) {
            return counts(earlier) && earlier.target.parameter == at->target.parameter;
        });
        if (!seen) ++distinct;
    }
    return distinct;
}

// Tells where a route to the parameter should meet the box. The result is empty when the module is
// absent or the parameter takes no routes.
std::optional<Pos2> modulation_jack_geometry(const synth::Patch& design, const GraphCanvasState& state, Pos2 origin,
                                             std::uint32_t module, synth::ParameterId parameter) {
    const synth::NodeSpec* node = find_module(design, module);
    if (node == nullptr || !takes_routes(node->kind, parameter)) return std::nullopt;
    const std::optional<synth::ParameterId> jack = modulation_jack_target(design, state, *node);
    const Rect box = state.module_rect(*node, origin);
    const float centre = jack_row_centre(box, port_rows(node->kind), state.zoom);
    // The jack's own parameter ends at the jack, and all others share the collapsed marker one row
    // below. Both lie on the left edge.
    return Pos2{box.min.x, jack && *jack == parameter ? centre : centre + cg::kPortPitch * state.zoom};
}

// Builds names such as "graph-in:7:2" for input 2 of module 7. The old contents are replaced while
// the string's capacity is reused.
void port_element_name_into(std::string& out, std::uint32_t module, std::uint8_t port, EndpointKind side) {
    out.assign(side == EndpointKind::Output ? "graph-out:" : "graph-in:");
    out += std::to_string(module);
    out += ':';
    out += std::to_string(port);
}

void jack_element_name_into(std::string& out, std::uint32_t module, synth::ParameterId parameter) {
    out.assign("graph-parameter:");
    out += std::to_string(module);
    out += ':';
    out += parameter.text().view();
}

void collapsed_element_name_into(std::string& out, std::uint32_t module) {
    out.assign("graph-modulation-collapsed:");
    out += std::to_string(module);
}

// Built from module, port and side, not from the position, so an element keeps its identity while
// the box moves. The side flag separates input 0 from output 0.
ulvar::gui::Id port_gui_id(std::uint32_t module, std::uint8_t port, EndpointKind side) noexcept {
    return ulvar::gui::id_of(std::string_view("graph-port"), std::uint64_t{module}, std::uint64_t{port},
                             std::uint64_t{side == EndpointKind::Output ? 1u : 0u});
}

ulvar::gui::Id jack_gui_id(std::uint32_t module, synth::ParameterId parameter) noexcept {
    // Kept in a local because the view passed on the next line refers to it.
    const auto name = parameter.text();
    return ulvar::gui::id_of(std::string_view("graph-parameter-jack"), std::uint64_t{module}, name.view());
}

DraftRole draft_role(const ConnectionDraft& draft, const synth::Patch& design, const GraphEndpoint& endpoint) noexcept {
    // The anchor is tested first, so the draft's starting point is marked for cancelling before it
    // is considered as an end.
    if (const auto anchor = draft_anchor_endpoint(draft, design); anchor && *anchor == endpoint)
        return DraftRole::Anchor;
    if (draft_accepts_endpoint(draft, endpoint)) return DraftRole::CanEnd;
    return DraftRole::None;
}

std::string port_hover_text(const Catalog& catalog, const synth::NodeSpec& module, const synth::PortDescriptor& port,
                            EndpointKind side, DraftRole role) {
    std::string body;
    if (side == EndpointKind::Output) {
        body = catalog.lookup("Audio-rate scalar output; cross-unit mapping is explicit.");
    } else {
        std::string unwired(catalog.lookup(unwired_value_key(port.fallback)));
        // This fallback copies another input of the same module, so that input's name is added
        // after the word. An index past the inputs leaves the word alone.
        if (port.fallback.kind == synth::PortFallbackKind::Input) {
            const auto inputs = module.kind.inputs();
            if (port.fallback.argument < inputs.size()) {
                unwired += ' ';
                unwired += translate_port_name(catalog, inputs[port.fallback.argument].name);
            }
        }
        body =
            fill_in_order(catalog.lookup("Unwired: {}. Connected cables sum source \u00d7 scale + offset."), {unwired});
    }
    // Each suffix brings its own leading line break, so without a role the text does not end in a
    // blank line.
    std::string_view suffix;
    if (role == DraftRole::Anchor) suffix = catalog.lookup("\nClick again to cancel the connection.");
    if (role == DraftRole::CanEnd) {
        suffix = catalog.lookup("\nClick or release here to connect. Scale and offset remain editable.");
    }
    const std::string name = translate_port_name(catalog, port.name);
    return fill_in_order(catalog.lookup("{} \u00b7 {}\n{}{}"),
                         {name, catalog.lookup(port_kind_label(port.signal)), body, suffix});
}

std::string jack_hover_text(const Catalog& catalog, const synth::NodeSpec& module,
                            const synth::ParameterDescriptor& parameter, DraftRole role) {
    const std::string id = std::to_string(module.id.value);
    const auto name = parameter.parameter.text();
    const std::string value = current_value_text(module, parameter);
    // Every role but Anchor gets the invitation to connect, even when no draft is under way.
    const std::string_view ending = role == DraftRole::Anchor
                                        ? catalog.lookup("Click again to cancel.")
                                        : catalog.lookup(
                                              "Connect an output here; physical depth and offset remain "
                                              "editable.");
    return fill_in_order(
        catalog.lookup("#{} {} \u00b7 {} \u00b7 {}\nAuthored base: {}. Adds source \u00d7 depth + offset before "
                       "shared range and smoothing.\n{}"),
        {id, catalog.lookup(parameter.label), name.view(), catalog.lookup(parameter_unit_name(parameter.unit)), value,
         ending});
}

std::string collapsed_hover_text(const Catalog& catalog, std::uint32_t module, std::size_t count) {
    const std::string c = std::to_string(count);
    const std::string id = std::to_string(module);
    return fill_in_order(
        catalog.lookup("{} other parameter targets on #{}. Select a dashed modulation route to expand its exact "
                       "target; this summary is not a connection target."),
        {c, id});
}

namespace {

// One endpoint's interaction: hover help, the element, the pointer records.
// The hover text is made only while hovered: every box's edges run each frame.
template <class HoverText>
ulvar::gui::Response endpoint_interaction(ulvar::gui::Ui& ui, Rect rect, ulvar::gui::Id id, std::string_view name,
                                          const GraphEndpoint& endpoint, HoverText&& hover, bool read_only,
                                          NamedElementList& elements, PointerRecords& records) {
    ulvar::gui::Response response = ui.interact(rect, id, ulvar::gui::Sense::click_and_drag());
    elements.record(name, response);
    if (response.hovered) ulvar::gui::on_hover_text(ui, response, hover());
    // Over the endpoint even while another one is dragged: a drag ends here.
    if (response.contains_pointer) records.hovered = endpoint;
    // Hovering is recorded in a read-only view too, but clicks and drags are not, so nothing can
    // start an edit from here.
    if (!read_only) {
        if (response.clicked()) records.clicked = endpoint;
        if (response.drag_started) records.drag_start = endpoint;
    }
    return response;
}

// Draws the dot and at most one ring around it. The role takes precedence over hovering, so an
// anchor keeps its own colour under the pointer.
void paint_endpoint_marks(ulvar::gui::Ui& ui, Pos2 centre, float dot, Color32 colour, DraftRole role, bool hovered,
                          float hover_grow, float rest_grow, bool ring_width_by_hover) {
    ulvar::gui::Painter& painter = ui.painter();
    painter.circle(centre, dot, colour, ulvar::gui::Stroke{});
    // For ports the ring grows on hover: a dot of radius 2 has its ring at 3.8 at rest and at 5
    // when hovered. Jacks pass the same growth for both.
    const float radius = dot + (hovered ? hover_grow : rest_grow);
    if (role == DraftRole::Anchor) {
        ring(painter, centre, radius, 2.0f, kAnchorColour);
    } else if (role == DraftRole::CanEnd) {
        // Ports show a thinner ring until hovered, while jacks use the full width throughout.
        ring(painter, centre, radius, ring_width_by_hover ? (hovered ? 2.0f : 1.3f) : 2.0f, kCanEndColour);
        if (hovered) ui.ctx().set_cursor(ulvar::gui::CursorIcon::PointingHand);
    } else if (hovered) {
        ring(painter, centre, radius, 2.0f, colour);
    }
}

// The anchor gives the vertical middle of the text and its left end, or its right end when
// right-aligned.
void paint_label(ulvar::gui::Ui& ui, std::string_view text, Pos2 anchor, bool right_aligned, float size,
                 Color32 colour) {
    auto galley = ui.ctx().fonts().layout_no_wrap(text, ulvar::gui::FontId{size, {}}, colour);
    // Read before the galley is moved into the painter.
    const Vec2 extent = galley->size();
    const float x = right_aligned ? anchor.x - extent.x : anchor.x;
    ui.painter().text({x, anchor.y - 0.5f * extent.y}, std::move(galley), colour);
}

// A label text in a kept buffer, so that settled frames allocate nothing.
std::string& label_buffer() {
    // One string per thread, emptied on each call. A label must be painted before the next one is
    // requested, since both use the same storage.
    thread_local std::string text;
    text.clear();
    return text;
}

}  // namespace

// Runs the interaction and painting of one box's edges for a frame. Ports come first, and the
// function returns early when the module has no jack or when no other parameter has a route.
void paint_parameter_jacks(ulvar::gui::Ui& ui, const BoxEdgeInput& in, NamedElementList& elements,
                           PointerRecords& records) {
    const synth::NodeSpec& module = *in.module;
    const Catalog& catalog = *in.catalog;
    const float z = in.zoom;
    const float dot = port_dot_radius(z);
    const std::uint32_t m = module.id.value;
    // Element names are copied into the list's kept slots: one buffer serves all.
    thread_local std::string name;
    for (const EndpointKind side : {EndpointKind::Input, EndpointKind::Output}) {
        const auto ports = side == EndpointKind::Input ? module.kind.inputs() : module.kind.outputs();
        for (std::size_t i = 0; i < ports.size(); ++i) {
            const auto index = static_cast<std::uint8_t>(i);
            const GraphEndpoint endpoint =
                side == EndpointKind::Input ? GraphEndpoint::input(m, index) : GraphEndpoint::output(m, index);
            const DraftRole role = draft_role(in.state->draft, *in.design, endpoint);
            const Rect rect = port_marker_rect(in.box, index, side, z, in.clip);
            // The comma expression fills the shared name buffer and then passes it on, so the name
            // is complete before the call uses it. The hover lambda captures by reference and runs
            // only within this call.
            const auto response = endpoint_interaction(
                ui, rect, port_gui_id(m, index, side), (port_element_name_into(name, m, index, side), name), endpoint,
                [&] { return port_hover_text(catalog, module, ports[i], side, role); }, in.read_only, elements,
                records);
            // Taken from the unclipped box, so a dot stays in place while its hit area is being
            // cut by the clip.
            const Pos2 centre{side == EndpointKind::Input ? in.box.min.x : in.box.max.x,
                              port_row_centre(in.box, index, z)};
            paint_endpoint_marks(ui, centre, dot, port_kind_colour(ports[i].signal), role, response.hovered, 3.0f, 1.8f,
                                 true);
            // Compact boxes have no room for port labels; the hover text still gives the name and
            // signal.
            if (z >= 1.0f) {
                std::string& label = label_buffer();
                append_port_name(label, catalog, ports[i].name);
                label += " \u00b7 ";
                label += catalog.lookup(port_kind_label(ports[i].signal));
                const bool right = side == EndpointKind::Output;
                paint_label(ui, label, {right ? in.box.max.x - 10.0f * z : in.box.min.x + 10.0f * z, centre.y}, right,
                            11.0f * z, kPortLabelColour);
            }
        }
    }

    const std::optional<synth::ParameterId> jack = modulation_jack_target(*in.design, *in.state, module);
    // Without a jack there is no row to hang the summary marker on, so that is skipped as well.
    if (!jack) return;
    const auto* descriptor = synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(module.kind), *jack);
    if (descriptor == nullptr) return;
    const std::size_t rows = port_rows(module.kind);
    const GraphEndpoint endpoint = GraphEndpoint::of_parameter(m, *jack);
    const DraftRole role = draft_role(in.state->draft, *in.design, endpoint);
    const auto response = endpoint_interaction(
        ui, jack_rect(in.box, rows, z, in.clip), jack_gui_id(m, *jack), (jack_element_name_into(name, m, *jack), name),
        endpoint, [&] { return jack_hover_text(catalog, module, *descriptor, role); }, in.read_only, elements, records);
    const Pos2 jack_centre{in.box.min.x, jack_row_centre(in.box, rows, z)};
    paint_endpoint_marks(ui, jack_centre, dot, kJackColour, role, response.hovered, 2.0f, 2.0f, false);
    if (z >= 1.0f) {
        // The label joins the translated parameter name with the parameter's own id text.
        std::string& label = label_buffer();
        label += "CV \u00b7 ";
        label += catalog.lookup(descriptor->label);
        label += " \u00b7 ";
        label += jack->text().view();
        paint_label(ui, label, {in.box.min.x + 10.0f * z, jack_centre.y}, false, 12.0f * z, kJackColour);
    }

    const std::size_t others = routed_parameter_count(*in.design, m, jack);
    // No marker is shown when the jack already stands for every routed parameter.
    if (others == 0) return;
    const ulvar::gui::Id marker_id =
        ulvar::gui::id_of(std::string_view("graph-modulation-collapsed"), std::uint64_t{m});
    // Senses hovering only, because the marker stands for several parameters at once and cannot
    // serve as a connection target.
    ulvar::gui::Response marker =
        ui.interact(collapsed_marker_rect(in.box, rows, z, in.clip), marker_id, ulvar::gui::Sense::hover());
    collapsed_element_name_into(name, m);
    elements.record(name, marker);
    if (marker.hovered) ulvar::gui::on_hover_text(ui, marker, collapsed_hover_text(catalog, m, others));
    const Pos2 marker_centre{in.box.min.x, jack_centre.y + cg::kPortPitch * z};
    // Hollow, which sets it apart from the filled dot of the jack above.
    ring(ui.painter(), marker_centre, dot, 1.1f, kJackColour);
    if (z >= 1.0f) {
        // A 64-bit count has at most 20 digits, so the conversion cannot run out of space.
        std::array<char, 24> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), others).ptr;
        std::string& label = label_buffer();
        fill_in_order_into(label, catalog.lookup("Other modulation targets \u00b7 {}"),
                           {std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()))});
        paint_label(ui, label, {in.box.min.x + 10.0f * z, marker_centre.y}, false, 12.0f * z, kJackColour);
    }
}

// Applies one frame's pointer records to the connection draft. At most one branch takes effect,
// tried in this order: drag start, click, release after a drag, other release. Dragging from an
// output, for instance, creates the draft in one frame, and a release over a fitting input commits
// it in a later one.
void handle_port_press(GraphCanvasState& state, const synth::Patch& design, const PointerRecords& records,
                       const PressFlags& flags, std::vector<PanelAction>& actions) {
    if (flags.read_only) return;
    // While the end of an existing cable or route is being moved, a drag start must not replace
    // that draft with a new one.
    const bool moving =
        state.draft.get<drafts::MovingCableEnd>() != nullptr || state.draft.get<drafts::MovingRouteEnd>() != nullptr;
    if (records.drag_start && !moving) {
        // A drag from an endpoint anchors a new draft there.
        state.draft = ConnectionDraft::chosen(*records.drag_start);
        // Remembers that the draft came from a drag, so that letting go over empty canvas cancels
        // it.
        state.drag_connect = true;
        return;
    }
    if (records.clicked) {
        // A clicked draft is not tied to the button, so a later release must not cancel it.
        state.drag_connect = false;
        state.commit_connection_draft(*records.clicked, design, actions);
        return;
    }
    if (flags.released && state.drag_connect) {
        state.drag_connect = false;
        // Hovering alone is not enough: the endpoint must also accept this draft, or the release
        // counts as a miss.
        if (records.hovered && draft_accepts_endpoint(state.draft, *records.hovered)) {
            state.commit_connection_draft(*records.hovered, design, actions);
        } else {
            state.cancel_draft();
        }
        return;
    }
    // Serves drafts not started by a drag from an endpoint, such as a moved cable end. A release
    // elsewhere leaves the draft as it is.
    if (flags.released && records.hovered && draft_accepts_endpoint(state.draft, *records.hovered)) {
        state.commit_connection_draft(*records.hovered, design, actions);
    }
}

// Works out the loose cable from the draft's anchor to the pointer. The result is empty without an
// anchor, a pointer position or a known place for the anchor.
std::optional<CablePath> connection_draft_cable(const GraphCanvasState& state, const synth::Patch& design, Pos2 origin,
                                                std::optional<Pos2> pointer,
                                                const std::optional<GraphEndpoint>& hovered) {
    const std::optional<GraphEndpoint> anchor = draft_anchor_endpoint(state.draft, design);
    if (!anchor || !pointer) return std::nullopt;
    const std::optional<Pos2> anchored = state.endpoint_point(design, *anchor, origin);
    if (!anchored) return std::nullopt;
    Pos2 free_end = *pointer;
    // Over an endpoint that would accept the draft, the free end snaps to its exact point; over
    // others it follows the pointer.
    if (hovered && draft_accepts_endpoint(state.draft, *hovered)) {
        if (const auto at = state.endpoint_point(design, *hovered, origin)) free_end = *at;
    }
    const bool from_anchor = anchor->kind == EndpointKind::Output;
    // The path runs from the output side to the input side, whichever end is anchored. With an
    // input anchored at (100, 50) and the pointer at (40, 80), it goes from (40, 80) to (100, 50).
    CablePath out{from_anchor ? *anchored : free_end, from_anchor ? free_end : *anchored, {}};
    const auto curve = node_graph::cable_curve(out.from, out.to);
    out.path.assign(curve.begin(), curve.end());
    return out;
}

void paint_connection_draft_cable(ulvar::gui::Painter& painter, const GraphCanvasState& state,
                                  const synth::Patch& design, Pos2 origin, std::optional<Pos2> pointer,
                                  const std::optional<GraphEndpoint>& hovered) {
    const auto cable = connection_draft_cable(state, design, origin, pointer, hovered);
    // A cable exists only when the draft has an anchor, so the anchor can be dereferenced below
    // without another test.
    if (!cable) return;
    // The end dot marks the free end.
    const bool anchor_is_output = draft_anchor_endpoint(state.draft, design)->kind == EndpointKind::Output;
    // With an output as anchor the free end is the cable's end; otherwise it is its start.
    node_graph::paint_drag_wire(painter, cable->path, anchor_is_output ? cable->to : cable->from);
}

}  // namespace orrin::vale::workbench
