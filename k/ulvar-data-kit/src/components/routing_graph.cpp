/*
 * Lays out a routing graph in columns by repeatedly raising each node's depth above its sources
 * until nothing changes. The depths then give the column sizes, the fullest column gives the
 * shared node height, and nodes in id order take the next free row of their column. The document
 * overload only gathers ids and inputs into views and passes them on.
 */
#include "orrin/ulvar/data_kit/components/routing_graph.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/fx/graph/document.hpp"

namespace orrin::ulvar::data_kit::routing_graph {

namespace {

std::uint64_t depth_of(const std::map<std::uint32_t, std::uint64_t>& depths, std::uint32_t id) {
    const auto it = depths.find(id);
    check(it != depths.end(), "no entry found for key");
    return it->second;
}

}  // namespace

NodePosition routing_node_position(const NodeView& node, const std::map<std::uint32_t, std::uint64_t>& columns,
                                   std::map<std::uint64_t, std::uint64_t>& placed, float node_height) {
    const std::uint64_t c = depth_of(columns, node.id);
    const std::uint64_t r = placed[c]++;
    // Depth 2, second in its column, height 24: x = 2 × 164 + 4 = 332 and y = 28 + 4 = 32.
    return {node.id, static_cast<float>(c) * kColumnStep + kGap, static_cast<float>(r) * (node_height + kGap) + kGap};
}

float routing_content_width(const std::map<std::uint32_t, gui::Pos2>& positions) {
    float width = kNodeWidth;
    for (const auto& [id, p] : positions) width = std::fmax(width, p.x + kNodeWidth);
    return width;
}

float routing_content_height(const std::map<std::uint32_t, gui::Pos2>& positions, float node_height) {
    float height = node_height;
    for (const auto& [id, p] : positions) height = std::fmax(height, p.y + node_height);
    return height;
}

RoutingLayout layout(std::span<const NodeView> nodes, float available_height) {
    std::map<std::uint32_t, std::uint64_t> depth;
    for (const NodeView& node : nodes) {
        depth[node.id] = 0;
    }
    for (std::size_t round = 0; round < nodes.size(); ++round) {
        // Each round reads only the previous round's depths, so the order of the nodes does not
        // matter and a depth grows by at most one a round. That bounds cycles too.
        const std::map<std::uint32_t, std::uint64_t> before = depth;
        for (const NodeView& node : nodes) {
            std::uint64_t d = 0;
            for (const std::uint32_t source : node.sources) {
                const auto it = before.find(source);
                d = std::max<std::uint64_t>(d, (it == before.end() ? 0u : it->second) + 1u);
            }
            depth[node.id] = d;
        }
        if (depth == before) {
            break;
        }
    }

    std::map<std::uint64_t, std::uint32_t> column_size;
    for (const NodeView& node : nodes) {
        // Nodes sharing an id are each counted, as each also takes a row when placed below.
        ++column_size[depth_of(depth, node.id)];
    }
    std::uint32_t tallest = 1;
    for (const auto& [d, count] : column_size) {
        tallest = std::max(tallest, count);
    }
    const auto t = static_cast<float>(tallest);
    // The 8 is one gap above the column and one below. Four nodes in a height of 120 get (120 - 8
    // - 12) / 4 = 25. The inner fmax turns NaN into 24.
    const float h = std::fmin(std::fmax((available_height - 8.0f - kGap * (t - 1.0f)) / t, 24.0f), 32.0f);

    std::vector<const NodeView*> order;
    order.reserve(nodes.size());
    for (const NodeView& node : nodes) {
        order.push_back(&node);
    }
    // The sort must be stable: equal ids keep their list order, so the later one writes its
    // position last.
    std::stable_sort(order.begin(), order.end(), [](const NodeView* a, const NodeView* b) { return a->id < b->id; });

    RoutingLayout out;
    out.node_height = h;
    std::map<std::uint64_t, std::uint64_t> rows;
    for (const NodeView* node : order) {
        const NodePosition p = routing_node_position(*node, depth, rows, h);
        out.positions[p.id] = {p.x, p.y};
    }
    out.width = routing_content_width(out.positions);
    out.height = routing_content_height(out.positions, h);
    return out;
}

RoutingLayout layout(const fx::EffectDocument& document, float available_height) {
    std::vector<std::uint32_t> sources;
    std::size_t total = 0;
    for (const fx::EffectNodeSpec& node : document.nodes) {
        total += node.inputs.size();
    }
    // The views point into this one vector, so it must never reallocate while being filled; the
    // full count is reserved up front.
    sources.reserve(total);
    std::vector<NodeView> views;
    views.reserve(document.nodes.size());
    for (const fx::EffectNodeSpec& node : document.nodes) {
        const std::size_t first = sources.size();
        for (const fx::EffectConnection& input : node.inputs) {
            sources.push_back(input.source);
        }
        // Taken right after this node's inputs are appended, so the span from first to the current
        // end holds just those.
        views.push_back({node.id, std::span<const std::uint32_t>(sources).subspan(first)});
    }
    return layout(views, available_height);
}

}  // namespace orrin::ulvar::data_kit::routing_graph
