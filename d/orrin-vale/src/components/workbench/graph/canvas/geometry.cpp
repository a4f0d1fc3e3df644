/*
 * Maps the modules, ports and cables of a patch from graph coordinates to screen coordinates. A
 * module's rectangle comes from its stored position, the pan and the zoom; port points are
 * measured down from such a rectangle, and cable ends are port points looked up through a table of
 * rectangles. That table therefore has to be filled before cable ends are asked for, and with the
 * same zoom.
 */
#include <algorithm>
#include <ranges>

#include "orrin/base/assert.hpp"
#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/graph/helpers.hpp"
#include "orrin/vale/workbench/graph/paint/cable.hpp"

namespace orrin::vale::workbench {

using ulvar::gui::Pos2;
using ulvar::gui::Rect;
using ulvar::gui::Vec2;
namespace cg = canvas_geometry;

// Inputs and outputs share rows, so two inputs and three outputs need three rows. The first value
// includes the modulation rail when the kind has a modulatable parameter; the second never does.
ModuleHeight module_height(const synth::NodeKind& kind) {
    const std::size_t rows = std::max(kind.inputs().size(), kind.outputs().size());
    const float port_area = cg::kHeaderHeight + cg::kPortPitch * static_cast<float>(rows);
    return {kind_has_modulatable_parameter(kind) ? port_area + cg::kModulationRail : port_area, port_area};
}

Vec2 usable_viewport(Vec2 viewport) noexcept {
    return viewport.x > cg::kSmallestViewport && viewport.y > cg::kSmallestViewport ? viewport : cg::kAssumedViewport;
}

// A port sits at the middle of its row: index 0 is half a pitch below the header, index 2 two and
// a half. The box is already scaled, so only the offset is multiplied by zoom.
Pos2 port_point(Rect box, std::uint8_t index, EndpointKind side, float zoom) noexcept {
    const float y = box.min.y + ((static_cast<float>(index) + 0.5f) * cg::kPortPitch + cg::kHeaderHeight) * zoom;
    return {side == EndpointKind::Output ? box.max.x : box.min.x, y};
}

bool cable_endpoints_into(CablePath& out, const synth::Cable& cable, const ModuleRects& rects, float zoom) {
    const auto from = rects.find(cable.from.node.value);
    const auto to = rects.find(cable.to.node.value);
    // A cable with an end missing from the table leaves out untouched.
    if (from == rects.end() || to == rects.end()) return false;
    out.from = port_point(from->second, cable.from.port, EndpointKind::Output, zoom);
    out.to = port_point(to->second, cable.to.port, EndpointKind::Input, zoom);
    paint_cable_into(out.path, out.from, out.to, zoom, rects);
    return true;
}

Rect GraphCanvasState::module_rect(const synth::NodeSpec& module, Pos2 origin) const {
    const auto at = positions.find(module.id.value);
    // Geometry is asked only of modules the synchronisation has placed.
    check(at != positions.end(), "no entry found for key");
    const Pos2 top_left{origin.x + pan.x + at->second.x * zoom, origin.y + pan.y + at->second.y * zoom};
    const float height = module_height(module.kind).box;
    return {top_left, {top_left.x + cg::kModuleWidth * zoom, top_left.y + height * zoom}};
}

void GraphCanvasState::module_rects_into(ModuleRects& out, const synth::Patch& design, Pos2 origin) const {
    // Equal sizes with every id present: the same distinct modules, so each node is overwritten in place.
    const bool same =
        out.size() == design.nodes.size() &&
        std::ranges::all_of(design.nodes, [&](const synth::NodeSpec& m) { return out.contains(m.id.value); });
    if (same) {
        for (const synth::NodeSpec& module : design.nodes)
            out.find(module.id.value)->second = module_rect(module, origin);
        return;
    }
    // Starting empty drops the entries of modules that have left the design.
    out.clear();
    for (const synth::NodeSpec& module : design.nodes) out.try_emplace(module.id.value, module_rect(module, origin));
}

std::optional<Pos2> GraphCanvasState::endpoint_point(const synth::Patch& design, const GraphEndpoint& endpoint,
                                                     Pos2 origin) const {
    if (endpoint.kind == EndpointKind::Parameter) {
        return modulation_jack_geometry(design, *this, origin, endpoint.module, endpoint.parameter);
    }
    // Must come before the search below, whose result is dereferenced without a test for the end.
    if (!sound_design::find_port(endpoint.port_reference(), design)) return std::nullopt;
    const auto module = std::ranges::find(design.nodes, synth::NodeId{endpoint.module}, &synth::NodeSpec::id);
    return port_point(module_rect(*module, origin), endpoint.port, endpoint.kind, zoom);
}

}  // namespace orrin::vale::workbench
