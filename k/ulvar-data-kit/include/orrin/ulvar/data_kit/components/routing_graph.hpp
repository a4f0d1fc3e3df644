// Columns by signal depth for an effects routing graph, so a view can draw the
// signal path from left to right in a panel of a given height.
#pragma once

#include <cstdint>
#include <map>
#include <span>

#include "orrin/ulvar/gui/geometry.hpp"

namespace orrin::fx {
struct EffectDocument;
}

namespace orrin::ulvar::data_kit::routing_graph {

// One node as the layout reads it: its id and the ids that feed it.
struct NodeView {
    std::uint32_t id = 0;
    std::span<const std::uint32_t> sources;
};

struct RoutingLayout {
    std::map<std::uint32_t, gui::Pos2> positions;  // top-left corner of each node's box
    float node_height = 0.0f;                      // 24 to 32
    float width = 0.0f;                            // at least the box width
    float height = 0.0f;                           // at least node_height
    friend bool operator==(const RoutingLayout&, const RoutingLayout&) = default;
};

inline constexpr float kNodeWidth = 116.0f;
inline constexpr float kColumnStep = 164.0f;
inline constexpr float kGap = 4.0f;

// One laid-out node: its id and its box's top-left corner.
struct NodePosition {
    std::uint32_t id = 0;
    float x = 0.0f, y = 0.0f;
    friend bool operator==(const NodePosition&, const NodePosition&) = default;
};

// The node's place in its column: the column's next row (its counter, made
// at 0 on first use, then counted up), columns 164 apart from x = 4, rows one
// node height plus 4 apart from y = 4. A node without a column stops.
NodePosition routing_node_position(const NodeView& node, const std::map<std::uint32_t, std::uint64_t>& columns,
                                   std::map<std::uint64_t, std::uint64_t>& placed, float node_height);
// At least the box width, else the rightmost box's right edge; a NaN running
// value gives way to the next candidate.
float routing_content_width(const std::map<std::uint32_t, gui::Pos2>& positions);
// At least the node height, else the lowest box's bottom edge.
float routing_content_height(const std::map<std::uint32_t, gui::Pos2>& positions, float node_height);

// Places every node: column = depth (the longest run of inputs behind it, a
// source that names no node counting as one step; cycles stop after as many
// rounds as there are nodes), rows by ascending id within a column. Nodes are
// keyed by id, so of two nodes with one id the later one's box is kept; valid
// documents have unique ids. A height that is not a number gives the lowest
// boxes.
RoutingLayout layout(std::span<const NodeView> nodes, float available_height);
// The same over an effect document's nodes, in document order.
RoutingLayout layout(const fx::EffectDocument& document, float available_height);

}  // namespace orrin::ulvar::data_kit::routing_graph
