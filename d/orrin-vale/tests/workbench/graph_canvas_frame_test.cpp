/*
 * Runs the graph canvas in a headless gui harness, feeds it pointer, wheel and key events, and
 * checks the resulting panel state, queued actions, named elements and painted shapes. The Canvas
 * fixture owns everything a frame needs. Each of its frames redraws the canvas and records the
 * elements afresh, and a test finds its click positions from those elements or from graph
 * coordinates. Edits only pile up in the action list and are not applied to the design, so a test
 * can go on using a module whose removal it has just queued. A few tests call the layout functions
 * directly, without a frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/graph/add_menus.hpp"
#include "orrin/vale/workbench/graph/canvas/frame.hpp"
#include "orrin/vale/workbench/graph/paint/cable.hpp"
#include "orrin/vale/workbench/graph/paint/free_position.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
namespace gui = ulvar::gui;
using gui::Pos2;
using gui::Rect;
using gui::testing::Harness;

// LFO 1 at (0, 0) → filter 2 at (600, 0) by a cable; LFO 1 → the filter's
// cutoff by a route.
synth::Patch two_modules() {
    // Modules are named by id, not by index: cable and route both leave output 0 of module 1 for
    // module 2. The patch carries no positions; Canvas places the boxes.
    synth::Patch d = patch_of({{1, lfo()}, {2, lowpass()}});
    d.cables = {cable(1, 0, 2, 0)};
    d.modulations = {route(1, 0, 2, ParameterId(ParameterCode::Cutoff))};
    return d;
}

// Two modules, then the output (module 3) fed by the filter: a design an
// edit session opens.
synth::Patch with_output() {
    // Canvas sets positions for modules 1 and 2 only, so a test that depends on where module 3
    // stands must place it itself.
    synth::Patch d = two_modules();
    d.nodes.push_back(module(3, output()));
    d.cables.push_back(cable(2, 0, 3, 0));
    d.output = synth::NodeId{3};
    return d;
}

// Holds the design, the panel state and the collected output of one canvas across frames. Tests
// change its members directly between frames, and a change shows only once the next frame has run.
struct Canvas {
    explicit Canvas(synth::Patch p, float zoom = 1.0f) : design(std::move(p)) {
        // The sync comes first because the lines after it replace the view it leaves. With the fit
        // request off, the zoom and pan set here stay in force, which the coordinates in the tests
        // rely on. The two frames at the end leave the elements recorded before a test looks one
        // up.
        panel.canvas.sync_with_design(design, 1);
        panel.canvas.fit_request = false;
        panel.canvas.zoom = zoom;
        panel.canvas.pan = {};
        panel.canvas.positions[1] = {0.0f, 0.0f};
        panel.canvas.positions[2] = {600.0f, 0.0f};
        frame();
        frame();
    }
    // Runs one frame with these events. The element list is cleared and filled again inside it, so
    // a pointer got from find must not be kept across a call; copy the rect or look the element up
    // again. Actions and menus are not cleared and add up until a test clears them.
    void frame(std::vector<gui::Event> events = {}) {
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) {
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                // The session is passed as null until a test emplaces one, so tests that add
                // modules must do that before the frame that opens the menu.
                const LinkViewFrame f{design,   catalog, fields, 1,
                                      elements, actions, locked, session ? &*session : nullptr};
                if (with_panel) {
                    graph_canvas_panel(ui, f, panel, {1, job_running, room}, menu);
                } else {
                    paint_graph_canvas(ui, f, panel, menu);
                }
            });
            // Runs after the central panel in the same frame, so what it draws is added once the
            // canvas has already been laid out.
            if (over) over(ctx);
        });
    }
    // Press and release go in separate frames, so one click is two frames, and the elements
    // afterwards are those of the release frame. A popup opened by the click is looked for one
    // frame later, which is why many tests call frame() after it.
    void click(Pos2 p, gui::PointerButton b = gui::PointerButton::Primary) {
        frame({Harness::move(p), Harness::press(p, b)});
        frame({Harness::release(p, b)});
    }
    // Dereferences the lookup unchecked, so a frame that recorded the canvas element must have
    // run; the constructor sees to that.
    Pos2 origin() const { return elements.find("graph-canvas")->rect.min; }
    // Graph units to screen points.
    Pos2 at(float x, float y) const {
        // With zoom 0.5 and pan (30, 20), the graph point (400, 500) lands at the origin plus (30
        // + 200, 20 + 250), that is (230, 270) from the canvas corner.
        const float z = panel.canvas.zoom;
        return {origin().x + panel.canvas.pan.x + x * z, origin().y + panel.canvas.pan.y + y * z};
    }
    // Compares the radius exactly, so pass the very constant that the paint code uses, not a value
    // worked out again.
    std::size_t circles_of(float radius) const {
        std::size_t n = 0;
        for (const gui::ClippedShape& s : out->shapes) {
            if (const auto* c = std::get_if<gui::CircleShape>(&s.shape.kind); c && c->radius == radius) ++n;
        }
        return n;
    }
    // Counts by exact stroke width, as circles_of does by radius. Two kinds of line with the same
    // width would be counted together.
    std::size_t paths_of(float width) const {
        std::size_t n = 0;
        for (const gui::ClippedShape& s : out->shapes) {
            if (const auto* p = std::get_if<gui::PathShape>(&s.shape.kind); p && p->stroke.width == width) ++n;
        }
        return n;
    }

    Harness h{{1280.0f, 820.0f}};
    const gui::FullOutput* out = nullptr;
    synth::Patch design;
    GraphPanelState panel;
    NumberFieldCache fields;
    NamedElementList elements;
    std::vector<PanelAction> actions;
    ulvar::kit::Catalog catalog;
    // Notes the module's id and draws nothing, so the context items that tests find do not come
    // from here. It captures this, so a copied or moved Canvas would still write to the menus of
    // the first one.
    ModuleMenu menu = [this](gui::Ui&, const gui::Response&, const synth::NodeSpec& m) { menus.push_back(m.id.value); };
    std::vector<std::uint32_t> menus;
    std::function<void(gui::Context&)> over;           // drawn above the canvas
    std::optional<sound_design::EditSession> session;  // for adding modules
    bool locked = false;
    bool with_panel = false;
    bool job_running = false;
    float room = 700.0f;
};

TEST(GraphCanvasFrame, ElementsByIdAndSignalDotsOnlyWhileAudioIsLive) {
    Canvas c(two_modules());
    for (const char* id : {"graph-canvas", "graph-node:1", "graph-node:2", "graph-cable:0", "graph-modulation:0"}) {
        EXPECT_NE(c.elements.find(id), nullptr) << id;
    }
    EXPECT_EQ(c.circles_of(kSignalHaloRadius), 0u);
    // Other parts of the drawing use circles of the dot's radius too, so the live count is
    // compared with this base and not with zero.
    const std::size_t other_small = c.circles_of(kSignalDotRadius);  // the glyphs' own
    set_audio_live_flag(c.h.ctx(), true);
    c.frame();
    c.frame();
    EXPECT_EQ(c.circles_of(kSignalHaloRadius), 4u);  // two links, two dots each
    EXPECT_EQ(c.circles_of(kSignalDotRadius), other_small + 4u);

    // The cable's two dots (drawn first) sit half its length apart.
    ModuleRects rects;
    // Works out the cable's path from the same boxes and origin as the canvas, so the dots can be
    // checked against the line itself and not against fixed coordinates.
    c.panel.canvas.module_rects_into(rects, c.design, c.origin());
    CablePath kept;
    ASSERT_TRUE(cable_endpoints_into(kept, c.design.cables[0], rects, 1.0f));
    const CablePath* path = &kept;
    std::vector<float> along;  // the fraction of the length at each point
    float total = 0.0f;
    along.push_back(0.0f);
    for (std::size_t i = 1; i < path->path.size(); ++i) {
        // Adds up segment lengths: for segments of 30 and 10 points, along becomes 0, 30, 40.
        // These are lengths, and they turn into fractions only where they are divided by total
        // below.
        total += (path->path[i] - path->path[i - 1]).length();
        along.push_back(total);
    }
    std::vector<float> fractions;
    for (const gui::ClippedShape& s : c.out->shapes) {
        const auto* circle = std::get_if<gui::CircleShape>(&s.shape.kind);
        // Only the first two halos belong to the cable. The other two lie on the modulation route
        // and would fail the distance check.
        if (circle == nullptr || circle->radius != kSignalHaloRadius || fractions.size() == 2) continue;
        float best = INFINITY;
        float at = 0.0f;
        for (std::size_t i = 0; i + 1 < path->path.size(); ++i) {
            const Pos2 a = path->path[i];
            const gui::Vec2 d = path->path[i + 1] - a;
            const float len2 = d.x * d.x + d.y * d.y;
            // Projects the dot's centre onto the segment and clamps it to the ends. For a segment
            // from (0, 0) to (10, 0) and a dot at (4, 0), t is 0.4. A segment of zero length takes
            // t = 0, which avoids dividing by zero.
            const float t =
                len2 > 0.0f
                    ? std::clamp(((circle->center.x - a.x) * d.x + (circle->center.y - a.y) * d.y) / len2, 0.0f, 1.0f)
                    : 0.0f;
            const Pos2 q{a.x + d.x * t, a.y + d.y * t};
            const float dist = (circle->center - q).length();
            if (dist < best) {
                best = dist;
                // Interpolates between the lengths at the two ends: with t = 0.4 between 20 and 30
                // on a path of 100, the dot is at 24 / 100 = 0.24.
                at = (along[i] + t * (along[i + 1] - along[i])) / total;
            }
        }
        // Shows that the dot lies on the path. Without it, the fraction of a stray dot would mean
        // nothing.
        EXPECT_LT(best, 0.01f);
        fractions.push_back(at);
    }
    ASSERT_EQ(fractions.size(), 2u);
    // The absolute value lets the dots come in either order: 0.1 and 0.6 pass just as 0.6 and 0.1
    // do.
    EXPECT_NEAR(std::abs(fractions[1] - fractions[0]), 0.5f, 1e-3f);
}

// 128 modules on a 16 × 8 grid, each feeding the next two, an LFO route to
// every other module's cutoff.
synth::Patch grid_of_128() {
    synth::Patch p;
    const synth::NodeKind kinds[] = {synth::NodeKind::oscillator(synth::OscillatorWaveform::Saw), lowpass(),
                                     synth::NodeKind(synth::NodeKindCode::Mixer), lfo()};
    // Ids start at 1 while the index starts at 0, hence the + 1 wherever an index becomes a module
    // id. The four kinds repeat, so index 5 is a lowpass again.
    for (std::uint32_t i = 0; i < 128; ++i) p.nodes.push_back(module(i + 1, kinds[i % 4]));
    for (std::uint32_t i = 0; i < 128; ++i) {
        for (std::uint32_t k = 1; k <= 2; ++k) {
            // The index wraps round, so the last modules feed the first ones: for i = 127 and k =
            // 1, to is 0, which is module 1.
            const std::uint32_t to = (i + k) % 128;
            const auto in = static_cast<std::uint8_t>(k - 1);
            // The second cable of each module aims at input 1. Where the target has no such input,
            // the cable goes to input 0 of the next module instead, so the patch still holds 256
            // cables.
            p.cables.push_back(in < p.nodes[to].kind.inputs().size() ? cable(i + 1, 0, to + 1, in)
                                                                     : cable(i + 1, 0, (i + 1) % 128 + 1, 0));
        }
    }
    for (std::uint32_t i = 0; i < 64; ++i) {
        p.modulations.push_back(route((i * 2) % 128 + 4, 0, (i * 2 + 1) % 128 + 1, ParameterId(ParameterCode::Cutoff)));
    }
    return p;
}

TEST(GraphCanvasFrame, ASettledFrameOf128ModulesAllocatesNothing) {
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "stopped");
        Canvas c(grid_of_128());
        for (std::uint32_t i = 0; i < 128; ++i) {
            // Sixteen columns 370 apart and rows 260 apart: index 17 is column 1, row 1, at (370,
            // 260).
            c.panel.canvas.positions[i + 1] = {static_cast<float>(i % 16) * 370.0f,
                                               static_cast<float>(i / 16) * 260.0f};
        }
        c.over = [live](gui::Context& ctx) { set_audio_live_flag(ctx, live); };
        // These frames come before the count because the first ones after a change of layout or
        // live state may still grow buffers and fill caches. Only the three frames after them must
        // stay free of allocations, and that includes the harness's own work on this thread.
        for (int i = 0; i < 4; ++i) c.frame();
        // Makes sure the canvas was really drawn; a frame that draws nothing would also allocate
        // nothing.
        ASSERT_NE(c.elements.find("graph-canvas"), nullptr);
        const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
        for (int i = 0; i < 3; ++i) c.frame();
        EXPECT_EQ(orrin::testing::thread_heap_counts().allocations - before, 0u);
    }
}

TEST(GraphCanvasFrame, TheLightThemeDrawsNoHalo) {
    Canvas c(two_modules());
    EXPECT_EQ(c.paths_of(cable_widths(false).halo), 1u);
    c.h.ctx().set_theme_preference(gui::ThemePreference::Light);
    c.frame();
    c.frame();
    EXPECT_EQ(c.paths_of(cable_widths(false).halo), 0u);
    // The cable itself is still drawn, so the missing halo above is not just a missing cable.
    EXPECT_EQ(c.paths_of(cable_widths(false).line), 1u);
}

TEST(GraphCanvasFrame, BelowZoomOneTheWholeBoxSelectsFromOneOnlyItsHeader) {
    {
        Canvas c(two_modules(), 0.5f);
        // Set beforehand so that the check below can tell that selecting the module cleared it.
        c.panel.effects_focus = true;
        c.click(c.at(150.0f, 55.0f));  // the body of module 1
        EXPECT_EQ(c.panel.canvas.selected_module, 1u);
        EXPECT_FALSE(c.panel.effects_focus);
    }
    {
        Canvas c(two_modules(), 1.5f);
        // The same graph point as in the block above, now 225 by 82.5 points from the box's
        // corner. Only the zoom differs, so the missing selection is due to the zoom.
        c.click(c.at(150.0f, 55.0f));
        EXPECT_FALSE(c.panel.canvas.selected_module.has_value());
        c.click(c.at(150.0f, 10.0f));  // the header strip
        EXPECT_EQ(c.panel.canvas.selected_module, 1u);
        // A press on module 2's first input stays with the port: a draft, no selection.
        const Pos2 port = c.elements.find("graph-in:2:0")->interact_rect.center();
        c.click(port);
        EXPECT_EQ(c.panel.canvas.selected_module, 1u);
        EXPECT_FALSE(c.panel.canvas.draft.idle());
    }
}

TEST(GraphCanvasFrame, ARightClickThatCancelsADraftNeitherSelectsNorOpensAMenu) {
    Canvas c(two_modules(), 0.5f);
    c.click(c.at(150.0f, 55.0f), gui::PointerButton::Secondary);
    // The menu callback ran once for the whole click, although the click takes two frames.
    EXPECT_EQ(c.panel.canvas.selected_module, 1u);
    EXPECT_EQ(c.menus, (std::vector<std::uint32_t>{1}));

    c.panel.canvas.selected_module.reset();
    c.menus.clear();
    // The draft is put in place directly, with the selection and the menu record emptied first, so
    // whatever the next click leaves behind is its own doing.
    c.panel.canvas.draft = ConnectionDraft::chosen(GraphEndpoint::output(1, 0));
    c.click(c.at(750.0f, 90.0f), gui::PointerButton::Secondary);  // the body of module 2
    EXPECT_TRUE(c.panel.canvas.draft.idle());
    EXPECT_FALSE(c.panel.canvas.selected_module.has_value());
    EXPECT_TRUE(c.menus.empty());
    // The click ended on its release frame. The latch is checked one frame later, with no button
    // down.
    c.frame();
    EXPECT_FALSE(c.panel.canvas.cancel_latch);  // released
}

TEST(GraphCanvasFrame, ABackgroundClickPicksACableWithinEightPoints) {
    Canvas c(two_modules());
    ModuleRects rects;
    c.panel.canvas.module_rects_into(rects, c.design, c.origin());
    CablePath kept;
    ASSERT_TRUE(cable_endpoints_into(kept, c.design.cables[0], rects, 1.0f));
    const CablePath* path = &kept;
    // The index below relies on this count: with 33 points the middle is point 16, so point 6 is
    // well short of the marker.
    ASSERT_EQ(path->path.size(), 33u);
    const Pos2 on = path->path[6];  // away from the marker in the middle; the route runs below
    c.panel.effects_focus = true;
    // The distance to the path is at most the vertical offset, so 7 points up is surely within 8.
    // The later click at 9 points stays outside only because the path is nearly level here; pick
    // another point with care. Both go upwards, away from the route.
    c.click({on.x, on.y - 7.0f});
    ASSERT_TRUE(c.panel.canvas.selected_cable.has_value());
    EXPECT_EQ(c.panel.canvas.selected_cable->index, 0u);
    EXPECT_TRUE(c.panel.effects_focus);  // only a module selection clears it
    c.click({on.x, on.y - 9.0f});
    // A background click that hits no link also drops the selection made before.
    EXPECT_FALSE(c.panel.canvas.selected_cable.has_value());
    EXPECT_FALSE(c.panel.canvas.selected_route.has_value());

    const Pos2 marker = c.elements.find("graph-cable:0")->interact_rect.center();
    c.click(marker);
    EXPECT_TRUE(c.panel.canvas.selected_cable.has_value());
}

TEST(GraphCanvasFrame, DraggingABoxMovesItByTheDeltaOverTheZoom) {
    Canvas c(two_modules(), 0.5f);
    const Pos2 p = c.at(150.0f, 55.0f);
    c.frame({Harness::move(p), Harness::press(p)});
    // Four moves of 10 points make 40. The release is at the last position and adds nothing, and
    // the whole way from the press counts, so the box moves 40 / 0.5 = 80 graph units.
    for (int i = 1; i <= 4; ++i) c.frame({Harness::move({p.x + 10.0f * static_cast<float>(i), p.y})});
    c.frame({Harness::release({p.x + 40.0f, p.y})});
    EXPECT_EQ(c.panel.canvas.selected_module, 1u);
    EXPECT_NEAR(c.panel.canvas.positions.at(1).x, 80.0f, 1e-3f);  // 40 points at zoom 0.5
    EXPECT_NEAR(c.panel.canvas.positions.at(1).y, 0.0f, 1e-3f);
}

TEST(GraphCanvasPopups, PopupsStayInsideTheCanvasWithAFourPointMargin) {
    const Rect canvas{{0.0f, 0.0f}, {800.0f, 600.0f}};
    // The right edge may reach 800 - 4 = 796 and the bottom 596, so a popup of 280 by 320 asked
    // for at (790, 590) is pulled back to (516, 276). One that fits stays where it was asked for.
    EXPECT_EQ(canvas_popup_rect(canvas, {790.0f, 590.0f}, {280.0f, 320.0f}),
              (Rect{{516.0f, 276.0f}, {796.0f, 596.0f}}));
    EXPECT_EQ(canvas_popup_rect(canvas, {100.0f, 50.0f}, {280.0f, 320.0f}), (Rect{{100.0f, 50.0f}, {380.0f, 370.0f}}));
    // A small canvas gives a smaller popup; 26 points or less gives none.
    EXPECT_EQ(canvas_popup_rect({{0.0f, 0.0f}, {100.0f, 60.0f}}, {50.0f, 50.0f}, {280.0f, 320.0f}),
              (Rect{{4.0f, 4.0f}, {96.0f, 56.0f}}));
    // Either side being too short is enough to give no popup, and so is a canvas with a NaN edge.
    // A side of 26 leaves 18 points between the margins.
    for (const Rect small : {Rect{{0.0f, 0.0f}, {26.0f, 400.0f}}, Rect{{0.0f, 0.0f}, {400.0f, 26.0f}},
                             Rect{{0.0f, 0.0f}, {0.0f, 0.0f}}, Rect{{NAN, 0.0f}, {400.0f, 400.0f}}}) {
        EXPECT_FALSE(canvas_popup_rect(small, {0.0f, 0.0f}, {280.0f, 320.0f}).has_value());
    }
    // One point more on each side gives a popup, and a NaN anchor does not prevent it; only the
    // canvas decides whether there is one.
    EXPECT_TRUE(canvas_popup_rect({{0.0f, 0.0f}, {27.0f, 27.0f}}, {NAN, NAN}, {280.0f, 320.0f}).has_value());
    // The picker's popup: below its control, 320 at most, pulled back near the edges.
    EXPECT_EQ(picker_popup_rect(canvas, {{700.0f, 500.0f}, {780.0f, 520.0f}}),
              (Rect{{476.0f, 276.0f}, {796.0f, 596.0f}}));
    // The popup starts 4 points below the control: 30 + 4 = 34. In the case above it would start
    // at (700, 524) and is pulled back to (476, 276) to keep its 320 by 320 size.
    EXPECT_EQ(picker_popup_rect(canvas, {{10.0f, 10.0f}, {90.0f, 30.0f}}), (Rect{{10.0f, 34.0f}, {330.0f, 354.0f}}));
    // The label does not shrink with the zoom here: 12 times 0.5 would be 6. At 1.5 it does grow,
    // to 18.
    EXPECT_FLOAT_EQ(picker_label_size(0.5f), 12.0f);
    EXPECT_FLOAT_EQ(picker_label_size(1.5f), 18.0f);
}

TEST(GraphCanvasPopups, AClickOnThePickerOpensItsPopupAndASecondClosesIt) {
    Canvas c(two_modules());
    const ElementRecord* picker = c.elements.find("graph-target-picker:2");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(c.elements.find("graph-target-search:2"), nullptr);
    // The position is copied because the clicks below rebuild the element list that picker points
    // into.
    const Pos2 p = picker->interact_rect.center();
    c.click(p);
    c.frame();
    EXPECT_NE(c.elements.find("graph-target-search:2"), nullptr);
    c.click(p);
    c.frame();
    EXPECT_EQ(c.elements.find("graph-target-search:2"), nullptr);
    // Esc closes it too.
    c.click(p);
    c.frame();
    ASSERT_NE(c.elements.find("graph-target-search:2"), nullptr);
    c.frame({Harness::key(gui::Key::Escape)});
    c.frame();
    EXPECT_EQ(c.elements.find("graph-target-search:2"), nullptr);
}

TEST(GraphCanvasPopups, ARightClickOnABoxOpensItsModuleMenuWhoseItemsActAndClose) {
    Canvas c(two_modules());
    // Looks the name up anew at each call, since every frame replaces the elements.
    const auto item = [&](const std::string& name) { return c.elements.find(name); };
    // Aims at the header strip, because at zoom 1 the body of a box does not select.
    c.click(c.at(150.0f, 10.0f), gui::PointerButton::Secondary);
    c.frame();
    c.frame();  // it stays open
    ASSERT_NE(item("graph-context-delete:1"), nullptr);
    EXPECT_NE(item("graph-context-targets:1"), nullptr);
    EXPECT_EQ(item("graph-context-delete:2"), nullptr);

    // Removing the module queues the labelled edit and closes the menu.
    c.click(item("graph-context-delete:1")->rect.center());
    const std::vector<PanelAction> removal{
        panel_actions::LabelledEdit{"Remove graph module", sound_design::edits::RemoveNode{synth::NodeId{1}}}};
    EXPECT_EQ(c.actions, removal);
    c.frame();
    EXPECT_EQ(item("graph-context-delete:1"), nullptr);

    // The target item opens the canvas's picker for that module at the item's bottom-left.
    c.click(c.at(750.0f, 10.0f), gui::PointerButton::Secondary);
    c.frame();
    ASSERT_NE(item("graph-context-targets:2"), nullptr);
    // A copy, because its bottom-left corner is compared after the click has rebuilt the elements.
    const Rect target = item("graph-context-targets:2")->rect;
    EXPECT_EQ(c.elements.find("graph-target-search:2"), nullptr);
    c.click(target.center());
    ASSERT_TRUE(c.panel.canvas.picker_request.has_value());
    EXPECT_EQ(*c.panel.canvas.picker_request, (PickerRequest{2, {target.min.x, target.max.y}}));
    c.frame();
    EXPECT_EQ(item("graph-context-targets:2"), nullptr);
    EXPECT_NE(c.elements.find("graph-target-search:2"), nullptr);
    // Still only the removal: opening the picker changes the panel's state and queues no edit.
    // Module 1 is still in the design, so the next right-click can use it.
    EXPECT_EQ(c.actions.size(), 1u);

    // Escape closes an open menu; a right-click that cancels a draft opens none.
    c.click(c.at(150.0f, 10.0f), gui::PointerButton::Secondary);
    c.frame();
    ASSERT_NE(item("graph-context-delete:1"), nullptr);
    c.frame({Harness::key(gui::Key::Escape)});
    c.frame();
    EXPECT_EQ(item("graph-context-delete:1"), nullptr);
    c.panel.canvas.draft = ConnectionDraft::chosen(GraphEndpoint::output(1, 0));
    c.click(c.at(750.0f, 10.0f), gui::PointerButton::Secondary);
    c.frame();
    EXPECT_EQ(item("graph-context-delete:2"), nullptr);
}

TEST(GraphCanvasPopups, AWheelOverAListAboveTheCanvasScrollsTheListNotTheCanvas) {
    Canvas c(two_modules());
    float offset = 0.0f;
    Rect list;
    // Draws a list of 40 entries in 120 points of height, so there is something left to scroll, on
    // a layer above the canvas. Offset and rect are written on each frame for the checks below.
    c.over = [&](gui::Context& ctx) {
        gui::Area(gui::id_of(std::string_view("test-open-list")))
            .order(gui::Order::Foreground)
            .fixed_pos({300.0f, 200.0f})
            .show(ctx, [&](gui::Ui& area) {
                const auto shown = gui::ScrollArea::vertical().max_height(120.0f).show(area, [&](gui::Ui& inner) {
                    for (int i = 0; i < 40; ++i) gui::label(inner, "entry " + std::to_string(i));
                });
                offset = shown.offset;
                list = shown.inner_rect;
            });
    };
    c.frame();
    c.frame();
    const gui::Event wheel = gui::event::Wheel{{0.0f, -60.0f}, gui::MouseWheelUnit::Point, {}};
    const gui::Vec2 pan = c.panel.canvas.pan;
    // The pointer moves before the wheel event in the same frame, so the wheel is taken where the
    // list is. The pan must stay exactly equal, not just close.
    for (int i = 0; i < 4; ++i) c.frame({Harness::move(list.center()), wheel});
    EXPECT_GT(offset, 0.0f);
    EXPECT_EQ(c.panel.canvas.pan, pan);
    // Beside the list the canvas takes the wheel.
    const Pos2 beside{list.max.x + 200.0f, list.center().y};
    for (int i = 0; i < 4; ++i) c.frame({Harness::move(beside), wheel});
    EXPECT_NE(c.panel.canvas.pan, pan);
}

TEST(GraphCanvasPanel, TheInspectorTakesItsShareOfTheRoom) {
    GraphCanvasState s;
    EXPECT_EQ(graph_area_split(400.0f, s).inspector, 0.0f);
    EXPECT_EQ(graph_area_split(400.0f, s).canvas, 400.0f);
    s.selected_cable = CableSelection{0, cable(1, 0, 2, 0)};
    EXPECT_FLOAT_EQ(graph_area_split(400.0f, s).inspector, 150.0f);
    // The inspector is held to 45% of the room: 100 gives 45, while 45% of 400 is 180 and the
    // cable's 150 fits.
    EXPECT_FLOAT_EQ(graph_area_split(100.0f, s).inspector, 45.0f);
    EXPECT_FLOAT_EQ(graph_area_split(100.0f, s).canvas, 55.0f);
    // The cable selection is still set here, and the result is the route's 96, so the route
    // decides when both are present.
    s.selected_route = RouteSelection{0, route(1, 0, 2, ParameterId(ParameterCode::Cutoff))};
    EXPECT_FLOAT_EQ(graph_area_split(400.0f, s).inspector, 96.0f);
    // A negative or NaN room counts as no room, so neither part gets a size that layout cannot
    // use.
    EXPECT_EQ(graph_area_split(-5.0f, s).canvas, 0.0f);
    EXPECT_EQ(graph_area_split(NAN, s).inspector, 0.0f);
}

TEST(GraphCanvasPanel, FooterFilterAndPendingPlacement) {
    Canvas c(two_modules());
    c.with_panel = true;
    c.frame();
    EXPECT_EQ(c.elements.find("graph-footer"), nullptr);

    c.panel.canvas.select_link(LinkKind::Cable, 0, c.design);
    c.frame();
    c.frame();
    const ElementRecord* footer = c.elements.find("graph-footer");
    ASSERT_NE(footer, nullptr);
    EXPECT_LE(footer->rect.height(), 150.0f);
    EXPECT_GT(footer->rect.height(), 0.0f);

    // Another module selected empties the filter; the same one keeps it.
    c.panel.canvas.selected_cable.reset();
    // Below zoom 1 a click on the body selects, which the clicks at (150, 55) need.
    c.panel.canvas.zoom = 0.5f;
    c.frame();
    c.panel.parameter_filter = "cut";
    c.panel.selected_parameter = ParameterId(ParameterCode::Cutoff);
    c.click(c.at(150.0f, 55.0f));
    EXPECT_EQ(c.panel.canvas.selected_module, 1u);
    EXPECT_TRUE(c.panel.parameter_filter.empty());
    EXPECT_FALSE(c.panel.selected_parameter.has_value());
    c.panel.parameter_filter = "cut";
    c.click(c.at(150.0f, 55.0f));
    EXPECT_EQ(c.panel.parameter_filter, "cut");

    // A placement waits while a job runs and is dropped without one.
    c.panel.canvas.pending_placement = PendingPlacement{9, {10.0f, 10.0f}};
    c.job_running = true;
    c.frame();
    EXPECT_TRUE(c.panel.canvas.pending_placement.has_value());
    c.job_running = false;
    c.frame();
    EXPECT_FALSE(c.panel.canvas.pending_placement.has_value());
}

TEST(GraphCanvasPanel, WhileAJobRunsTheInspectorCannotBeUsed) {
    Canvas c(two_modules());
    c.with_panel = true;
    c.panel.canvas.select_link(LinkKind::Cable, 0, c.design);
    c.job_running = true;
    c.frame();
    c.frame();
    const ElementRecord* disconnect = c.elements.find("graph-disconnect");
    ASSERT_NE(disconnect, nullptr);
    // The button is still drawn while the job runs, so this click lands on it and must queue
    // nothing. The same click after the job shows that the button does work.
    c.click(disconnect->interact_rect.center());
    EXPECT_TRUE(c.actions.empty());
    c.job_running = false;
    c.frame();
    c.click(c.elements.find("graph-disconnect")->interact_rect.center());
    EXPECT_EQ(c.actions.size(), 1u);
}

TEST(GraphToolbar, PlacementNextToTheSelectedModuleAndEscEndsADraft) {
    synth::Patch d = patch_of({{3, lfo()}});
    GraphCanvasState s;
    s.sync_with_design(d, 1);
    s.positions = {{3, {100.0f, 40.0f}}};
    // One column to the right at the same height: 100 + 370 = 470. With no module selected, the
    // position is the one place_module_in_view finds.
    EXPECT_EQ(added_module_position(d, s, {3u, std::nullopt}, lowpass()), (Pos2{470.0f, 40.0f}));
    EXPECT_EQ(added_module_position(d, s, {}, lowpass()), place_module_in_view(d, s, lowpass(), std::nullopt));

    Canvas c(two_modules());
    c.with_panel = true;
    c.panel.canvas.draft = ConnectionDraft::chosen(GraphEndpoint::output(1, 0));
    c.panel.canvas.drag_connect = true;
    // The first frame with the panel, so the key that ends the draft is handled within that same
    // frame.
    c.frame({Harness::key(gui::Key::Escape)});
    EXPECT_TRUE(c.panel.canvas.draft.idle());
    EXPECT_FALSE(c.panel.canvas.drag_connect);

    // The row's zoom control sets the zoom.
    const ElementRecord* zoom = c.elements.find("graph-zoom");
    ASSERT_NE(zoom, nullptr);
    ASSERT_NE(c.elements.find("graph-fit"), nullptr);
    // One point inside the right end of the control, so the click hits it and asks for a value
    // near its maximum.
    const Pos2 right{zoom->interact_rect.max.x - 1.0f, zoom->interact_rect.center().y};
    c.click(right);
    EXPECT_GT(c.panel.canvas.zoom, 1.5f);
}

// The first row of an add-module menu whose element starts with `prefix`,
// and the kind of the module it adds.
const ElementRecord* first_add_row(const NamedElementList& elements, std::string_view prefix) {
    // Skips a name that is the bare prefix, since only a row has something after it. The result
    // points into the element list and is good only until the next frame.
    for (const ElementRecord& e : elements.entries()) {
        if (e.name.starts_with(prefix) && e.name.size() > prefix.size()) return &e;
    }
    return nullptr;
}

// Gives null unless exactly one action is queued and it is the add-module edit, so an extra edit
// fails the test as well. The result points into actions; use it before clearing them.
const sound_design::edits::AddNode* added_node(const std::vector<PanelAction>& actions) {
    if (actions.size() != 1) return nullptr;
    const auto* edit = std::get_if<panel_actions::LabelledEdit>(&actions[0]);
    if (edit == nullptr || edit->label != kAddGraphModuleLabel) return nullptr;
    return std::get_if<sound_design::edits::AddNode>(&edit->edit);
}

TEST(GraphCanvasContextMenu, ABackgroundRightClickAddsAModuleWhereTheMenuOpened) {
    Canvas c(with_output(), 0.5f);
    auto opened = sound_design::EditSession::open(c.design, 64, 1u << 24, {}, {});
    ASSERT_TRUE(opened) << opened.error().message();
    c.session.emplace(std::move(*opened));
    // A pan and a zoom other than the defaults make graph and screen points differ, so the checks
    // on context_point show that it holds graph units.
    c.panel.canvas.pan = {30.0f, 20.0f};
    c.frame();
    const Pos2 at = c.at(400.0f, 500.0f);
    c.click(at, gui::PointerButton::Secondary);
    ASSERT_TRUE(c.panel.canvas.context_point.has_value());
    EXPECT_NEAR(c.panel.canvas.context_point->x, 400.0f, 1e-3f);
    EXPECT_NEAR(c.panel.canvas.context_point->y, 500.0f, 1e-3f);
    c.frame();
    const ElementRecord* add = c.elements.find("graph-context-add");
    ASSERT_NE(add, nullptr);
    // The list of modules opens by hovering over the entry, without a click, and its rows are
    // there one frame later.
    c.frame({Harness::move(add->rect.center())});
    c.frame();
    const ElementRecord* row = first_add_row(c.elements, "graph-context-add:");
    ASSERT_NE(row, nullptr);
    // Copied before the click, because adding changes the canvas state, and the expected place
    // must be worked out from the state the menu saw.
    const GraphCanvasState before = c.panel.canvas;
    c.click(row->interact_rect.center());
    const auto* node = added_node(c.actions);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(c.panel.canvas.pending_placement.has_value());
    EXPECT_EQ(c.panel.canvas.pending_placement->point,
              place_module_in_view(c.design, before, node->node.kind, Pos2{400.0f, 500.0f}));
    c.frame();
    EXPECT_EQ(c.elements.find("graph-context-add"), nullptr);  // the add closed the menu

    // Locked, the entry offers no menu; a right-click that cancels a draft opens none.
    c.actions.clear();
    c.locked = true;
    c.click(at, gui::PointerButton::Secondary);
    c.frame();
    add = c.elements.find("graph-context-add");
    ASSERT_NE(add, nullptr);
    c.frame({Harness::move(add->rect.center())});
    c.frame();
    EXPECT_EQ(first_add_row(c.elements, "graph-context-add:"), nullptr);
    c.frame({Harness::key(gui::Key::Escape)});
    // Unlocked again so that only the cancelled draft can explain why no menu opens next.
    c.locked = false;
    c.panel.canvas.draft = ConnectionDraft::chosen(GraphEndpoint::output(1, 0));
    c.click(at, gui::PointerButton::Secondary);
    c.frame();
    EXPECT_EQ(c.elements.find("graph-context-add"), nullptr);
    EXPECT_TRUE(c.actions.empty());
}

// Beside the selected module while its next layer is free; when the module
// it feeds stands there, a free spot that overlaps no box.
TEST(GraphToolbar, ThePaletteArrowAddsBesideTheSelectedModuleOrInAFreeSpot) {
    // Module 2 stands at (600, 40), so its next layer is at 600 + 370 = 970. In the first case
    // that spot is free; in the second, module 3 stands exactly on it.
    for (const Pos2 fed : {Pos2{600.0f, 600.0f}, Pos2{970.0f, 40.0f}}) {
        SCOPED_TRACE(fed.y);
        Canvas c(with_output());
        auto opened = sound_design::EditSession::open(c.design, 64, 1u << 24, {}, {});
        ASSERT_TRUE(opened) << opened.error().message();
        c.session.emplace(std::move(*opened));
        c.with_panel = true;
        c.job_running = true;  // keeps the placement the add leaves pending
        c.panel.canvas.positions[2] = {600.0f, 40.0f};
        c.panel.canvas.positions[3] = fed;
        c.panel.canvas.selected_module = 2;
        c.frame();
        const ElementRecord* arrow = c.elements.find("graph-palette");
        ASSERT_NE(arrow, nullptr);
        c.click(arrow->rect.center());
        c.frame();
        const ElementRecord* row = first_add_row(c.elements, "graph-add:");
        ASSERT_NE(row, nullptr);
        // Unlike the inspector, the palette still takes a click while a job runs.
        c.click(row->interact_rect.center());
        const auto* added = added_node(c.actions);
        ASSERT_NE(added, nullptr);
        ASSERT_TRUE(c.panel.canvas.pending_placement.has_value());
        const Pos2 at = c.panel.canvas.pending_placement->point;
        // Tells the two cases apart by module 3's height: 600 leaves the spot free, 40 takes it.
        if (fed.y > 100.0f) {
            EXPECT_EQ(at, (Pos2{970.0f, 40.0f}));
            continue;
        }
        const gui::Vec2 size{canvas_geometry::kModuleWidth, module_height(added->node.kind).box};
        // The free spot is checked for its margin against every box in the design, the selected
        // module and the output included, and not against one exact position, so the search may
        // change its order.
        for (const synth::NodeSpec& module : c.design.nodes) {
            const Pos2 placed = c.panel.canvas.positions.at(module.id.value);
            const Rect box{placed, placed + gui::Vec2{canvas_geometry::kModuleWidth, module_height(module.kind).box}};
            EXPECT_FALSE(overlaps_with_margin(at, size, box)) << module.id.value;
        }
    }
}

TEST(GraphCanvasFrame, HostileInputAndExtremeViewsStopNothing) {
    for (const float zoom : {0.001f, 2.0f}) {
        synth::Patch d = two_modules();
        Canvas c(d, zoom);
        // Set after the constructor's frames, so the huge position first meets the canvas together
        // with the bad pointer events.
        c.panel.canvas.positions.at(2) = {1.0e30f, -1.0e30f};
        c.frame({Harness::move({NAN, NAN}), Harness::press({INFINITY, 3.0f})});
        c.frame({gui::event::Wheel{{0.0f, 1.0e30f}, gui::MouseWheelUnit::Line, {}}, Harness::key(gui::Key::Escape)});
        for (const gui::ClippedShape& s : c.out->shapes) {
            if (const auto* p = std::get_if<gui::PathShape>(&s.shape.kind)) {
                // One NaN or infinite point in a path is enough to fail. Only the shapes of the
                // last frame are looked at.
                for (const Pos2 q : p->points) EXPECT_TRUE(q.finite());
            }
        }
    }
    // The constructor still stores positions for modules 1 and 2, which this design does not have;
    // a click must not select either of them.
    Canvas empty(synth::Patch{});
    empty.click({300.0f, 300.0f});
    EXPECT_FALSE(empty.panel.canvas.selected_module.has_value());
}

}  // namespace
}  // namespace orrin::vale::workbench
