/*
 * Checks how GraphCanvasState turns graph positions into screen points, keeps its state in step
 * with a changing design, and fits, reveals, pans and zooms the view. A screen point is the canvas
 * origin plus the pan plus the graph point times the zoom, and most expected numbers below come
 * from that formula. The tests fill in positions, pan, zoom and viewport directly or through
 * sync_with_design, call one operation, then read the same fields back. Syncing comes first where
 * positions are needed, because boxes are looked up by module id. Moves that are refused must
 * leave the pan and zoom as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/graph/helpers.hpp"
#include "orrin/vale/workbench/graph/layout.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
using ulvar::gui::Pos2;
using ulvar::gui::Rect;
using ulvar::gui::Vec2;

// The canvas starts at zero, so screen points in the fit tests equal offsets inside the canvas and
// the origin can be left out.
Rect canvas(float width, float height) { return {{0.0f, 0.0f}, {width, height}}; }

// The graph point under a screen point.
Pos2 graph_point(const GraphCanvasState& s, Pos2 screen, Pos2 origin) {
    // This inverts the mapping used for boxes: subtract origin and pan first, then divide by the
    // zoom. Zoom tests compare the result before and after a move to show that a chosen point
    // stayed put.
    return {(screen.x - origin.x - s.pan.x) / s.zoom, (screen.y - origin.y - s.pan.y) / s.zoom};
}

// A box has 42 units above its ports and 23 per row, so five rows end at 42 + 5 × 23 = 157. The
// rail adds 69, which gives 226.
TEST(GraphCanvasGeometry, BoxHeightsAndPortPointsFollowTheLongerPortList) {
    // Five rows of ports; a rail below them when a parameter takes routes.
    EXPECT_EQ(module_height(trigger_delay()), (ModuleHeight{226.0f, 157.0f}));
    // Two rows without a rail give 42 + 2 × 23 = 88, so both heights are equal.
    EXPECT_EQ(module_height(sample_hold()), (ModuleHeight{88.0f, 88.0f}));
    // One row ends at 65, and the rail brings the box to 134.
    EXPECT_EQ(module_height(lfo()), (ModuleHeight{134.0f, 65.0f}));

    // Module 7 sits at index 0 in the design. Positions are keyed by the id, not by the index.
    const synth::Patch design = patch_of({{7, trigger_delay()}});
    GraphCanvasState s;
    s.positions[7] = {10.0f, 20.0f};
    s.pan = {5.0f, 7.0f};
    s.zoom = 1.5f;
    const Pos2 origin{100.0f, 50.0f};
    const Rect box = s.module_rect(design.nodes[0], origin);
    // Left is 100 + 5 + 10 × 1.5 = 120 and top is 50 + 7 + 20 × 1.5 = 87. The box is 300 units
    // wide, so its right edge is 120 + 450 = 570.
    EXPECT_EQ(box, (Rect{{120.0f, 87.0f}, {570.0f, 87.0f + 226.0f * 1.5f}}));
    // Ports count from zero and sit in the middle of their row, so port 4 is at 42 + 4.5 × 23 =
    // 145.5 units below the top, scaled by the zoom. Outputs lie on the right edge.
    EXPECT_EQ(s.endpoint_point(design, GraphEndpoint::output(7, 4), origin),
              (Pos2{570.0f, 87.0f + ((4 + 0.5f) * 23.0f + 42.0f) * 1.5f}));
    // Inputs lie on the left edge, and row 0 has its middle at 42 + 11.5 = 53.5.
    EXPECT_EQ(s.endpoint_point(design, GraphEndpoint::input(7, 0), origin), (Pos2{120.0f, 87.0f + 53.5f * 1.5f}));
    // Unknown modules and ports, and parameters that take no routes, have no point.
    EXPECT_EQ(s.endpoint_point(design, GraphEndpoint::output(8, 0), origin), std::nullopt);
    // The five rows are ports 0 to 4, so 5 is the first index past the end.
    EXPECT_EQ(s.endpoint_point(design, GraphEndpoint::input(7, 5), origin), std::nullopt);
    EXPECT_EQ(s.endpoint_point(design, GraphEndpoint::of_parameter(7, ParameterId(ParameterCode::Cutoff)), origin),
              std::nullopt);
}

TEST(GraphCanvasGeometry, CablesRunFromTheSourceBoxRightEdgeToTheDestinationLeftEdge) {
    // The rectangles are already in screen space, and the zoom passed below scales just the port
    // offset within a box. At zoom 1 port 1 lies 42 + 1.5 × 23 = 76.5 below the top of its box.
    const ModuleRects rects{{1, Rect{{0.0f, 0.0f}, {300.0f, 100.0f}}}, {2, Rect{{500.0f, 40.0f}, {800.0f, 200.0f}}}};
    CablePath path;
    // The path is an output argument that the caller keeps between calls. The result tells whether
    // both boxes were found.
    ASSERT_TRUE(cable_endpoints_into(path, cable(1, 0, 2, 1), rects, 1.0f));
    EXPECT_EQ(path.from, (Pos2{300.0f, 53.5f}));
    EXPECT_EQ(path.to, (Pos2{500.0f, 40.0f + 76.5f}));
    ASSERT_FALSE(path.path.empty());
    // The drawn points must begin and end exactly on the ports, or the cable would appear detached
    // from them.
    EXPECT_EQ(path.path.front(), path.from);
    EXPECT_EQ(path.path.back(), path.to);
    // Without the second box the kept path stays as it was.
    const std::vector<Pos2> before = path.path;
    EXPECT_FALSE(cable_endpoints_into(path, cable(1, 0, 3, 0), rects, 1.0f));
    EXPECT_EQ(path.path, before);
}

// These are programming errors, not conditions to recover from, so the process stops with a
// message. No position was ever stored for module 1, and both module_rect and fit_all look it up
// without a fallback.
TEST(GraphCanvasDeathTest, BrokenInvariantsStop) {
    synth::Patch design = patch_of({{1, lfo()}});
    design.cables = {cable(1, 0, 1, 0)};
    GraphCanvasState s;
    EXPECT_DEATH(s.module_rect(design.nodes[0], {}), "no entry found for key");
    EXPECT_DEATH(s.fit_all(design, canvas(800.0f, 600.0f)), "no entry found for key");
    // The design has one cable, so index 1 is just past the end. It has no routes, so even index 0
    // is out of range.
    EXPECT_DEATH(s.select_link(LinkKind::Cable, 1, design), "link index out of range");
    EXPECT_DEATH(s.select_link(LinkKind::Route, 0, design), "link index out of range");
}

TEST(GraphCanvasSync, TheFirstFrameArrangesTheDesignForTheAssumedViewport) {
    synth::Patch design = patch_of({{1, oscillator()}, {2, lowpass()}, {3, output()}});
    design.cables = {cable(1, 0, 2, 0), cable(2, 0, 3, 0)};
    // None of these viewports leaves room to arrange anything: one is empty, one is exactly as
    // wide as two margins of 18, and one is not a number. The layout then falls back to 960 × 620.
    for (const Vec2 viewport : {Vec2{}, Vec2{36.0f, 800.0f}, Vec2{NAN, NAN}}) {
        GraphCanvasState s;
        s.viewport = viewport;
        s.sync_with_design(design, 1);
        EXPECT_EQ(s.positions, layout_placement(design, 960.0f, 620.0f));
        // The second argument of sync_with_design is the identity of the design, and it is
        // remembered here so that a later call can tell whether the design changed.
        EXPECT_EQ(s.bound_design, 1u);
    }
    GraphCanvasState s;
    // A usable viewport is taken as it is, even when one side is much shorter than the assumed
    // size.
    s.viewport = {2000.0f, 300.0f};
    s.sync_with_design(design, 1);
    EXPECT_EQ(s.positions, layout_placement(design, 2000.0f, 300.0f));
}

TEST(GraphCanvasSync, ADesignChangeEndsGesturesAndPlacesThePendingModule) {
    // Module 2 is absent at first, so its pending placement has nothing to apply to until the
    // second design brings it in.
    const synth::Patch first = patch_of({{1, oscillator()}, {3, output()}});
    GraphCanvasState s;
    s.sync_with_design(first, 1);
    s.draft = ConnectionDraft::chosen(GraphEndpoint::output(1, 0));
    s.drag_connect = true;
    s.picker_request = PickerRequest{1, {4.0f, 4.0f}};
    s.pending_placement = PendingPlacement{2, {700.0f, 80.0f}};

    // The same identity changes nothing of that.
    s.sync_with_design(first, 1);
    // Sync compares identities, so running it again with identity 1 must not cancel a gesture that
    // is still in progress.
    EXPECT_FALSE(s.draft.idle());
    EXPECT_TRUE(s.pending_placement);

    // Adding the module under a new identity is what triggers the cleanup. The draft, the drag
    // flag and the picker request all refer to the old design, so they are dropped together.
    synth::Patch second = first;
    second.nodes.push_back(module(2, lfo()));
    s.sync_with_design(second, 2);
    EXPECT_TRUE(s.draft.idle());
    EXPECT_FALSE(s.drag_connect);
    EXPECT_EQ(s.picker_request, std::nullopt);
    EXPECT_EQ(s.pending_placement, std::nullopt);
    // The pending point is used unchanged in graph units, in place of a free spot chosen by sync,
    // and the module is queued to be scrolled into view.
    EXPECT_EQ(s.positions.at(2), (Pos2{700.0f, 80.0f}));
    EXPECT_EQ(s.reveal_request, 2u);

    // A placement for a module the design does not have is dropped.
    s.reveal_request.reset();
    // Module 9 never appears in the design. The request is still used up, so it cannot apply later
    // to an unrelated module that receives the same id.
    s.pending_placement = PendingPlacement{9, {1.0f, 1.0f}};
    s.sync_with_design(second, 3);
    EXPECT_EQ(s.pending_placement, std::nullopt);
    EXPECT_FALSE(s.positions.contains(9));
    EXPECT_EQ(s.reveal_request, std::nullopt);
}

// A selection holds an index and a copy of the connection. After a change it survives if the entry
// at that index still joins the same endpoints, and the copy is then replaced by the current one.
TEST(GraphCanvasSync, SelectionsSurviveOnlyWhileTheSameConnectionIsAtTheSameIndex) {
    synth::Patch design = patch_of({{1, oscillator()}, {2, lowpass()}, {3, output()}, {4, lfo()}});
    design.cables = {cable(1, 0, 2, 0), cable(2, 0, 3, 0)};
    design.modulations = {route(4, 0, 2, ParameterId(ParameterCode::Cutoff))};

    struct Case {
        const char* what;
        void (*change)(synth::Patch&);
        bool cable_kept;
        bool route_kept;
    };
    // Both selections start on valid entries, the cable at index 1 and the route at index 0. For
    // example, inserting a cable at the front moves the selected one to index 2, so the selection
    // is dropped, while the route list is untouched.
    const Case cases[] = {
        {"mapping changed", [](synth::Patch& p) { p.cables[1].scale = synth::MappingValue::binary32(0.5f); }, true,
         true},
        {"a cable inserted before", [](synth::Patch& p) { p.cables.insert(p.cables.begin(), cable(4, 0, 1, 1)); },
         false, true},
        {"cable removed", [](synth::Patch& p) { p.cables.pop_back(); }, false, true},
        {"other input", [](synth::Patch& p) { p.cables[1].to.port = 1; }, false, true},
        // A scalar's index byte takes no part in the key; a family member's does.
        {"scalar index byte",
         [](synth::Patch& p) {
             // The parameter keeps its code and gets index 9. Cutoff is a scalar, so this still
             // names the same target and the route stays selected.
             p.modulations[0].target.parameter =
                 *ParameterId::from_bytes(p.modulations[0].target.parameter.code_byte(), 9);
         },
         true, true},
        {"other target",
         [](synth::Patch& p) { p.modulations[0].target.parameter = ParameterId(ParameterCode::Resonance); }, true,
         false},
        {"other source port",
         [](synth::Patch& p) {
             // The source becomes port 0 of module 1 in place of module 4. Index and target are
             // the same, but the route now joins other endpoints.
             p.modulations[0].from = synth::Endpoint{synth::NodeId{1}, 0};
         },
         true, false},
    };
    // Each case gets a fresh state and a changed copy of the design, so no case can affect the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphCanvasState s;
        s.sync_with_design(design, 1);
        s.selected_cable = CableSelection{1, design.cables[1]};
        s.selected_route = RouteSelection{0, design.modulations[0]};
        synth::Patch changed = design;
        c.change(changed);
        s.sync_with_design(changed, 2);
        EXPECT_EQ(s.selected_cable.has_value(), c.cable_kept);
        if (s.selected_cable) {
            // The mapping is not part of what identifies a cable, so a kept selection could hold
            // an old scale. The stored copy must equal the new cable in full.
            EXPECT_EQ(s.selected_cable->cable, changed.cables[1]);  // refreshed
        }
        EXPECT_EQ(s.selected_route.has_value(), c.route_kept);
        if (s.selected_route) {
            EXPECT_EQ(s.selected_route->route, changed.modulations[0]);
        }
    }

    // Family members differ by their index byte.
    synth::Patch partials = patch_of({{1, NodeKind::additive(4)}, {2, lfo()}});
    partials.modulations = {route(2, 0, 1, ParameterId(ParameterCode::PartialLevel, 1))};
    GraphCanvasState s;
    s.sync_with_design(partials, 1);
    s.selected_route = RouteSelection{0, partials.modulations[0]};
    // The code stays PartialLevel but the index goes from 1 to 2, which names a different partial,
    // so the selection must end.
    partials.modulations[0].target.parameter = ParameterId(ParameterCode::PartialLevel, 2);
    s.sync_with_design(partials, 2);
    EXPECT_EQ(s.selected_route, std::nullopt);
}

// A new identity alone does not clear the chosen parameter. It is checked against the module that
// now has the id, so replacing the kind under id 2 ends the selection.
TEST(GraphCanvasSync, TheChosenParameterStaysWhileItTakesRoutes) {
    const synth::Patch design = patch_of({{2, lowpass()}, {3, output()}});
    GraphCanvasState s;
    s.sync_with_design(design, 1);
    s.selected_parameter = ParameterSelection{2, ParameterId(ParameterCode::Cutoff)};
    s.sync_with_design(design, 2);
    EXPECT_TRUE(s.selected_parameter);
    s.sync_with_design(patch_of({{2, lfo()}, {3, output()}}), 3);  // module 2 has no cutoff now
    EXPECT_EQ(s.selected_parameter, std::nullopt);
}

TEST(GraphCanvasSync, NewModulesArePlacedInViewAndAnEmptiedCanvasIsArrangedAgain) {
    synth::Patch design = patch_of({{1, oscillator()}, {3, output()}});
    GraphCanvasState s;
    s.sync_with_design(design, 1);
    const ModulePositions arranged = s.positions;
    // With this pan at zoom 1 the visible graph area starts at 1000, 500 and ends at 1800, 1100.
    // The view has to be set before the sync, since the new module's place depends on it.
    s.pan = {-1000.0f, -500.0f};
    s.viewport = {800.0f, 600.0f};

    // Removed modules lose their position; added ones get a free spot in view.
    design.nodes.erase(design.nodes.begin());
    design.nodes.push_back(module(5, lfo()));
    s.sync_with_design(design, 2);
    EXPECT_FALSE(s.positions.contains(1));
    EXPECT_EQ(s.positions.at(3), arranged.at(3));
    // The spot is 24 units in from the visible top-left corner: 1000 + 24 and 500 + 24.
    EXPECT_EQ(s.positions.at(5), (Pos2{1024.0f, 524.0f}));

    // With every module gone, the next module is arranged, not placed in view.
    s.sync_with_design(patch_of({}), 3);
    EXPECT_TRUE(s.positions.empty());
    s.sync_with_design(patch_of({{8, lfo()}}), 4);
    EXPECT_EQ(s.positions.at(8), (Pos2{24.0f, 24.0f}));
}

TEST(GraphCanvasFit, OneBoxFitsAtTheHighestZoomCentred) {
    const synth::Patch design = patch_of({{1, trigger_delay()}});
    GraphCanvasState s;
    s.positions[1] = {24.0f, 24.0f};
    // The box is 300 × 226 and the room inside the margins is 764 × 564, which would allow a zoom
    // near 2.5. The upper limit of 2 wins.
    ASSERT_TRUE(s.fit_all(design, canvas(800.0f, 600.0f)));
    EXPECT_EQ(s.zoom, 2.0f);
    EXPECT_EQ(s.fit_zoom, 2.0f);
    const Rect box = s.module_rect(design.nodes[0], {});
    EXPECT_EQ(box.center(), (Pos2{400.0f, 300.0f}));
    // The centre of the box is 174, 137 in graph units, so the pan is 400 - 348 = 52 and 300 - 274
    // = 26. The fit records size, pan and zoom together.
    EXPECT_EQ(s.last_fit, (LastFit{{800.0f, 600.0f}, s.pan, 2.0f}));

    // Two boxes far apart fit their union with 18 points each side.
    synth::Patch two = design;
    two.nodes.push_back(module(2, trigger_delay()));
    s.positions[2] = {2724.0f, 24.0f};
    ASSERT_TRUE(s.fit_all(two, canvas(800.0f, 600.0f)));
    // The union runs from 24 to 2724 + 300 = 3024, so it is 3000 wide. Width is the tighter side,
    // and 800 - 36 leaves 764 for it.
    EXPECT_FLOAT_EQ(s.zoom, 764.0f / 3000.0f);
    EXPECT_NEAR(s.module_rect(two.nodes[0], {}).min.x, 18.0f, 1e-3f);
    EXPECT_NEAR(s.module_rect(two.nodes[1], {}).max.x, 782.0f, 1e-3f);
}

TEST(GraphCanvasFit, NothingFitsInATinyCanvasOrAnEmptyDesign) {
    const synth::Patch design = patch_of({{1, lfo()}});
    GraphCanvasState s;
    s.positions[1] = {0.0f, 0.0f};
    // A side of 36 is used up by the two margins of 18. The request must stay set so that the fit
    // can still happen once the canvas has a usable size.
    for (const Rect r : {canvas(36.0f, 600.0f), canvas(600.0f, 36.0f), canvas(NAN, 600.0f)}) {
        EXPECT_FALSE(s.fit_all(design, r));
        EXPECT_FALSE(s.fit_schedule(design, r));
        EXPECT_TRUE(s.fit_request);
        EXPECT_EQ(s.zoom, 1.0f);
    }
    EXPECT_FALSE(s.fit_all(patch_of({}), canvas(600.0f, 600.0f)));
    // Bounds too wide for a finite pan.
    synth::Patch far = patch_of({{1, lfo()}, {2, lfo()}});
    // Each position is finite, but the distance between them is about 6e38, beyond the float
    // maximum of about 3.4e38. The fit must be refused before it writes a zoom or a last fit.
    s.positions = {{1, {-3e38f, 0.0f}}, {2, {3e38f, 0.0f}}};
    EXPECT_FALSE(s.fit_all(far, canvas(600.0f, 600.0f)));
    EXPECT_EQ(s.zoom, 1.0f);
    EXPECT_EQ(s.last_fit, std::nullopt);
}

TEST(GraphCanvasFit, AResizeRefitsUnlessTheViewWasMoved) {
    const synth::Patch design = patch_of({{1, lfo()}, {2, lfo()}});
    GraphCanvasState s;
    s.positions = {{1, {0.0f, 0.0f}}, {2, {2000.0f, 0.0f}}};
    // A new state starts with a fit requested. Success clears the request, so a second call with
    // the same size has no work.
    ASSERT_TRUE(s.fit_schedule(design, canvas(800.0f, 600.0f)));
    EXPECT_FALSE(s.fit_request);
    const float fitted = s.zoom;
    EXPECT_FALSE(s.fit_schedule(design, canvas(800.0f, 600.0f)));  // same size: nothing to do

    // The boxes span 2300 units, so the wider canvas raises the zoom from 764 / 2300, about 0.33,
    // to 1164 / 2300, about 0.51.
    ASSERT_TRUE(s.fit_schedule(design, canvas(1200.0f, 600.0f)));
    EXPECT_GT(s.zoom, fitted);

    NavigationInput wheel;
    wheel.zoom_factor = 1.2f;
    wheel.pointer = Pos2{100.0f, 100.0f};
    // A wheel zoom counts as moving the view by hand. Later resizes then leave the zoom alone but
    // still record the new viewport.
    s.navigate(wheel, {});
    const float zoomed = s.zoom;
    EXPECT_FALSE(s.fit_schedule(design, canvas(900.0f, 500.0f)));
    EXPECT_EQ(s.zoom, zoomed);
    EXPECT_EQ(s.viewport, (Vec2{900.0f, 500.0f}));
}

TEST(GraphCanvasReveal, ABoxIsBroughtIntoViewWithAMargin) {
    const synth::Patch design = patch_of({{1, lfo()}});  // 300 × 134
    struct Case {
        Pos2 position;
        Vec2 pan;  // expected
    };
    const Case cases[] = {
        {{100.0f, 100.0f}, {0.0f, 0.0f}},              // inside: nothing moves
        {{900.0f, 100.0f}, {-900.0f + 476.0f, 0.0f}},  // past the right edge: 24 from it
        {{-50.0f, -20.0f}, {74.0f, 44.0f}},            // past the top-left: 24 from it
    };
    // At zoom 1 the second box ends at 1200 and must end at 800 - 24 = 776, so the pan is -424.
    // The third starts at -50, -20 and needs 74, 44 to reach 24, 24.
    for (const Case& c : cases) {
        GraphCanvasState s;
        s.viewport = {800.0f, 600.0f};
        s.positions[1] = c.position;
        s.reveal_module(design.nodes[0]);
        EXPECT_EQ(s.pan, c.pan);
        EXPECT_EQ(s.zoom, 1.0f);
    }
    // Without a position nothing happens.
    GraphCanvasState s;
    s.pan = {3.0f, 4.0f};
    s.reveal_module(design.nodes[0]);
    EXPECT_EQ(s.pan, (Vec2{3.0f, 4.0f}));
}

TEST(GraphCanvasReveal, ATallBoxIsCentredAtNoLessThanTheRevealFloor) {
    // 130 outputs: a box 3101 units tall.
    const synth::Patch design = patch_of({{1, NodeKind::sample_hold_bank(32)}});
    GraphCanvasState s;
    s.viewport = {400.0f, 100.0f};
    s.positions[1] = {0.0f, 500.0f};
    s.reveal_module(design.nodes[0]);
    EXPECT_EQ(s.zoom, 0.05f);
    const Rect box = s.module_rect(design.nodes[0], {});
    // At 0.05 the box is still about 155 points tall and cannot fit, so it is centred vertically.
    // Its 15 points of width do fit and must stay inside the canvas.
    EXPECT_FLOAT_EQ(box.center().y, 50.0f);
    EXPECT_GE(box.min.x, 0.0f);
    EXPECT_LE(box.max.x, 400.0f);

    // A box that fits needs no zoom change.
    GraphCanvasState fits;
    fits.viewport = {800.0f, 600.0f};
    fits.zoom = 0.5f;
    fits.positions[1] = {0.0f, 0.0f};
    fits.reveal_module(patch_of({{1, lfo()}}).nodes[0]);
    EXPECT_EQ(fits.zoom, 0.5f);
}

TEST(GraphCanvasNavigation, TheZoomFactorDampsTheWheelButNotAPinch) {
    struct Case {
        float total;
        float pinch;
        bool touch;
        float expected;
    };
    // The total includes the pinch. Dividing it out leaves the wheel part, which is raised to the
    // power 0.3: a total of 3 with a pinch of 1.5 has a wheel part of 2 and gives 1.5 × 2^0.3,
    // about 1.85. A total that is zero or not finite gives 1, and an infinite pinch counts as 1.
    const Case cases[] = {
        {2.0f, 1.0f, false, std::pow(2.0f, 0.3f)},  // wheel only
        {1.5f, 1.5f, false, 1.5f},                  // pinch only
        {3.0f, 1.5f, false, 1.5f * std::pow(2.0f, 0.3f)},
        {2.0f, 1.0f, true, 2.0f},  // a multi-touch gesture passes whole
        {0.0f, 1.0f, false, 1.0f},
        {INFINITY, 1.0f, false, 1.0f},
        {NAN, 1.0f, true, 1.0f},
        {2.0f, INFINITY, false, std::pow(2.0f, 0.3f)},
    };
    for (const Case& c : cases) {
        ulvar::gui::InputState input;
        input.zoom_delta = c.total;
        input.explicit_zoom_delta = c.pinch;
        input.multi_touch = c.touch;
        EXPECT_FLOAT_EQ(zoom_factor(input), c.expected) << c.total << " " << c.pinch;
    }
}

TEST(GraphCanvasNavigation, WheelZoomKeepsThePointUnderThePointerWithinItsRange) {
    const Pos2 origin{100.0f, 50.0f};
    const Pos2 pointer{420.0f, 330.0f};
    struct Case {
        float fit_zoom;
        float factor;
        float expected;
    };
    // From zoom 1 the result is limited to between min(fit zoom, 0.15) and 2. In the first case
    // the pointer is over 290, 300, so the pan becomes 320 - 435 = -115 and 280 - 450 = -170.
    const Case cases[] = {
        {1.0f, 1.5f, 1.5f},
        {1.0f, 10.0f, 2.0f},
        {1.0f, 0.01f, 0.15f},
        {0.1f, 0.01f, 0.1f},  // a fit that went lower lowers the floor
    };
    for (const Case& c : cases) {
        GraphCanvasState s;
        s.pan = {30.0f, -20.0f};
        s.fit_zoom = c.fit_zoom;
        const Pos2 under = graph_point(s, pointer, origin);
        NavigationInput in;
        in.zoom_factor = c.factor;
        in.pointer = pointer;
        in.scroll = {5.0f, 5.0f};  // not taken while zooming
        EXPECT_FALSE(s.navigate(in, origin));
        EXPECT_FLOAT_EQ(s.zoom, c.expected);
        EXPECT_NEAR(graph_point(s, pointer, origin).x, under.x, 1e-3f);
        EXPECT_NEAR(graph_point(s, pointer, origin).y, under.y, 1e-3f);
        // A fit left pending would overwrite the zoom that the user just chose.
        EXPECT_FALSE(s.fit_request);
    }
    // Without a pointer, or from a broken zoom, nothing changes.
    GraphCanvasState s;
    NavigationInput in;
    in.zoom_factor = 1.5f;
    s.navigate(in, origin);
    EXPECT_EQ(s.zoom, 1.0f);
    // This lies below the smallest usable zoom of 0.001. Dividing by it to find the point under
    // the pointer would give unreliable values, so the move is refused.
    s.zoom = 0.0005f;
    in.pointer = pointer;
    s.navigate(in, origin);
    EXPECT_EQ(s.zoom, 0.0005f);
}

TEST(GraphCanvasNavigation, ScrollMiddleButtonAndBackgroundDragsPan) {
    GraphCanvasState s;
    NavigationInput in;
    in.scroll = {3.0f, -4.0f};
    // The result is true when the scroll was used for panning. The zooms above and the
    // middle-button press below return false.
    EXPECT_TRUE(s.navigate(in, {}));
    EXPECT_EQ(s.pan, (Vec2{3.0f, -4.0f}));

    in.scroll = {};
    in.middle_held = true;
    // The press frame is skipped because its motion can include travel from before the button went
    // down. The same motion counts one frame later.
    in.middle_pressed = true;
    in.pointer_motion = {10.0f, 10.0f};
    EXPECT_FALSE(s.navigate(in, {}));
    EXPECT_EQ(s.pan, (Vec2{3.0f, -4.0f}));  // not in the frame of the press
    in.middle_pressed = false;
    s.navigate(in, {});
    EXPECT_EQ(s.pan, (Vec2{13.0f, 6.0f}));

    s.drag_background({1.0f, 1.0f});
    EXPECT_EQ(s.pan, (Vec2{14.0f, 7.0f}));
    s.draft = ConnectionDraft::chosen(GraphEndpoint::output(1, 0));
    // While a connection is being drawn, dragging the background must not move the view beneath
    // it.
    s.drag_background({1.0f, 1.0f});
    EXPECT_EQ(s.pan, (Vec2{14.0f, 7.0f}));
}

TEST(GraphCanvasNavigation, TheZoomControlKeepsTheViewCentre) {
    GraphCanvasState s;
    s.viewport = {800.0f, 600.0f};
    s.pan = {10.0f, 20.0f};
    const Pos2 centre = graph_point(s, {400.0f, 300.0f}, {});
    // A change this small counts as no change, and NaN is refused. Both must leave the pan as it
    // was for the exact check below.
    EXPECT_FALSE(s.set_zoom_from_control(1.000001f));
    EXPECT_FALSE(s.set_zoom_from_control(NAN));
    ASSERT_TRUE(s.set_zoom_from_control(2.0f));
    // The viewport centre shows graph point 390, 280. At zoom 2 it stays there if the pan is 400 -
    // 780 = -380 and 300 - 560 = -260.
    EXPECT_EQ(s.pan, (Vec2{-380.0f, -260.0f}));
    EXPECT_EQ(graph_point(s, {400.0f, 300.0f}, {}), centre);
    EXPECT_FALSE(s.fit_request);
    // The control's range: min(fit zoom, 0.15) to 2.
    s.set_zoom_from_control(0.01f);
    EXPECT_EQ(s.zoom, 0.15f);
    s.fit_zoom = 0.02f;
    s.set_zoom_from_control(0.01f);
    EXPECT_EQ(s.zoom, 0.02f);
}

TEST(GraphCanvasNavigation, TheZoomControlRescalesThePanOnlyFromAUsableOldZoom) {
    const struct {
        float old_zoom;
        Vec2 pan;
    } cases[] = {{0.5f, {-200.0f, -200.0f}},   // about the centre of 800 × 600
                 {NAN, {100.0f, 50.0f}},       // a stored NaN zoom: the pan stays
                 {0.0005f, {100.0f, 50.0f}}};  // below 0.001: the pan stays
    // From zoom 0.5 the centre shows 600, 500, so zoom 1 needs a pan of 400 - 600 and 300 - 500,
    // both -200. From an unusable zoom no centre can be computed, yet the new zoom is still
    // applied, which lets the control repair such a state.
    for (const auto& c : cases) {
        GraphCanvasState s;
        s.viewport = {800.0f, 600.0f};
        s.zoom = c.old_zoom;
        s.pan = {100.0f, 50.0f};
        s.fit_request = true;
        ASSERT_TRUE(s.set_zoom_from_control(1.0f)) << c.old_zoom;
        EXPECT_EQ(s.zoom, 1.0f);
        EXPECT_EQ(s.pan, c.pan) << c.old_zoom;
        EXPECT_FALSE(s.fit_request);
    }
}

TEST(GraphCanvasNavigation, NoMoveLeavesTheRangeOfFloats) {
    // A fit into an enormous viewport leaves a pan that one more step would overflow.
    GraphCanvasState s;
    s.pan = {0.0f, 3e38f};
    s.viewport = {800.0f, 3e38f};
    NavigationInput in;
    in.zoom_factor = 2.0f;
    in.pointer = Pos2{10.0f, 10.0f};
    // The point under the pointer is near -3e38 vertically, and doubling it overflows. Pan and
    // zoom must be refused together, since changing one alone would move the point.
    s.navigate(in, {});
    EXPECT_EQ(s.zoom, 1.0f);
    EXPECT_EQ(s.pan, (Vec2{0.0f, 3e38f}));
    in = NavigationInput{};
    // The sum 4e38 is not a finite float, so the whole scroll is dropped and not cut to the limit.
    in.scroll = {0.0f, 1e38f};
    s.navigate(in, {});
    EXPECT_EQ(s.pan, (Vec2{0.0f, 3e38f}));
    // Keeping the centre would need a vertical pan of 1.5e38 + 3e38, again too large.
    EXPECT_FALSE(s.set_zoom_from_control(2.0f));
    EXPECT_EQ(s.zoom, 1.0f);

    // Placing a module in such a view still gives a finite point.
    s.pan = {-3e38f, -3e38f};
    s.zoom = 0.001f;
    // The visible corner would be 3e38 / 0.001, which overflows. The result must still be finite
    // because stored positions feed later geometry.
    EXPECT_TRUE(place_module_in_view(patch_of({}), s, lfo(), std::nullopt).finite());
}

TEST(GraphCanvasSelection, SelectingALinkReplacesTheOtherAndEndsTheDraft) {
    synth::Patch design = patch_of({{1, lfo()}, {2, lowpass()}});
    design.cables = {cable(1, 0, 2, 0)};
    design.modulations = {route(1, 0, 2, ParameterId(ParameterCode::Cutoff))};
    GraphCanvasState s;
    s.draft = ConnectionDraft::chosen(GraphEndpoint::output(1, 0));
    s.drag_connect = true;
    // The selection stores the index with a copy of the cable, which sync_with_design later uses
    // to recognise it. Choosing a link also ends a connection in progress.
    s.select_link(LinkKind::Cable, 0, design);
    EXPECT_EQ(s.selected_cable, (CableSelection{0, design.cables[0]}));
    EXPECT_TRUE(s.draft.idle());
    EXPECT_FALSE(s.drag_connect);
    s.select_link(LinkKind::Route, 0, design);
    EXPECT_EQ(s.selected_route, (RouteSelection{0, design.modulations[0]}));
    EXPECT_EQ(s.selected_cable, std::nullopt);
}

}  // namespace
}  // namespace orrin::vale::workbench
