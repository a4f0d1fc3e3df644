#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/fx/graph/document.hpp"
#include "orrin/ulvar/data_kit/components/routing_graph.hpp"

namespace orrin::ulvar::data_kit::routing_graph {
namespace {

struct Node {
    std::uint32_t id;
    std::vector<std::uint32_t> sources;
};

RoutingLayout run(const std::vector<Node>& nodes, float height) {
    std::vector<NodeView> views;
    for (const Node& n : nodes) views.push_back({n.id, n.sources});
    return layout(views, height);
}

TEST(RoutingLayout, EmptyListGivesOnlyTheExtent) {
    for (const auto& [available, h] : {std::pair{20.0f, 24.0f}, {36.0f, 28.0f}, {400.0f, 32.0f}}) {
        const RoutingLayout out = run({}, available);
        EXPECT_TRUE(out.positions.empty());
        EXPECT_EQ(out.node_height, h);
        EXPECT_EQ(out.width, 116.0f);
        EXPECT_EQ(out.height, h);
    }
}

TEST(RoutingLayout, NodePositionsAndContentSize) {
    const std::map<std::uint32_t, std::uint64_t> columns{{1, 0}, {2, 0}, {3, 0}, {4, 2}};
    std::map<std::uint64_t, std::uint64_t> placed;
    std::map<std::uint32_t, gui::Pos2> positions;
    std::vector<NodePosition> given;
    for (const std::uint32_t id : {3u, 1u, 4u, 2u}) {
        const NodePosition p = routing_node_position({id, {}}, columns, placed, 24.0f);
        given.push_back(p);
        positions[p.id] = {p.x, p.y};
    }
    // Rows in the order the nodes are passed.
    EXPECT_EQ(given, (std::vector<NodePosition>{{3, 4, 4}, {1, 4, 32}, {4, 332, 4}, {2, 4, 60}}));
    EXPECT_EQ(placed, (std::map<std::uint64_t, std::uint64_t>{{0, 3}, {2, 1}}));
    EXPECT_EQ(routing_content_width(positions), 448.0f);
    EXPECT_EQ(routing_content_height(positions, 24.0f), 84.0f);
    EXPECT_EQ(routing_content_width({}), 116.0f);
    EXPECT_EQ(routing_content_height({}, 24.0f), 24.0f);
    // A position that is not a number never wins.
    EXPECT_EQ(routing_content_width({{1, {NAN, 4}}, {2, {168, 4}}}), 284.0f);
}

TEST(RoutingLayout, ColumnsByDepthRowsById) {
    // A → B → C.
    RoutingLayout out = run({{1, {}}, {2, {1}}, {3, {2}}}, 400);
    EXPECT_EQ(out.positions, (std::map<std::uint32_t, gui::Pos2>{{1, {4, 4}}, {2, {168, 4}}, {3, {332, 4}}}));
    EXPECT_EQ(out.width, 448.0f);
    EXPECT_EQ(out.height, 36.0f);

    // Three sources into a mixer listed first; the sources stack by id.
    out = run({{9, {5, 2, 7}}, {7, {}}, {2, {}}, {5, {}}}, 400);
    const float h = out.node_height;
    EXPECT_EQ(h, 32.0f);  // (400 − 8 − 8) / 3 is above 32
    EXPECT_EQ(out.positions.at(2), (gui::Pos2{4, 4}));
    EXPECT_EQ(out.positions.at(5), (gui::Pos2{4, h + 8}));
    EXPECT_EQ(out.positions.at(7), (gui::Pos2{4, 2 * h + 12}));
    EXPECT_EQ(out.positions.at(9), (gui::Pos2{168, 4}));
    EXPECT_EQ(out.height, 3 * h + 12);

    // Ids 7 and 3 in one column: 3 takes row 0 whatever the order.
    out = run({{7, {}}, {3, {}}}, 400);
    EXPECT_EQ(out.positions.at(3).y, 4.0f);
    EXPECT_EQ(out.positions.at(7).y, out.node_height + 8);
}

TEST(RoutingLayout, MissingSourcesCyclesAndDuplicateIds) {
    // A source naming no node counts as one step.
    RoutingLayout out = run({{4, {99}}}, 400);
    EXPECT_EQ(out.positions.at(4), (gui::Pos2{168, 4}));

    // A two-node cycle ends after two rounds with both placed.
    out = run({{1, {2}}, {2, {1}}}, 400);
    ASSERT_EQ(out.positions.size(), 2u);
    EXPECT_TRUE(std::isfinite(out.width));
    EXPECT_LE(out.width, 2 * 164 + 4 + 116.0f);

    // A duplicate id keeps one box, the later node's row.
    out = run({{5, {}}, {5, {}}}, 400);
    ASSERT_EQ(out.positions.size(), 1u);
    EXPECT_EQ(out.positions.at(5).y, out.node_height + 8);
}

TEST(RoutingLayout, NodeHeightFitsTheTallestColumn) {
    // 60 high, three in a column: (60 − 8 − 8) / 3 ≈ 14.7 → 24, taller than the panel.
    RoutingLayout out = run({{1, {}}, {2, {}}, {3, {}}}, 60);
    EXPECT_EQ(out.node_height, 24.0f);
    EXPECT_EQ(out.height, 3 * 24 + 12.0f);
    out = run({{1, {}}, {2, {}}, {3, {}}}, 100);
    EXPECT_FLOAT_EQ(out.node_height, 28.0f);
    out = run({{1, {}}, {2, {1}}}, 400);
    EXPECT_EQ(out.node_height, 32.0f);
    out = run({{1, {}}}, std::nanf(""));
    EXPECT_EQ(out.node_height, 24.0f);
}

TEST(RoutingLayout, ReadsAnEffectDocumentsNodesInOrder) {
    fx::EffectDocument doc;
    doc.nodes.push_back(fx::EffectNodeSpec(3, fx::EffectKind()).with_input(0, 1.0));
    doc.nodes.push_back(fx::EffectNodeSpec(2, fx::EffectKind()).with_input(0, 1.0).with_input(3, 0.5));
    const RoutingLayout out = layout(doc, 400);
    EXPECT_EQ(out, run({{0, {}}, {3, {0}}, {2, {0, 3}}}, 400));
    EXPECT_EQ(out.positions.at(2), (gui::Pos2{332, 4}));
}

}  // namespace
}  // namespace orrin::ulvar::data_kit::routing_graph
