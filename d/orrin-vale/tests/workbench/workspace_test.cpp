/*
 * Checks the workspace's width and zoom arithmetic by direct calls, and its split handle, routing
 * graph and effect chain overview by running frames in a test harness. The frame tests share a
 * pattern: a local frame lambda feeds events in and redraws, while the element records, page state
 * and outputs live outside it and are read between frames. Order matters there, because pointer
 * positions are taken from rects recorded by an earlier frame, so a layout frame has to come
 * before any press or hover. Values are copied out of the records before the next frame replaces
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "orrin/sound_design/effects/chain.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/workbench/effects/strip.hpp"
#include "orrin/vale/workbench/graph/helpers.hpp"
#include "orrin/vale/workbench/workspace.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;

TEST(WorkspaceSplit, WidthsFromTheAreaAndTheStoredSideWidth) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float width;
        std::optional<float> stored;
        float side;
        float circuit;
    };
    // Side, handle and circuit fill the width: 304 + 8 + 1128 = 1440. The circuit's floor caps the
    // side column, which gives 1440 - 360 - 8 = 1072 for the wide area and 600 - 324 - 8 = 268 for
    // the narrow one.
    const Case cases[] = {
        {1440, std::nullopt, 304, 1128},  // the default side width
        {1440, nan, 304, 1128},           // not finite: the default
        {1440, 100, 240, 1192},           // raised to the column's minimum
        {1440, 1100, 1072, 360},          // lowered to W − O − 8
        {1440, 1000, 1000, 432},          // within the limits: kept
        {600, 500, 268, 324},             // a narrow area's limit
    };
    for (const Case& c : cases) {
        const WorkspaceSplitWidths w = workspace_split_widths(c.width, c.stored);
        EXPECT_EQ(w.side, c.side) << c.width;
        EXPECT_EQ(w.circuit, c.circuit) << c.width;
    }
    // The default depends on the area: 304 at 1440, 271 at 1180 and 256 at 600, the last still
    // under that area's limit of 268. The circuit's floor gives way as well, from 360 to 324.
    EXPECT_EQ(workspace_split_widths(1180, std::nullopt).side_default, 271.0f);
    EXPECT_EQ(workspace_split_widths(600, std::nullopt).side_default, 256.0f);
    EXPECT_EQ(workspace_split_widths(600, std::nullopt).circuit_floor, 324.0f);
}

TEST(WorkspaceSplit, TheStoredSideIsTheColumnLeftOverAndNeverBelowItsMinimum) {
    const WorkspaceSplitWidths w = workspace_split_widths(1440, std::nullopt);
    // Turns a circuit width back into the side width to store: 1440 - 8 - 1128 = 304. A circuit of
    // 1400 would leave 32, which is raised to 240, and NaN ends at that minimum too.
    EXPECT_EQ(workspace_stored_side(w, 1128), 304.0f);
    EXPECT_EQ(workspace_stored_side(w, 1400), 240.0f);
    EXPECT_EQ(workspace_stored_side(w, std::numeric_limits<float>::quiet_NaN()), 240.0f);
    // The split is sized by its circuit pane, while memory holds the side width. Hence the default
    // and the minimum here are the circuit's, and room is what must stay free for the side column.
    const WorkspaceSplitOptions o = workspace_split_options(w);
    EXPECT_EQ(o.default_size, 1128.0f);
    EXPECT_EQ(o.min_size, 360.0f);
    EXPECT_EQ(o.room, 240.0f);
    // A negative or broken area still gives finite widths.
    for (float width : {-5.0f, 0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        // The room to share keeps a small positive amount even when the area is zero, negative or
        // not finite.
        const WorkspaceSplitWidths b = workspace_split_widths(width, std::nullopt);
        EXPECT_TRUE(std::isfinite(b.side) && std::isfinite(b.circuit) && b.shared >= 2.0f) << width;
    }
}

TEST(GraphZoom, StepsFromTheZoomHandedInWithinTheLimits) {
    // One step is a factor of 1.18: out gives 1 / 1.18 = 0.8474576, shown as 85%, and in gives
    // 118%.
    EXPECT_FLOAT_EQ(zoom_out(1.0f, 0.15f, 2.0f), 0.8474576f);
    EXPECT_EQ(zoom_percent_text(zoom_out(1.0f, 0.15f, 2.0f)), "85%");
    EXPECT_EQ(zoom_percent_text(zoom_in(1.0f, 0.15f, 2.0f)), "118%");
    EXPECT_EQ(zoom_percent_text(1.0f), "100%");
    // At a limit the step returns the limit itself, exactly, so repeated presses do not drift past
    // it.
    EXPECT_EQ(zoom_in(2.0f, 0.15f, 2.0f), 2.0f);
    EXPECT_EQ(zoom_out(0.15f, 0.15f, 2.0f), 0.15f);
    // Reset is given just the limits and returns the value nearest to 1 within them.
    EXPECT_EQ(zoom_reset(0.15f, 2.0f), 1.0f);
    EXPECT_EQ(zoom_reset(1.5f, 2.0f), 1.5f);  // a fit-all that never went below 1.5
}

TEST(WorkspaceSplit, TheHandleIsRecordedUnderBothIdsAndADragStoresTheSideWidth) {
    gui::testing::Harness h{{1440, 800}};
    NamedElementList elements;
    // Set by the circuit pane's callback, so it holds the width of the latest frame.
    float circuit_width = 0.0f;
    const auto frame = [&](std::vector<gui::Event> input) {
        h.run_frame(std::move(input), [&](gui::Context& ctx) {
            elements.clear();
            gui::Ui root(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, {1440, 800}});
            const auto circuit = [&](gui::Ui& ui) { circuit_width = ui.max_rect().width(); };
            const auto side = [](gui::Ui&) {};
            workspace_split_root(root, {{0, 0}, {1440, 800}}, {circuit, side}, elements);
        });
    };
    frame({});
    frame({});
    const ElementRecord* sidebar = elements.find("workspace-sidebar-resize");
    const ElementRecord* inspector = elements.find("workbench-inspector-resize");
    ASSERT_NE(sidebar, nullptr);
    ASSERT_NE(inspector, nullptr);
    // Both names refer to one widget with one rect, so a lookup by either name finds the same
    // handle.
    EXPECT_EQ(sidebar->id, inspector->id);
    EXPECT_EQ(sidebar->rect, inspector->rect);
    EXPECT_NEAR(circuit_width, 1128.0f, 1.0f);  // nothing stored: side 304

    // Dragging the handle 100 points left widens the side column to 404.
    using H = gui::testing::Harness;
    // Copied now, because the next frame clears the list that sidebar points into.
    const gui::Pos2 at = sidebar->rect.center();
    frame({H::move(at), H::press(at)});
    frame({H::move({at.x - 50, at.y})});
    frame({H::move({at.x - 100, at.y})});
    frame({H::release({at.x - 100, at.y})});
    // The width is read from a frame after the release, so it shows what the drag left behind.
    // With a side of 404 the circuit has 1440 - 8 - 404 = 1028.
    frame({});
    EXPECT_NEAR(circuit_width, 1028.0f, 2.0f);
}

TEST(GraphZoom, TheArrowSitsInsideTheButtonsRightPadding) {
    // The base ends at 96, the right edge of 100 less the padding of 4, and starts 8 to its left.
    // The tip lies midway at 92 and 5 lower, so the arrow points down around the middle of the 28
    // point height.
    const ArrowTriangle t = add_module_triangle(gui::Rect{{0, 0}, {100, 28}}, 4);
    EXPECT_EQ(t.a, (gui::Pos2{88, 12}));
    EXPECT_EQ(t.b, (gui::Pos2{96, 12}));
    EXPECT_EQ(t.c, (gui::Pos2{92, 17}));
}

// Input 0 feeds 1 and 2; node 3 mixes both and is the output.
fx::EffectDocument two_into_one() {
    const auto gain = fx::EffectKind::plain(fx::EffectKindCode::Gain);
    fx::EffectDocument document;
    document.nodes.push_back(fx::EffectNodeSpec(1, gain).with_input(0, 1.0));
    document.nodes.push_back(fx::EffectNodeSpec(2, gain).with_input(0, 1.0));
    document.nodes.push_back(fx::EffectNodeSpec(3, gain).with_input(1, 1.0).with_input(2, 1.0));
    document.output = 3;
    return document;
}

TEST(RoutingGraphView, ThemeColoursByDefaultEveryNodeRecordedAndAClickReported) {
    gui::testing::Harness h{{900, 300}};
    const fx::EffectDocument document = two_into_one();
    EffectPageState state;
    NamedElementList elements;
    RoutingPreviewOutput out;
    std::optional<gui::Color32> background;
    // Left empty for the first frames, which makes the view take the theme's colours. It is
    // captured by reference, so a later assignment takes effect in the next frame.
    std::optional<RoutingPreviewColors> colors;
    const auto frame = [&](std::vector<gui::Event> input) {
        const gui::FullOutput& full = h.run_frame(std::move(input), [&](gui::Context& ctx) {
            elements.clear();
            gui::Ui root(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, {900, 300}});
            background = routing_preview_colors(ulvar::kit::theme_for_ui(root)).background;
            routing_graph_view({std::nullopt, colors, document, "routing-view", 140.0f, true}, root, state, elements,
                               out);
        });
        // The lambda returns by value, so the caller gets its own copy of the shapes and later
        // frames cannot change it.
        return full.shapes;
    };
    // Counts filled rects of exactly this colour. Shapes of other kinds give a null pointer and
    // are passed over.
    const auto fills = [](const std::vector<gui::ClippedShape>& shapes, gui::Color32 c) {
        return std::ranges::count_if(shapes, [&](const gui::ClippedShape& s) {
            const auto* r = std::get_if<gui::RectShape>(&s.shape.kind);
            return r != nullptr && r->fill == c;
        });
    };
    EXPECT_GT(fills(frame({}), *background), 0);
    frame({});  // the scroll area knows its size from the second frame
    // Id 0 is the input that nodes 1 and 2 read from. It has no entry in the document's nodes, yet
    // it is drawn and recorded like them.
    for (const char* id : {"effect-preview-node:0", "effect-preview-node:1", "effect-preview-node:3"})
        EXPECT_NE(elements.find(id), nullptr) << id;
    // Points into out.rects, which the next frame may rebuild, so the centre is copied before any
    // more input is sent.
    const gui::Rect* one = nullptr;
    for (const auto& [node, r] : out.rects)
        if (node == 2) one = &r;
    ASSERT_NE(one, nullptr);
    EXPECT_LE(one->max.y, 140.0f);  // laid out for the view's height
    const gui::Pos2 at = one->center();
    // Move, press and release arrive in a single frame, and the click must be reported by that
    // same frame.
    frame({gui::testing::Harness::move(at), gui::testing::Harness::press(at), gui::testing::Harness::release(at)});
    EXPECT_EQ(out.clicked, 2u);
    frame({});
    // A click is reported once. If it stayed set, a caller acting on it would repeat the action on
    // every later frame.
    EXPECT_EQ(out.clicked, std::nullopt);

    // Given colours replace the theme's.
    colors = routing_preview_colors(ulvar::kit::Theme::dark_palette());
    // The palette is taken whole and only its background is replaced, so a fill of this colour
    // shows that the view used the given set.
    colors->background = gui::Color32::rgb(1, 2, 3);
    EXPECT_GT(fills(frame({}), gui::Color32::rgb(1, 2, 3)), 0);
}

TEST(SelectedDetails, EveryPartOfTheKeyGivesAFreshAreaId) {
    const gui::Id parent = gui::id_of("panel");
    const SelectedDetailsKey base{1, 2, 0, "en"};
    const gui::Id id = selected_details_id(parent, base);
    // The same key must give the same id, or the area would lose its state from one frame to the
    // next. Each line below changes one field of the base key, so a field left out of the id would
    // fail its own line.
    EXPECT_EQ(selected_details_id(parent, base), id);
    EXPECT_NE(selected_details_id(parent, {3, 2, 0, "en"}), id);  // another module
    EXPECT_NE(selected_details_id(parent, {1, 5, 0, "en"}), id);
    EXPECT_NE(selected_details_id(parent, {1, 2, 1, "en"}), id);  // effect details
    EXPECT_NE(selected_details_id(parent, {1, 2, 0, "zh-CN"}), id);
}

// A solid bar lies below the chain, in an area grown to hold it (76 at
// most); a floating one lies over the chain in the overview's 64 points.
TEST(EffectChainOverviewHost, SolidBarsTakeTheirOwnRoomBelowTheChainWithinSeventySix) {
    using fx::EffectNodeSpec;
    struct Case {
        const char* name;
        bool host;
        float width;  // 852 points of chain
        float height;
        float area;        // the overview's height
        float bar;         // the painted bar's thickness under a hovering pointer, 0: none
        bool slots_above;  // every slot ends above the bar
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A floating bar leaves the area at 64. A solid one lets it grow to 76, also when the height
    // is NaN, but a smaller height wins, as 44 does. At a width of 1200 the 852 points of chain
    // fit, so no bar is painted and the area needs just 62.
    const Case cases[] = {
        {"floating", false, 600, 64, 64, 2, false},
        {"solid, ample height", true, 600, 200, 76, 10, true},
        {"solid, non-finite height", true, 600, nan, 76, 10, true},
        {"solid, the least height (a slot and the bar do not both fit)", true, 600, 44, 44, 10, false},
        {"solid, nothing to scroll", true, 1200, 200, 62, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own fixture and page state, so no scroll offset or document is
        // carried over from the case before.
        testing::PanelFixture f;
        fx::EffectDocument document;
        // Each node reads from the id before it, which makes the straight chain 0, 1, 2, 3, 4 with
        // the input at its head.
        for (std::uint32_t id = 1; id <= 4; ++id)
            document.nodes.push_back(
                EffectNodeSpec(id, fx::EffectKind::plain(fx::EffectKindCode::Gain)).with_input(id - 1, 1.0));
        document.output = 4;
        // The edit is prepared first and applied by commit. The result is checked in between,
        // because its value may be taken only on success.
        auto prepared = f.session().begin("Effects").replace_sound(nullptr, std::move(document));
        ASSERT_TRUE(prepared);
        ASSERT_TRUE(f.session().commit(std::move(prepared).value()));
        EffectPageState page;
        const auto frame = [&](std::vector<gui::Event> events) {
            f.frame(std::move(events), [&](gui::Ui& ui, PanelOutput& output) {
                // The band fixes the width under test and reaches down to 700, so the height
                // passed in is what limits the overview.
                gui::Ui band(ui, gui::UiBuilder{.max_rect = gui::Rect{{20, 20}, {20 + c.width, 700}}});
                if (c.host) {
                    effect_chain_overview_host(band, f.session(), page, true, output, c.height);
                } else {
                    effect_chain_overview(band, f.session(), page, true, output, c.height);
                }
            });
        };
        // As in the routing view, the scroll area needs a second frame to know its size. Only then
        // is it settled whether there is anything to scroll.
        frame({});
        frame({});
        const ElementRecord* overview = f.element("effect-overview-canvas");
        ASSERT_NE(overview, nullptr);
        const gui::Rect area = overview->rect;
        EXPECT_FLOAT_EQ(area.height(), c.area);
        // 20 points down is inside even the lowest area of 44, so the pointer hovers over the
        // overview in every case.
        frame({gui::testing::Harness::move({area.min.x + 100, area.min.y + 20})});
        float bar = 0;
        for (const gui::ClippedShape& shape : f.last_frame().shapes) {
            const auto* r = std::get_if<gui::RectShape>(&shape.shape.kind);
            // The bar is recognised by its position: a rect that spans the area's full width and
            // ends on its bottom edge. If none is painted the thickness stays 0, which is what the
            // last case expects.
            if (r && r->rect.max.y == area.max.y && r->rect.min.x == area.min.x && r->rect.max.x == area.max.x)
                bar = r->rect.height();
        }
        EXPECT_FLOAT_EQ(bar, c.bar);
        // Starts at 0 to include the input's slot beside the four nodes.
        for (std::uint32_t id = 0; id <= 4; ++id) {
            const ElementRecord* slot = f.element("effect-preview-node:" + std::to_string(id));
            ASSERT_NE(slot, nullptr) << id;
            // Slots that start beyond the right edge are scrolled out of view and are not checked.
            // For the others, an area of 76 with a bar of 10 means ending at most 66 below its
            // top.
            if (c.slots_above && slot->rect.min.x < area.max.x) {
                EXPECT_LE(slot->rect.max.y, area.max.y - c.bar) << id;
            }
        }
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
