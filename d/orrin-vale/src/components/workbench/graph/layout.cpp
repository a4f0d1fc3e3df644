/*
 * Places the modules of a patch in columns that follow the signal flow from left to right. The
 * patch becomes a graph of module indices, the graph yields a layer for each module, and modules
 * of one layer are stacked in one column. The plain placement then competes with versions that
 * break tall columns into several, and the one that can be shown largest in the viewport wins.
 * Modules are handled by ascending id, so the order in which a patch lists its modules does not
 * decide their rows.
 */
#include "orrin/vale/workbench/graph/layout.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <utility>

#include "orrin/vale/workbench/graph/canvas/state.hpp"

namespace orrin::vale::workbench {

namespace {

using ulvar::gui::Pos2;
using ulvar::gui::Rect;
namespace lg = layout_geometry;

// The modules by ascending id, their box heights and the edges between them
// as indices into that order (so index order is id order).
struct ModuleGraph {
    // Sorted and free of duplicates, as module_index searches it by bisection. The other three
    // vectors are indexed by position in this one.
    std::vector<std::uint32_t> ids;
    std::vector<float> heights;
    LayoutAdjacency successors;
    LayoutAdjacency predecessors;
};

std::optional<std::uint32_t> module_index(const std::vector<std::uint32_t>& ids, synth::NodeId id) {
    const auto at = std::ranges::lower_bound(ids, id.value);
    if (at == ids.end() || *at != id.value) return std::nullopt;
    return static_cast<std::uint32_t>(at - ids.begin());
}

// Sorting makes the walk order independent of the order of the cables, and parallel connections
// between the same two modules become a single edge.
void sort_unique(LayoutAdjacency& lists) {
    for (std::vector<std::uint32_t>& list : lists) {
        std::ranges::sort(list);
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
}

ModuleGraph module_graph(const synth::Patch& design) {
    ModuleGraph graph;
    graph.ids.reserve(design.nodes.size());
    for (const synth::NodeSpec& node : design.nodes) graph.ids.push_back(node.id.value);
    std::ranges::sort(graph.ids);
    graph.ids.erase(std::unique(graph.ids.begin(), graph.ids.end()), graph.ids.end());
    const std::size_t n = graph.ids.size();
    // A repeated id takes the first module's box.
    graph.heights.assign(n, -1.0f);
    for (const synth::NodeSpec& node : design.nodes) {
        // The lookup cannot miss, since every node's id was put into `ids` above.
        float& height = graph.heights[*module_index(graph.ids, node.id)];
        if (height < 0.0f) height = module_height(node.kind).box;
    }
    graph.successors.resize(n);
    graph.predecessors.resize(n);
    const auto edge = [&](synth::NodeId from, synth::NodeId to) {
        const std::optional<std::uint32_t> a = module_index(graph.ids, from);
        const std::optional<std::uint32_t> b = module_index(graph.ids, to);
        // A cable or route that names a module absent from the patch adds no edge.
        if (!a || !b) return;
        graph.successors[*a].push_back(*b);
        graph.predecessors[*b].push_back(*a);
    };
    for (const synth::Cable& cable : design.cables) edge(cable.from.node, cable.to.node);
    // A modulation route pushes its target to the right just as a cable does.
    for (const synth::ParameterModulation& route : design.modulations) edge(route.from.node, route.target.node);
    sort_unique(graph.successors);
    sort_unique(graph.predecessors);
    return graph;
}

// The layer of every module: longest paths over the strongly connected parts.
std::vector<std::uint32_t> module_layers(const ModuleGraph& graph) {
    const std::size_t n = graph.ids.size();
    std::vector<bool> visited(n, false);
    std::vector<std::uint32_t> order;
    order.reserve(n);
    // First of two walks (Kosaraju's algorithm): it records the order in which the modules are
    // finished, following successors.
    for (std::uint32_t i = 0; i < n; ++i) layout_visit_post_order(i, graph.successors, visited, order);

    // Components in the order they are found; members ascending.
    std::vector<std::uint32_t> component_of(n, 0);
    std::vector<std::uint32_t> smallest_member;
    visited.assign(n, false);
    std::vector<std::uint32_t> members;
    // The second walk goes against the edges, starting from the module finished last. Each start
    // then collects exactly one component, because modules of earlier components are already
    // marked as visited.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (visited[*it]) continue;
        members.clear();
        layout_visit_post_order(*it, graph.predecessors, visited, members);
        const auto number = static_cast<std::uint32_t>(smallest_member.size());
        smallest_member.push_back(*std::ranges::min_element(members));
        for (const std::uint32_t m : members) component_of[m] = number;
    }

    const std::size_t count = smallest_member.size();
    LayoutAdjacency condensed(count);
    for (std::uint32_t a = 0; a < n; ++a) {
        for (const std::uint32_t b : graph.successors[a]) {
            // Edges inside a component, a module's cable to itself included, are left out. What
            // remains has no cycles, so the loop below reaches every component.
            if (component_of[a] != component_of[b]) condensed[component_of[a]].push_back(component_of[b]);
        }
    }
    sort_unique(condensed);
    std::vector<std::uint32_t> in_degree(count, 0);
    for (const std::vector<std::uint32_t>& targets : condensed) {
        for (const std::uint32_t c : targets) ++in_degree[c];
    }

    // Ready components, the one with the smallest member id first.
    using Ready = std::pair<std::uint32_t, std::uint32_t>;  // smallest member, component
    std::priority_queue<Ready, std::vector<Ready>, std::greater<>> ready;
    for (std::uint32_t c = 0; c < count; ++c) {
        if (in_degree[c] == 0) ready.emplace(smallest_member[c], c);
    }
    std::vector<std::uint32_t> component_layer(count, 0);
    while (!ready.empty()) {
        const std::uint32_t c = ready.top().second;
        ready.pop();
        for (const std::uint32_t next : condensed[c]) {
            // The longest way in decides: if 0 leads to 1, 1 to 2 and 0 also straight to 2, then 2
            // gets layer 2 and not 1. A component becomes ready after its last predecessor, when
            // its layer can no longer grow.
            component_layer[next] = std::max(component_layer[next], component_layer[c] + 1);
            if (--in_degree[next] == 0) ready.emplace(smallest_member[next], next);
        }
    }

    std::vector<std::uint32_t> layers(n);
    for (std::uint32_t i = 0; i < n; ++i) layers[i] = component_layer[component_of[i]];
    return layers;
}

// Both sides must exceed the margin, as layout_fit_columns divides by the remaining width and
// takes a square root. A NaN size fails as well.
bool usable_for_fit(float width, float height) { return width > lg::kFitMargin && height > lg::kFitMargin; }

}  // namespace

// Appends every node newly reached from `start`, each after the nodes found through it: with edges
// from 0 to 1 and 2, the result is 1, 2, 0. `order` is not cleared and `visited` carries over
// between calls; module_layers relies on both.
void layout_visit_post_order(std::uint32_t start, const LayoutAdjacency& adjacency, std::vector<bool>& visited,
                             std::vector<std::uint32_t>& order) {
    if (visited[start]) return;
    // The recursion's order, on a stack of its own: a long chain of modules
    // must not exhaust the thread's.
    std::vector<std::pair<std::uint32_t, std::size_t>> stack;
    // Nodes are marked when pushed, not when finished, so a node enters the stack once even inside
    // a cycle. The second half of each entry is the position of the next neighbour to try.
    visited[start] = true;
    stack.emplace_back(start, 0);
    while (!stack.empty()) {
        const std::uint32_t node = stack.back().first;
        const std::size_t next = stack.back().second;
        if (next < adjacency[node].size()) {
            // The position moves on before the push, because emplace_back may reallocate the stack
            // and leave references into it dangling.
            ++stack.back().second;
            const std::uint32_t successor = adjacency[node][next];
            if (!visited[successor]) {
                visited[successor] = true;
                stack.emplace_back(successor, 0);
            }
        } else {
            order.push_back(node);
            stack.pop_back();
        }
    }
}

ModulePositions layout_placement(const synth::Patch& design, float viewport_width, float viewport_height) {
    const ModuleGraph graph = module_graph(design);
    const std::vector<std::uint32_t> layers = module_layers(graph);
    LayoutColumns columns;
    // Indices follow ascending ids, so each column lists its modules by id from top to bottom.
    for (std::size_t i = 0; i < graph.ids.size(); ++i) {
        columns[layers[i]].push_back({graph.ids[i], graph.heights[i]});
    }
    ModulePositions positions;
    for (const auto& [layer, entries] : columns) {
        const float x = lg::kFirstColumn + lg::kColumnPitch * static_cast<float>(layer);
        float y = lg::kFirstRow;
        for (const LayoutEntry& entry : entries) {
            positions[entry.module] = Pos2{x, y};
            y += entry.height + lg::kRowGap;
        }
    }
    return layout_fit_columns(columns, positions, canvas_geometry::kModuleWidth, viewport_width, viewport_height);
}

Rect layout_bounds(Rect bounds, const ModulePositions& positions, float module_width, const LayoutEntry& entry) {
    const auto at = positions.find(entry.module);
    // A module without a position does not widen the bounds.
    if (at == positions.end()) return bounds;
    const Pos2 p = at->second;
    return Rect{{std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y)},
                {std::max(bounds.max.x, p.x + module_width), std::max(bounds.max.y, p.y + entry.height)}};
}

// Returns a scale rather than a length: the largest factor at which the placed boxes still fit the
// viewport less its margin. With 800 by 600 available and bounds of 1600 by 400, the ratios are
// 0.5 and 1.5, and the result is 0.5.
float layout_columns_extent(const LayoutColumns& columns, const ModulePositions& positions, float module_width,
                            float viewport_width, float viewport_height) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    Rect bounds{{inf, inf}, {-inf, -inf}};
    for (const auto& [layer, entries] : columns) {
        for (const LayoutEntry& entry : entries) bounds = layout_bounds(bounds, positions, module_width, entry);
    }
    const float width_ratio = (viewport_width - lg::kFitMargin) / bounds.width();
    const float height_ratio = (viewport_height - lg::kFitMargin) / bounds.height();
    // A NaN width ratio is skipped explicitly. A NaN height ratio is skipped by std::min, which
    // returns its first argument when the comparison is false.
    return std::isnan(width_ratio) ? height_ratio : std::min(width_ratio, height_ratio);
}

// Tries several column heights and keeps the placement with the largest scale. The given positions
// are the starting best, so the result never scales worse than they do; they come back unchanged
// when the viewport is too small or there is nothing to place.
ModulePositions layout_fit_columns(const LayoutColumns& columns, const ModulePositions& positions, float module_width,
                                   float viewport_width, float viewport_height) {
    if (!usable_for_fit(viewport_width, viewport_height) || positions.empty()) return positions;
    ModulePositions best = positions;
    float best_scale = layout_columns_extent(columns, positions, module_width, viewport_width, viewport_height);

    float total = 0.0f;
    for (const auto& [layer, entries] : columns) {
        for (const LayoutEntry& entry : entries) total += (entry.height + lg::kRowGap) * lg::kColumnPitch;
    }
    // The height of a rectangle of that area in the viewport's shape.
    const float base = std::sqrt((viewport_height - lg::kFitMargin) * total / (viewport_width - lg::kFitMargin));

    ModulePositions candidate;
    for (const float multiplier : {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f}) {
        // The limit is a y coordinate and not a height, so the first row's offset is added.
        const float wrap = multiplier * base + lg::kFirstRow;
        candidate.clear();
        float x = lg::kFirstColumn;
        for (const auto& [layer, entries] : columns) {
            float y = lg::kFirstRow;
            for (const LayoutEntry& entry : entries) {
                // The first box of a sub-column stays even when it is taller.
                if (y > lg::kFirstRow && y + entry.height > wrap) {
                    x += lg::kColumnPitch;
                    y = lg::kFirstRow;
                }
                candidate[entry.module] = Pos2{x, y};
                y += entry.height + lg::kRowGap;
            }
            // The next layer starts in a fresh column, so layers are never mixed within one and
            // the left-to-right order holds.
            x += lg::kColumnPitch;
        }
        const float scale = layout_columns_extent(columns, candidate, module_width, viewport_width, viewport_height);
        // On equal scales the earlier placement stays, the original before any candidate. A NaN
        // scale never wins.
        if (scale > best_scale) {
            best_scale = scale;
            best = candidate;
        }
    }
    return best;
}

}  // namespace orrin::vale::workbench
