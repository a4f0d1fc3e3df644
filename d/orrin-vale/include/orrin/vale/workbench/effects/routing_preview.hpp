// The routing diagram of output effects that form a custom graph: one box per
// node where the routing layout placed it, a straight line per stereo
// connection, and a fixed "Main out" box right of the content. Boxes wholly
// inside the visible clip take clicks (or hovers only) and are recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/ulvar/data_kit/components/routing_graph.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/workbench/effects/edits.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"

namespace orrin::vale::workbench {

inline constexpr float kMainOutGap = 24.0f;
inline constexpr float kMainOutWidth = 68.0f;
// The gap, the "Main out" box and a 4-point margin.
inline constexpr float kRoutingPreviewExtraWidth = 96.0f;
inline constexpr float kRoutingLineWidth = 1.5f;

struct RoutingPreviewColors {
    ulvar::gui::Color32 background;
    ulvar::gui::Color32 node_fill_1;  // nodes with a nonzero flag
    ulvar::gui::Color32 node_fill_2;  // flag zero, and "Main out"
    ulvar::gui::Color32 border;
    ulvar::gui::Color32 selected_border;
    ulvar::gui::Color32 label;
    ulvar::gui::Color32 lines;
};
RoutingPreviewColors routing_preview_colors(const ulvar::kit::Theme& theme) noexcept;

struct RoutingPreviewNode {
    std::uint32_t id = 0;
    std::uint8_t flag = 0;
    OutputEffectSlot slot;
    std::vector<std::uint32_t> inputs;  // source node ids, one per connection
};
struct RoutingPreviewGraph {
    std::vector<RoutingPreviewNode> nodes;  // graph order
    std::uint32_t output = 0;
};
// The document's nodes in order; an effect's flag is 1, the synth input's 0.
RoutingPreviewGraph routing_preview_graph(const fx::EffectDocument& document);

struct RoutingPreviewInput {
    const ulvar::data_kit::routing_graph::RoutingLayout& layout;
    const RoutingPreviewGraph& graph;
    RoutingPreviewColors colors;
    std::optional<std::uint32_t> selected;
    bool clickable = true;
    // Offers the slot's context popup on an interactive box; none: no popup.
    std::optional<FunctionRef<void(const ulvar::gui::Response&, const RoutingPreviewNode&)>> slot_popup;
};

struct RoutingPreviewOutput {
    std::vector<std::pair<std::uint32_t, ulvar::gui::Rect>> rects;  // by id
    std::size_t lines = 0;
    std::optional<std::uint32_t> clicked;
    bool main_out = false;
};

// "#{id} {label} · {n} stereo inputs".
std::string routing_preview_hover(std::uint32_t id, std::string_view label, std::size_t inputs);

// Paints the laid-out graph into `out` (its storage kept). A graph node the
// layout did not place stops the process.
void routing_preview(ulvar::gui::Ui& ui, const RoutingPreviewInput& in, EffectPageState& state,
                     NamedElementList& elements, RoutingPreviewOutput& out);

}  // namespace orrin::vale::workbench
