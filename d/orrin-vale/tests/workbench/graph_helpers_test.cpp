/*
 * Pins down the graph canvas helpers: which parameters accept a modulation route, where a route's
 * jack and markers sit, where a new module box lands, and which link or marker a point belongs to.
 * The tests build small patches and canvas states by hand and mostly compare exact positions, so a
 * changed margin or row offset in the helpers means recalculating the numbers here. Graph
 * coordinates become screen coordinates as origin + pan + position × zoom, and some cases use a
 * zoom other than 1 so that a missing scale shows up.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/graph/helpers.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
using ulvar::gui::Pos2;
using ulvar::gui::Rect;
using ulvar::gui::Vec2;

synth::ParameterKey key(std::uint32_t module, ParameterId parameter) { return {synth::NodeId{module}, parameter}; }

// Boxes closer than the margin count as overlapping. The comparisons are strict, so a gap of
// exactly the margin passes: with margin 24, edges at 100 and 124 do not overlap.
bool overlaps_with_margin(Rect a, Rect b, float margin) {
    return a.min.x < b.max.x + margin && a.max.x + margin > b.min.x && a.min.y < b.max.y + margin &&
           a.max.y + margin > b.min.y;
}

TEST(GraphHelpers, PhaseAndDiscreteParametersTakeNoRoutes) {
    const synth::Patch d = patch_of({{1, oscillator()}, {2, NodeKind::unison(synth::OscillatorWaveform::Saw, 4)}});
    EXPECT_NE(modulatable_parameter(d, key(1, ParameterId(ParameterCode::Level))), nullptr);
    EXPECT_EQ(modulatable_parameter(d, key(1, ParameterId(ParameterCode::Phase))), nullptr);
    EXPECT_EQ(modulatable_parameter(d, key(1, ParameterId(ParameterCode::Retrigger))), nullptr);  // discrete
    EXPECT_EQ(modulatable_parameter(d, key(1, kCutoff)), nullptr);                                // not the kind's
    // Module 9 is not in the patch, which must give null just like an unsuitable parameter.
    EXPECT_EQ(modulatable_parameter(d, key(9, ParameterId(ParameterCode::Level))), nullptr);
    EXPECT_EQ(modulatable_parameter(d, key(2, ParameterId(ParameterCode::UnisonPhase, 1))), nullptr);
    EXPECT_NE(modulatable_parameter(d, key(2, ParameterId(ParameterCode::UnisonLevel, 1))), nullptr);

    EXPECT_TRUE(kind_has_modulatable_parameter(lfo()));
    for (const NodeKind kind :
         {sample_hold(), NodeKind(NodeKindCode::UnitDelay), NodeKind(NodeKindCode::Performance)}) {
        EXPECT_FALSE(kind_has_modulatable_parameter(kind));
    }
}

TEST(GraphHelpers, ARouteMeetsTheJackOrTheMarkerOfOtherTargetsBelowThePorts) {
    // A filter: 3 inputs, 1 output; its jack shows the first routed parameter.
    synth::Patch d = patch_of({{2, lowpass()}, {4, lfo()}});
    // Resonance is listed before cutoff, so the first row must follow the order of the routes and
    // not the order of the kind's parameters.
    d.modulations = {route(4, 0, 2, kResonance), route(4, 0, 2, kCutoff)};
    GraphCanvasState s;
    s.positions = {{2, {100.0f, 50.0f}}, {4, {0.0f, 0.0f}}};
    s.zoom = 0.5f;
    s.pan = {10.0f, 20.0f};
    const Pos2 origin{5.0f, 6.0f};
    // With these numbers top is 51 and left is 65. The jack is then at (65, 123.75) and the next
    // row, 23 graph units lower, at (65, 135.25).
    const float top = 6.0f + 20.0f + 50.0f * 0.5f;
    const float left = 5.0f + 10.0f + 100.0f * 0.5f;
    EXPECT_EQ(modulation_jack_target(d, s, d.nodes[0]), kResonance);
    EXPECT_EQ(modulation_jack_geometry(d, s, origin, 2, kResonance), (Pos2{left, top + 145.5f * 0.5f}));
    EXPECT_EQ(modulation_jack_geometry(d, s, origin, 2, kCutoff), (Pos2{left, top + (145.5f + 23.0f) * 0.5f}));
    // The end point of a drawn route and the marker must coincide.
    EXPECT_EQ(s.endpoint_point(d, GraphEndpoint::of_parameter(2, kCutoff), origin),
              modulation_jack_geometry(d, s, origin, 2, kCutoff));
    // Neither a parameter without a route nor a missing module has a marker.
    EXPECT_EQ(modulation_jack_geometry(d, s, origin, 2, ParameterId(ParameterCode::Rate)), std::nullopt);
    EXPECT_EQ(modulation_jack_geometry(d, s, origin, 7, kCutoff), std::nullopt);

    // The parameter the canvas remembers comes first when it is this module's
    // and takes routes; the two routes then swap rows.
    s.selected_parameter = ParameterSelection{2, kCutoff};
    EXPECT_EQ(modulation_jack_target(d, s, d.nodes[0]), kCutoff);
    EXPECT_EQ(modulation_jack_geometry(d, s, origin, 2, kCutoff), (Pos2{left, top + 145.5f * 0.5f}));
    EXPECT_EQ(modulation_jack_geometry(d, s, origin, 2, kResonance), (Pos2{left, top + (145.5f + 23.0f) * 0.5f}));
    for (const ParameterSelection other :
         {ParameterSelection{4, kCutoff}, ParameterSelection{2, ParameterId(ParameterCode::Rate)}}) {
        // A selection on another module, or of a parameter that does not qualify on module 2, is
        // ignored, and the first route decides again.
        s.selected_parameter = other;
        EXPECT_EQ(modulation_jack_target(d, s, d.nodes[0]), kResonance);
    }

    // Without routes the jack shows the kind's first parameter that takes them.
    d.modulations.clear();
    const GraphCanvasState fresh;
    EXPECT_EQ(modulation_jack_target(d, fresh, d.nodes[0]), kCutoff);
    EXPECT_EQ(modulation_jack_target(patch_of({{1, sample_hold()}}), fresh, module(1, sample_hold())), std::nullopt);
}

TEST(GraphHelpers, ANewBoxKeepsItsDistanceAndGoesRightOfAFullView) {
    const Rect bounds{{0.0f, 0.0f}, {1000.0f, 800.0f}};
    const Vec2 size{300.0f, 100.0f};
    EXPECT_EQ(free_module_position({}, size, bounds, std::nullopt), (Pos2{0.0f, 0.0f}));
    // The anchor's height is kept, but the box still goes to the left edge of the bounds.
    EXPECT_EQ(free_module_position({}, size, bounds, Pos2{200.0f, 300.0f}), (Pos2{0.0f, 300.0f}));

    const std::vector<Rect> one{{{0.0f, 0.0f}, {300.0f, 100.0f}}};
    // A clearance of 24 gives 100 + 24 = 124 below the box and 300 + 24 = 324 to its right.
    EXPECT_EQ(free_module_position(one, size, bounds, std::nullopt), (Pos2{0.0f, 124.0f}));  // nearer than (324, 0)

    // A view filled with boxes: the new one stands right of all of them.
    std::vector<Rect> full;
    // Four columns by seven rows with gaps of 20 both ways, too narrow for the clearance of 24.
    // The last column starts at 960 and ends at 1260, past the bounds, so the new box must start
    // at 1260 or beyond.
    for (float x = 0.0f; x < 1000.0f; x += 320.0f) {
        for (float y = 0.0f; y < 800.0f; y += 120.0f) full.push_back({{x, y}, {x + 300.0f, y + 100.0f}});
    }
    const Pos2 spot = free_module_position(full, size, bounds, std::nullopt);
    const Rect placed{spot, spot + size};
    for (const Rect& b : full) {
        EXPECT_FALSE(overlaps_with_margin(placed, b, 24.0f));
        EXPECT_GE(spot.x, b.max.x);
    }
}

TEST(GraphHelpers, PlacingInViewFindsAFreeSpotInTheVisibleGraph) {
    synth::Patch d;
    GraphCanvasState s;
    // At zoom 2 this viewport shows 400 × 300 graph units, from (100, 50) to (500, 350).
    s.viewport = {800.0f, 600.0f};
    s.zoom = 2.0f;
    s.pan = {-200.0f, -100.0f};  // graph (100, 50) at the top-left
    // Without an anchor, 24 screen points in from the edges.
    EXPECT_EQ(place_module_in_view(d, s, lfo(), std::nullopt), (Pos2{112.0f, 62.0f}));
    // With an anchor the inset does not apply: x goes to the visible edge at 100 and y stays at
    // 90.
    EXPECT_EQ(place_module_in_view(d, s, lfo(), Pos2{150.0f, 90.0f}), (Pos2{100.0f, 90.0f}));

    // The visible graph covered: right of every box.
    for (std::uint32_t i = 0; i < 6; ++i) {
        d.nodes.push_back(module(i + 1, lfo()));
        // Two columns at x 100 and 430, three rows at y 50, 210 and 370.
        s.positions[i + 1] = {100.0f + 330.0f * static_cast<float>(i % 2), 50.0f + 160.0f * static_cast<float>(i / 2)};
    }
    const Pos2 spot = place_module_in_view(d, s, lfo(), std::nullopt);
    for (const auto& [id, at] : s.positions) EXPECT_GE(spot.x, at.x + 300.0f);
}

TEST(GraphHelpers, TheNearestLinkWithinEightPointsIsPicked) {
    const std::vector<LinkHit> links{
        {LinkKind::Cable, 0, {{0.0f, 0.0f}, {100.0f, 0.0f}}},
        {LinkKind::Cable, 1, {{0.0f, 10.0f}, {100.0f, 10.0f}}},
        {LinkKind::Route, 0, {{0.0f, 4.0f}, {50.0f, 4.0f}, {100.0f, 4.0f}}},
        {LinkKind::Route, 1, {{50.0f, 5.0f}}},                   // one point: no segment
        {LinkKind::Route, 2, {{50.0f, 40.0f}, {50.0f, 40.0f}}},  // a zero-length segment is a point
    };
    EXPECT_EQ(nearest_link(links, {50.0f, 9.0f}), (LinkPick{LinkKind::Cable, 1}));
    EXPECT_EQ(nearest_link(links, {50.0f, 2.0f}), (LinkPick{LinkKind::Cable, 0}));  // equally near: the earlier
    // Route 1's lone point lies exactly here and would win at distance 0 if it counted. Route 0
    // wins at distance 1.
    EXPECT_EQ(nearest_link(links, {50.0f, 5.0f}), (LinkPick{LinkKind::Route, 0}));
    // Exactly 8 from the cable's end, so the limit is inclusive.
    EXPECT_EQ(nearest_link(links, {108.0f, 0.0f}), (LinkPick{LinkKind::Cable, 0}));
    EXPECT_EQ(nearest_link(links, {50.0f, 18.5f}), std::nullopt);
    EXPECT_EQ(nearest_link(links, {-9.0f, 0.0f}), std::nullopt);
    // 3 across and 4 down is a distance of 5 to the collapsed segment, whose zero length must not
    // spoil the projection.
    EXPECT_EQ(nearest_link(links, {53.0f, 44.0f}), (LinkPick{LinkKind::Route, 2}));
}

TEST(GraphHelpers, ALinkMarkerSitsNearTheMiddleClearOfBoxes) {
    const Rect canvas{{0.0f, 0.0f}, {500.0f, 300.0f}};
    const std::vector<Pos2> line{{10.0f, 50.0f}, {100.0f, 50.0f}, {200.0f, 50.0f}, {300.0f, 50.0f}, {495.0f, 50.0f}};
    EXPECT_EQ(cable_hit_rect(line, canvas, {}), (Rect{{194.0f, 44.0f}, {206.0f, 56.0f}}));
    // The middle point within 5 points of a box: the nearest clear one, the lower index on ties.
    const ModuleRects boxes{{1, Rect{{150.0f, 0.0f}, {195.0f, 100.0f}}}};
    // The box ends at 195, exactly 5 from the middle point at 200, so 5 still counts as too close.
    // Points 1 and 3 are both clear and one step away, and index 1 wins.
    EXPECT_EQ(cable_hit_rect(line, canvas, boxes), (Rect{{94.0f, 44.0f}, {106.0f, 56.0f}}));
    // Nothing clear: the middle point all the same; clipped to the canvas.
    const ModuleRects everywhere{{1, Rect{{0.0f, 0.0f}, {500.0f, 300.0f}}}};
    EXPECT_EQ(cable_hit_rect(line, canvas, everywhere), (Rect{{194.0f, 44.0f}, {206.0f, 56.0f}}));
    // Unclipped, the square would run from (491, -4) to (503, 8).
    EXPECT_EQ(cable_hit_rect(std::vector<Pos2>{{497.0f, 2.0f}}, canvas, {}), (Rect{{491.0f, 0.0f}, {500.0f, 8.0f}}));
    EXPECT_EQ(cable_hit_rect({}, canvas, {}), std::nullopt);
}

}  // namespace
}  // namespace orrin::vale::workbench
