/*
 * Lays out an effect routing graph, gathers its preview data and colours, and draws it in an area
 * that scrolls both ways. The result goes to the caller's output.
 */
#include "orrin/ulvar/data_kit/components/routing_graph.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

void routing_graph_view(const RoutingGraphViewOptions& options, gui::Ui& ui, EffectPageState& state,
                        NamedElementList& elements, RoutingPreviewOutput& out) {
    const auto layout = ulvar::data_kit::routing_graph::layout(options.graph, options.height);
    const RoutingPreviewGraph graph = routing_preview_graph(options.graph);
    const RoutingPreviewColors colors = options.colors.value_or(routing_preview_colors(ulvar::kit::theme_for_ui(ui)));
    // Colours given by the caller win; otherwise they follow the theme of this Ui.
    const RoutingPreviewInput in{layout, graph, colors, options.selected, options.clickable, options.slot_popup};
    // Cleared before drawing, so a click from an earlier pass is not reported again.
    out.clicked.reset();
    gui::ScrollArea::both()
        .id(gui::id_of(options.id))
        .max_height(options.height)
        .min_scrolled_height(0.0f)
        .show(ui, [&](gui::Ui& inner) { routing_preview(inner, in, state, elements, out); });
}

}  // namespace orrin::vale::workbench
