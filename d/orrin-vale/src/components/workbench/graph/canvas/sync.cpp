/*
 * Brings the canvas state in line with the design it shows. When the identity differs from the
 * bound one, the draft and picker request are dropped, a pending placement is applied and the
 * selections are checked against the new design. On every call, positions of absent modules are
 * erased and modules without a position get one: by a full layout if no position is left,
 * otherwise one at a time in the visible area.
 */
#include <algorithm>
#include <cstdint>
#include <ranges>
#include <vector>

#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/graph/helpers.hpp"
#include "orrin/vale/workbench/graph/layout.hpp"

namespace orrin::vale::workbench {

using ulvar::gui::Pos2;
using ulvar::gui::Rect;
using ulvar::gui::Vec2;
namespace cg = canvas_geometry;

namespace {

bool design_has_module(const synth::Patch& design, std::uint32_t module) {
    return std::ranges::find(design.nodes, synth::NodeId{module}, &synth::NodeSpec::id) != design.nodes.end();
}

// A selected cable or route follows the design only while the same
// connection is still at its index (ParameterId compares the kind byte, and
// the index byte of families); it is then refreshed.
template <class Selection, class Link, class Same>
void keep_selected(std::optional<Selection>& selected, const std::vector<Link>& links, Same same) {
    if (!selected) return;
    // The bounds test guards the lookup, since the new design may have fewer links.
    if (selected->index < links.size() && same(links[selected->index], selected->link())) {
        selected->link() = links[selected->index];
        return;
    }
    selected.reset();
}

}  // namespace

void GraphCanvasState::sync_with_design(const synth::Patch& design, std::uint64_t identity) {
    if (!bound_design || *bound_design != identity) {
        cancel_draft();
        picker_request.reset();
        // Applied before missing positions are filled in below, so the chosen point wins over an
        // automatic one. A placement whose module isn't in the design is dropped, not kept for
        // later.
        if (pending_placement) {
            const PendingPlacement placement = *pending_placement;
            pending_placement.reset();
            if (design_has_module(design, placement.module)) {
                positions[placement.module] = placement.point;
                reveal_request = placement.module;
            }
        }
        keep_selected(selected_cable, design.cables,
                      [](const synth::Cable& a, const synth::Cable& b) { return a.from == b.from && a.to == b.to; });
        keep_selected(selected_route, design.modulations,
                      [](const synth::ParameterModulation& a, const synth::ParameterModulation& b) {
                          return a.from == b.from && a.target == b.target;
                      });
        if (selected_parameter && modulatable_parameter(design, {synth::NodeId{selected_parameter->module},
                                                                 selected_parameter->parameter}) == nullptr) {
            selected_parameter.reset();
        }
        bound_design = identity;
    }

    // Kept across frames: a settled frame sorts the ids into the same storage.
    thread_local std::vector<std::uint32_t> ids;
    ids.clear();
    for (const synth::NodeSpec& module : design.nodes) ids.push_back(module.id.value);
    // The binary search below needs the ids in order.
    std::ranges::sort(ids);
    std::erase_if(positions, [&](const auto& entry) { return !std::ranges::binary_search(ids, entry.first); });

    // No position survived, as with a first or wholly different design, so all modules are laid
    // out together.
    if (positions.empty()) {
        const Vec2 room = usable_viewport(viewport);
        positions = layout_placement(design, room.x, room.y);
        return;
    }
    for (const synth::NodeSpec& module : design.nodes) {
        if (!positions.contains(module.id.value)) {
            // The right side is evaluated before the entry is created, so the module is no
            // obstacle to itself, while modules placed earlier in this loop are.
            positions[module.id.value] = place_module_in_view(design, *this, module.kind, std::nullopt);
        }
    }
}

Pos2 place_module_in_view(const synth::Patch& design, const GraphCanvasState& state, const synth::NodeKind& kind,
                          std::optional<Pos2> anchor) {
    const float z = std::max(state.zoom, cg::kRevealZoomFloor);
    const bool sized = state.viewport.x > cg::kSmallestViewport && state.viewport.y > cg::kSmallestViewport;
    const Vec2 size = sized ? Vec2{state.viewport.x / z, state.viewport.y / z} : cg::kAssumedViewport;
    // Inverts screen = pan + point * zoom for the canvas's top left corner: with z at 2, a pan of
    // -200 starts the search at 100, and a viewport 800 wide covers 400 graph units.
    const Pos2 start{-state.pan.x / z, -state.pan.y / z};
    Rect search{start, start + size};
    // A view beyond the range of f32 (a pan or viewport near its limits)
    // searches the assumed viewport at the graph's origin instead.
    if (!search.finite()) search = {{0.0f, 0.0f}, cg::kAssumedViewport};
    if (!anchor) {
        // Dividing by z keeps the margin the same size on screen. A view too small to lose it on
        // both sides is searched whole.
        const float inset = cg::kPlacementInset / z;
        if (search.width() > 2.0f * inset && search.height() > 2.0f * inset) {
            search = {{search.min.x + inset, search.min.y + inset}, {search.max.x - inset, search.max.y - inset}};
        }
    }
    std::vector<Rect> boxes;
    boxes.reserve(state.positions.size());
    for (const synth::NodeSpec& module : design.nodes) {
        const auto at = state.positions.find(module.id.value);
        // Modules still waiting for a position take up no room yet.
        if (at == state.positions.end()) continue;
        boxes.push_back({at->second, at->second + Vec2{cg::kModuleWidth, module_height(module.kind).box}});
    }
    return free_module_position(boxes, {cg::kModuleWidth, module_height(kind).box}, search, anchor);
}

}  // namespace orrin::vale::workbench
