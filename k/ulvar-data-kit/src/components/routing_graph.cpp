#include "orrin/ulvar/data_kit/components/routing_graph.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/fx/graph/document.hpp"

namespace orrin::ulvar::data_kit::routing_graph {

namespace {

std::uint32_t depth_of(const std::map<std::uint32_t, std::uint32_t>& depths, std::uint32_t id) {
    const auto it = depths.find(id);
    check(it != depths.end(), "no entry found for key");
    return it->second;
}

}  // namespace

RoutingLayout layout(std::span<const NodeView> nodes, float available_height) {
    std::map<std::uint32_t, std::uint32_t> depth;
    for (const NodeView& node : nodes) {
        depth[node.id] = 0;
    }
    for (std::size_t round = 0; round < nodes.size(); ++round) {
        const std::map<std::uint32_t, std::uint32_t> before = depth;
        for (const NodeView& node : nodes) {
            std::uint32_t d = 0;
            for (const std::uint32_t source : node.sources) {
                const auto it = before.find(source);
                d = std::max(d, (it == before.end() ? 0u : it->second) + 1u);
            }
            depth[node.id] = d;
        }
        if (depth == before) {
            break;
        }
    }

    std::map<std::uint32_t, std::uint32_t> column_size;
    for (const NodeView& node : nodes) {
        ++column_size[depth_of(depth, node.id)];
    }
    std::uint32_t tallest = 1;
    for (const auto& [d, count] : column_size) {
        tallest = std::max(tallest, count);
    }
    const auto t = static_cast<float>(tallest);
    const float h = std::fmin(std::fmax((available_height - 8.0f - kGap * (t - 1.0f)) / t, 24.0f), 32.0f);

    std::vector<const NodeView*> order;
    order.reserve(nodes.size());
    for (const NodeView& node : nodes) {
        order.push_back(&node);
    }
    std::stable_sort(order.begin(), order.end(), [](const NodeView* a, const NodeView* b) { return a->id < b->id; });

    RoutingLayout out;
    out.node_height = h;
    out.width = kNodeWidth;
    out.height = h;
    std::map<std::uint32_t, std::uint32_t> rows;
    for (const NodeView* node : order) {
        const std::uint32_t d = depth_of(depth, node->id);
        const std::uint32_t r = rows[d]++;
        const gui::Pos2 p{static_cast<float>(d) * kColumnStep + kGap, (h + kGap) * static_cast<float>(r) + kGap};
        out.positions[node->id] = p;
        out.width = std::max(out.width, p.x + kNodeWidth);
        out.height = std::max(out.height, p.y + h);
    }
    return out;
}

RoutingLayout layout(const fx::EffectDocument& document, float available_height) {
    std::vector<std::uint32_t> sources;
    std::size_t total = 0;
    for (const fx::EffectNodeSpec& node : document.nodes) {
        total += node.inputs.size();
    }
    sources.reserve(total);
    std::vector<NodeView> views;
    views.reserve(document.nodes.size());
    for (const fx::EffectNodeSpec& node : document.nodes) {
        const std::size_t first = sources.size();
        for (const fx::EffectConnection& input : node.inputs) {
            sources.push_back(input.source);
        }
        views.push_back({node.id, std::span<const std::uint32_t>(sources).subspan(first)});
    }
    return layout(views, available_height);
}

}  // namespace orrin::ulvar::data_kit::routing_graph
