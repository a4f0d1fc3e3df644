/*
 * Checks the automatic layout, which turns a patch into one position per module: links sort
 * modules into columns, each column stacks its boxes, and tall stacks are split into sub-columns
 * to suit the viewport. Columns start at 24 and repeat every 370, and stacked boxes are 36 apart.
 * The last tests call the column fitting and the graph walk directly, with box heights and
 * adjacency lists made by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/graph/layout.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
using ulvar::gui::Pos2;

float box(const NodeKind& kind) { return module_height(kind).box; }

TEST(GraphLayout, SignalFlowsLeftToRightOneColumnPerLayer) {
    // Modules and cables are listed out of order, so the columns must come from the links alone.
    synth::Patch chain = patch_of({{3, output()}, {1, oscillator()}, {2, lowpass()}});
    chain.cables = {cable(2, 0, 3, 0), cable(1, 0, 2, 0)};
    EXPECT_EQ(layout_placement(chain, 960.0f, 620.0f),
              (ModulePositions{{1, {24.0f, 24.0f}}, {2, {394.0f, 24.0f}}, {3, {764.0f, 24.0f}}}));

    // A modulation route counts like a cable, whatever the ids.
    synth::Patch modulated = patch_of({{9, lfo()}, {2, lowpass()}, {3, output()}});
    modulated.cables = {cable(2, 0, 3, 0)};
    modulated.modulations = {route(9, 0, 2, ParameterId(ParameterCode::Cutoff))};
    const ModulePositions p = layout_placement(modulated, 960.0f, 620.0f);
    EXPECT_EQ(p.at(9).x, 24.0f);
    EXPECT_EQ(p.at(2).x, 394.0f);
    EXPECT_EQ(p.at(3).x, 764.0f);

    // The longest path decides: 1 → 2 → 3 and 1 → 3 put 3 in the third column.
    synth::Patch diamond = patch_of({{1, oscillator()}, {2, lowpass()}, {3, output()}});
    // The direct cable on its own would put 3 at 394, in the second column.
    diamond.cables = {cable(1, 0, 3, 0), cable(1, 0, 2, 0), cable(2, 0, 3, 1)};
    EXPECT_EQ(layout_placement(diamond, 960.0f, 620.0f).at(3).x, 764.0f);
}

TEST(GraphLayout, AFeedbackCycleSharesOneColumnLowerIdOnTop) {
    // 5 → 2 → 5, fed by 1 and feeding 7; 4 loops onto itself.
    synth::Patch loop = patch_of({{5, lowpass()}, {2, oscillator()}, {1, lfo()}, {7, output()}, {4, lowpass()}});
    // 2 and 5 count as one step, so 7 lands in the third column and not the fourth. The loop on 4
    // adds no depth, which leaves it in the first column below 1.
    loop.cables = {cable(5, 0, 2, 0), cable(2, 0, 5, 0), cable(1, 0, 5, 1), cable(5, 0, 7, 0), cable(4, 0, 4, 0)};
    const ModulePositions p = layout_placement(loop, 0.0f, 0.0f);
    EXPECT_EQ(p.at(1), (Pos2{24.0f, 24.0f}));
    EXPECT_EQ(p.at(4), (Pos2{24.0f, 24.0f + box(lfo()) + 36.0f}));
    EXPECT_EQ(p.at(2), (Pos2{394.0f, 24.0f}));
    EXPECT_EQ(p.at(5), (Pos2{394.0f, 24.0f + box(oscillator()) + 36.0f}));
    EXPECT_EQ(p.at(7), (Pos2{764.0f, 24.0f}));
}

TEST(GraphLayout, LinksToMissingModulesAreIgnored) {
    synth::Patch p = patch_of({{1, oscillator()}, {2, output()}});
    // The first two cables each have an end that does not exist. Only the last one orders 1 before
    // 2 and so moves 2 to the second column.
    p.cables = {cable(1, 0, 9, 0), cable(8, 0, 2, 0), cable(1, 7, 2, 9)};  // the last: unknown ports, still an edge
    p.modulations = {route(6, 0, 1, ParameterId(ParameterCode::Level))};
    const ModulePositions placed = layout_placement(p, 960.0f, 620.0f);
    EXPECT_EQ(placed, (ModulePositions{{1, {24.0f, 24.0f}}, {2, {394.0f, 24.0f}}}));
    EXPECT_TRUE(layout_placement(patch_of({}), 960.0f, 620.0f).empty());
}

TEST(GraphLayout, UnconnectedModulesStackByIdThenWrapToTheViewport) {
    synth::Patch p;
    // Ids are added from 12 down to 1, so the stacking order cannot come from insertion order.
    for (std::uint32_t id = 12; id > 0; --id) p.nodes.push_back(module(id, lowpass()));
    const float step = box(lowpass()) + 36.0f;

    // Too small a viewport, either way: the plain stack.
    for (const auto& [w, h] : {std::pair{36.0f, 900.0f}, std::pair{900.0f, 36.0f}, std::pair{NAN, 900.0f}}) {
        const ModulePositions plain = layout_placement(p, w, h);
        for (std::uint32_t id = 1; id <= 12; ++id) {
            EXPECT_EQ(plain.at(id), (Pos2{24.0f, 24.0f + step * static_cast<float>(id - 1)}));
        }
    }
    // A wide viewport: sub-columns left to right, ids top to bottom in each.
    const ModulePositions wrapped = layout_placement(p, 1600.0f, 600.0f);
    std::vector<std::pair<Pos2, std::uint32_t>> order;
    for (const auto& [id, at] : wrapped) {
        EXPECT_EQ(std::fmod(at.x - 24.0f, 370.0f), 0.0f);
        order.push_back({at, id});
    }
    std::ranges::sort(order, [](const auto& a, const auto& b) {
        return a.first.x != b.first.x ? a.first.x < b.first.x : a.first.y < b.first.y;
    });
    for (std::uint32_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i].second, i + 1);
    // Without this, a layout that never wrapped would pass the checks above as well.
    EXPECT_GT(order.back().first.x, 24.0f);
}

TEST(GraphLayout, ABoxTallerThanTheWrapStartsASubColumnOfItsOwn) {
    const LayoutColumns columns{{0, {{1, 100.0f}, {2, 2000.0f}, {3, 100.0f}}}};
    // Plain stacking gives 24 + 100 + 36 = 160, then 160 + 2000 + 36 = 2196.
    const ModulePositions plain{{1, {24.0f, 24.0f}}, {2, {24.0f, 160.0f}}, {3, {24.0f, 2196.0f}}};
    // Height is the limit here: 400 - 36 = 364 available against a stack of 2196 + 100 - 24 =
    // 2272, a ratio of about 0.16.
    EXPECT_FLOAT_EQ(layout_columns_extent(columns, plain, 300.0f, 2000.0f, 400.0f), 364.0f / 2272.0f);
    const ModulePositions best = layout_fit_columns(columns, plain, 300.0f, 2000.0f, 400.0f);
    // Box 3 does not join box 1 although both are short: the order is kept, so it comes after box
    // 2.
    EXPECT_EQ(best, (ModulePositions{{1, {24.0f, 24.0f}}, {2, {394.0f, 24.0f}}, {3, {764.0f, 24.0f}}}));
}

TEST(GraphLayout, ThePostOrderVisitMarksEachModuleOnce) {
    // The numbers are indices into this list, not module ids. 0 → 1 → 2 → 0 is a cycle, with a
    // shortcut from 0 to 2.
    const LayoutAdjacency successors{{1, 2}, {2}, {0}, {}};
    std::vector<bool> visited(4, false);
    std::vector<std::uint32_t> order;
    // The walk goes from 0 to 1 to 2, whose successor 0 is already marked. So 2 finishes first,
    // then 1, then 0.
    layout_visit_post_order(0, successors, visited, order);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 1, 0}));
    // Marks and order carry over between calls: 1 is already marked and adds nothing, while 3 is
    // appended.
    layout_visit_post_order(1, successors, visited, order);
    layout_visit_post_order(3, successors, visited, order);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 1, 0, 3}));
}

}  // namespace
}  // namespace orrin::vale::workbench
