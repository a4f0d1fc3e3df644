/*
 * Copies an effect document into a light graph of nodes and paints it as chips joined by lines,
 * with a closing chip for the main output. routing_preview takes that graph together with a
 * finished layout, so nothing here decides where a node goes. It first fills out.rects from the
 * layout; the line pass, the chip pass and the main output chip then look rectangles up there by
 * id. A selection goes to the page state, while the plain click, the line count and the rectangles
 * go back to the caller through the output struct.
 */
#include "orrin/vale/workbench/effects/routing_preview.hpp"

#include <algorithm>

#include "orrin/base/format.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
namespace routing_graph = ulvar::data_kit::routing_graph;

namespace {

constexpr std::string_view kMainOutLabel = "Main out";

// Binary search, so out.rects has to be sorted by id before the first call. The pointer refers
// into that vector, so appending another rectangle could leave it dangling. An id with no
// rectangle gives null.
const gui::Rect* routing_rect_of(const RoutingPreviewOutput& out, std::uint32_t id) noexcept {
    const auto found = std::ranges::lower_bound(out.rects, id, {}, &std::pair<std::uint32_t, gui::Rect>::first);
    return found != out.rects.end() && found->first == id ? &found->second : nullptr;
}

gui::Pos2 routing_right_middle(gui::Rect r) noexcept { return {r.max.x, r.center().y}; }
gui::Pos2 routing_left_middle(gui::Rect r) noexcept { return {r.min.x, r.center().y}; }

// Touching edges count as inside, so a chip lying exactly against the clip border still takes
// input.
bool routing_inside(gui::Rect inner, gui::Rect outer) noexcept {
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.max.x <= outer.max.x &&
           inner.max.y <= outer.max.y;
}

// The node-graph chip's palette over the preview's colours: shade 0 is node
// fill 1, shade 1 node fill 2; a selected chip's border is the selected
// border colour.
ulvar::data_kit::NodeGraphStyle routing_palette(const RoutingPreviewColors& c) noexcept {
    return {c.background, c.node_fill_1, c.node_fill_2, c.border, c.selected_border, c.label, c.border, c.lines};
}

}  // namespace

// The values are matched by position, so their order here has to follow the member order of
// RoutingPreviewColors.
RoutingPreviewColors routing_preview_colors(const kit::Theme& theme) noexcept {
    return {theme.background, theme.raised, theme.surface, theme.border, theme.accent, theme.text, theme.muted};
}

// Nodes keep the document's order. An input node gets flag 0 and leaves slot.effect at its
// default; other nodes get flag 1 and carry their kind.
RoutingPreviewGraph routing_preview_graph(const fx::EffectDocument& document) {
    RoutingPreviewGraph graph;
    graph.output = document.output;
    graph.nodes.reserve(document.nodes.size());
    for (const fx::EffectNodeSpec& node : document.nodes) {
        RoutingPreviewNode& out = graph.nodes.emplace_back();
        out.id = node.id;
        const bool input = node.kind.code() == fx::EffectKindCode::Input;
        out.flag = input ? 0 : 1;
        if (!input) out.slot.effect = node.kind;
        out.inputs.reserve(node.inputs.size());
        for (const fx::EffectConnection& connection : node.inputs) out.inputs.push_back(connection.source);
    }
    return graph;
}

std::string routing_preview_hover(std::uint32_t id, std::string_view label, std::size_t inputs) {
    return fmt::format("#{} {} \u00B7 {} stereo inputs", id, label, inputs);
}

void routing_preview(gui::Ui& ui, const RoutingPreviewInput& in, EffectPageState& state, NamedElementList& elements,
                     RoutingPreviewOutput& out) {
    // The output struct is reused between calls, so old results go first. Stale rectangles would
    // break the sorted order that routing_rect_of relies on.
    out.rects.clear();
    out.lines = 0;
    out.clicked.reset();
    out.main_out = false;

    const routing_graph::RoutingLayout& layout = in.layout;
    const float width = std::max(ui.available_width(), layout.width + kRoutingPreviewExtraWidth);
    const gui::Response area = ui.allocate_exact_size({width, layout.height + 4.0f}, gui::Sense::hover());
    const gui::Rect clip = gui::rect_intersect(area.rect, ui.clip_rect());
    gui::Painter painter = ui.painter().with_clip(clip);
    painter.rect_filled(area.rect, {}, in.colors.background);

    // The layout's map is ordered by id, so the rectangles come out sorted.
    for (const auto& [id, p] : layout.positions) {
        // Layout positions are relative to the allocated area: with the area at (100, 50), a node
        // at (10, 20) starts at (110, 70).
        const gui::Pos2 min{area.rect.min.x + p.x, area.rect.min.y + p.y};
        out.rects.emplace_back(id, gui::Rect{min, {min.x + routing_graph::kNodeWidth, min.y + layout.node_height}});
    }

    const gui::Stroke line{kRoutingLineWidth, in.colors.lines};
    // Lines are painted before the chips, so a chip covers a line that crosses it. A connection
    // with no rectangle at either end is skipped and not counted.
    for (const RoutingPreviewNode& node : in.graph.nodes) {
        const gui::Rect* to = routing_rect_of(out, node.id);
        if (!to) continue;
        for (const std::uint32_t source : node.inputs) {
            const gui::Rect* from = routing_rect_of(out, source);
            if (!from) continue;
            painter.line_segment(routing_right_middle(*from), routing_left_middle(*to), line);
            ++out.lines;
        }
    }

    const Catalog catalog = app_catalog(ui.ctx());
    const ulvar::data_kit::NodeGraphStyle palette = routing_palette(in.colors);
    const gui::Sense sense = in.clickable ? gui::Sense::click_and_focus() : gui::Sense::hover();
    std::string label;
    for (const RoutingPreviewNode& node : in.graph.nodes) {
        const gui::Rect* found = routing_rect_of(out, node.id);
        // Stricter than the line pass: a graph node that the layout lacks fails here, so graph and
        // layout must come from the same set of nodes.
        check(found != nullptr, "no entry found for key");
        const gui::Rect rect = *found;
        const std::string_view slot_label = catalog.lookup(output_effect_slot_label(node.slot));
        label.clear();
        fmt::format_to(std::back_inserter(label), "#{} {}", node.id, slot_label);
        ulvar::data_kit::node_graph::paint_chip(painter, rect, label, in.selected == node.id, node.flag == 0 ? 1 : 0,
                                                palette);
        // A chip that is partly clipped is still painted, but it gets no interaction, element
        // record, popup or hover text.
        if (!routing_inside(rect, clip)) continue;
        gui::Response response =
            ui.interact(rect, gui::child_id(ui.id(), std::string_view("fixed-custom-effect"), node.id), sense);
        elements.record(fmt::format("effect-preview-node:{}", node.id), response);
        // Both buttons select the node, so the selection is already up to date when the popup
        // callback runs for a secondary click.
        if (response.clicked_by(gui::PointerButton::Primary) || response.clicked_by(gui::PointerButton::Secondary)) {
            state.select(node.id);
        }
        if (in.slot_popup) (*in.slot_popup)(response, node);
        if (response.clicked()) out.clicked = node.id;
        if (response.hovered) {
            gui::on_hover_text(ui, response, routing_preview_hover(node.id, slot_label, node.inputs.size()));
        }
    }

    // When the output id has no rectangle, main_out stays false and neither the last line nor the
    // chip is drawn.
    const gui::Rect* output = routing_rect_of(out, in.graph.output);
    if (!output) return;
    const float left = area.rect.min.x + layout.width + kMainOutGap;
    const gui::Rect box{{left, output->min.y}, {left + kMainOutWidth, output->min.y + layout.node_height}};
    painter.line_segment(routing_right_middle(*output), routing_left_middle(box), line);
    ulvar::data_kit::node_graph::paint_chip(painter, box, catalog.lookup(kMainOutLabel), false, 1, palette);
    out.main_out = true;
}

}  // namespace orrin::vale::workbench
