/*
 * Draws the effects document as a routing graph with a context menu for its nodes and returns the
 * clicked node's id, if there is one.
 */
#include "orrin/vale/workbench/effects/graph_view.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/workbench/effects/palette.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

// A finite height is only floored at zero, so -5 gives 0; NaN or infinity takes the default height
// instead.
float output_effects_graph_height(float height) noexcept {
    return std::isfinite(height) ? std::max(height, 0.0f) : kOutputEffectsGraphHeight;
}

std::optional<std::uint32_t> output_effects_graph_view(gui::Ui& ui, const EffectDesign& design, EffectPageState& state,
                                                       bool clickable, PanelOutput& output, float height) {
    RoutingPreviewColors colors = routing_preview_colors(ulvar::kit::theme_for_ui(ui));
    colors.background = ui.style().visuals.widgets.noninteractive.fill;
    // The lock decides whether the menu may change the design; clickable is handed to the graph
    // separately.
    const bool editable = !design.locked;
    const auto slot_menu = [&](const gui::Response& response, const RoutingPreviewNode& node) {
        if (const fx::EffectNodeSpec* spec = design.find(node.id)) {
            popup_frame(response, ui, design, state, state.palette, *spec, output, editable);
        }
    };
    // The menu is a named local because it captures its surroundings by reference and has to live
    // until routing_graph_view returns.
    const FunctionRef<void(const gui::Response&, const RoutingPreviewNode&)> popup = slot_menu;
    RoutingPreviewOutput drawn;
    routing_graph_view({state.selected_slot, colors, design.document(), "fixed-custom-effects",
                        output_effects_graph_height(height), clickable, popup},
                       ui, state, output.elements, drawn);
    return drawn.clicked;
}

}  // namespace orrin::vale::workbench
