/*
 * Runs the routing preview on a small effect graph in a test harness and checks the boxes, lines
 * and texts it paints and the state it leaves behind. Preview holds the document, the graph and
 * layout built from it, and the page state that carries a selection from one frame to the next. A
 * test changes these members, calls frame and then reads the results, because frame fills the
 * output, the painted shapes and the popup list. A click needs an earlier frame, since it aims at
 * a box position recorded there.
 */
#include "orrin/vale/workbench/effects/routing_preview.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/testing/harness.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
namespace routing_graph = ulvar::data_kit::routing_graph;
using fx::EffectKind;
using fx::EffectKindCode;
using fx::EffectNodeSpec;
using gui::testing::Harness;

EffectKind gain() { return EffectKind::plain(EffectKindCode::Gain); }

// Input 0 feeds 1, 2 and 3; node 4 mixes all three and is the output.
fx::EffectDocument three_into_one() {
    fx::EffectDocument document;
    for (std::uint32_t id = 1; id <= 3; ++id) document.nodes.push_back(EffectNodeSpec(id, gain()).with_input(0, 1.0));
    document.nodes.push_back(EffectNodeSpec(4, gain()).with_input(1, 1.0).with_input(2, 1.0).with_input(3, 1.0));
    document.output = 4;
    return document;
}

// The seven colours all differ, so lines() can pick out connections by stroke colour and width.
const RoutingPreviewColors kColors{gui::Color32::rgb(1, 2, 3),    gui::Color32::rgb(40, 40, 40),
                                   gui::Color32::rgb(60, 60, 60), gui::Color32::rgb(90, 90, 90),
                                   gui::Color32::rgb(0, 0, 250),  gui::Color32::rgb(250, 250, 250),
                                   gui::Color32::rgb(7, 200, 7)};

// The preview drawn at the window's top left in a given width, under a clip.
struct Preview {
    Harness h{{1280, 400}};
    fx::EffectDocument document = three_into_one();
    // Members are initialised in declaration order, so document has to stay above graph and
    // layout, which are both built from it.
    RoutingPreviewGraph graph = routing_preview_graph(document);
    routing_graph::RoutingLayout layout = routing_graph::layout(document, 120.0f);
    float width = 1000.0f;
    gui::Rect clip{{0, 0}, {1280, 400}};
    bool clickable = true;
    EffectPageState state;
    NamedElementList elements;
    RoutingPreviewOutput out;
    gui::Rect area;
    std::vector<std::uint32_t> popups;  // nodes offered a popup, last frame
    // Null until the first frame. lines(), texts() and painted() read through it, so frame() must
    // come first.
    const gui::FullOutput* full = nullptr;

    // Draws one frame and keeps its results in the members. elements and popups are emptied first
    // and so describe this frame alone; out is passed in as the last frame left it, so a clicked
    // value that goes back to empty was reset by routing_preview itself.
    const gui::FullOutput& frame(std::vector<gui::Event> input = {}) {
        full = &h.run_frame(std::move(input), [&](gui::Context& ctx) {
            elements.clear();
            popups.clear();
            gui::Ui root(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, {width, 400}});
            root.set_clip_rect(clip);
            const auto popup = [&](const gui::Response&, const RoutingPreviewNode& node) { popups.push_back(node.id); };
            const RoutingPreviewInput in{layout, graph, kColors, state.selected_slot, clickable, popup};
            routing_preview(root, in, state, elements, out);
            // Read after the preview has been laid out, when the minimum rectangle has grown to
            // what it allocated.
            area = root.min_rect();
        });
        return *full;
    }
    // Empty when the output holds no box for the id. Callers dereference the result directly, so
    // they ask only for boxes that were drawn.
    std::optional<gui::Rect> rect_of(std::uint32_t id) const {
        for (const auto& [node, r] : out.rects)
            if (node == id) return r;
        return std::nullopt;
    }
    // Aims at the centre of the box as last drawn and sends move, press and release in a single
    // frame, so out.clicked can be checked right after the call.
    void click(std::uint32_t id, gui::PointerButton button = gui::PointerButton::Primary) {
        const gui::Pos2 at = rect_of(id)->center();
        frame({Harness::move(at), Harness::press(at, button), Harness::release(at, button)});
    }
    // The connection lines: 1.5 points wide in the line colour.
    std::vector<gui::LineSegmentShape> lines() const {
        std::vector<gui::LineSegmentShape> found;
        for (const gui::ClippedShape& shape : full->shapes) {
            const auto* l = std::get_if<gui::LineSegmentShape>(&shape.shape.kind);
            if (l != nullptr && l->stroke == gui::Stroke{1.5f, kColors.lines}) found.push_back(*l);
        }
        return found;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> found;
        for (const gui::ClippedShape& shape : full->shapes) {
            if (const auto* t = std::get_if<gui::TextShape>(&shape.shape.kind)) found.push_back(t->galley->text);
        }
        return found;
    }
    bool painted(std::string_view text) const {
        const std::vector<std::string> all = texts();
        // Compares whole texts: "#4 Gain / balance" does not match the longer hover text that
        // begins the same way.
        return std::ranges::find(all, text) != all.end();
    }
};

TEST(RoutingPreview, BoxesLinesAndMainOutOfALaidOutGraph) {
    Preview p;
    p.frame();
    // Sorted by id, each the layout's position within the area.
    ASSERT_EQ(p.out.rects.size(), 5u);
    for (std::size_t i = 0; i < p.out.rects.size(); ++i) {
        const auto& [id, r] = p.out.rects[i];
        // The ids 0 to 4 have no gaps, so in sorted order each index equals its id.
        EXPECT_EQ(id, i);
        const gui::Pos2 at = p.layout.positions.at(id);
        EXPECT_EQ(r.min, (gui::Pos2{p.area.min.x + at.x, p.area.min.y + at.y}));
        EXPECT_FLOAT_EQ(r.width(), routing_graph::kNodeWidth);
        EXPECT_FLOAT_EQ(r.height(), p.layout.node_height);
        ASSERT_NE(p.elements.find("effect-preview-node:" + std::to_string(id)), nullptr) << id;
    }
    EXPECT_TRUE(p.painted("#0 Synth input"));
    // Three single inputs and the mix's three.
    EXPECT_EQ(p.out.lines, 6u);
    // Hovering the mix names its three inputs.
    const gui::Pos2 mix = p.rect_of(4)->center();
    p.frame({Harness::move(mix)});
    // Frames without input leave the pointer resting on the box, which gives the hover text time
    // to appear.
    for (int i = 0; i < 8; ++i) p.frame();
    EXPECT_TRUE(p.painted("#4 Gain / balance · 3 stereo inputs"));

    // "Main out": 24 right of the content, 68 wide, level with the output's box.
    EXPECT_TRUE(p.out.main_out);
    EXPECT_TRUE(p.painted("Main out"));
    const gui::Rect output = *p.rect_of(4);
    const float box_left = p.area.min.x + p.layout.width + kMainOutGap;
    const auto lines = p.lines();
    // The six graph connections plus the one from the output box to "Main out", which out.lines
    // does not count.
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const gui::LineSegmentShape& l) {
        return l.a == gui::Pos2{output.max.x, output.center().y} && l.b == gui::Pos2{box_left, output.center().y};
    }));
}

TEST(RoutingPreview, TheAreaIsAtLeastTheContentAndTheMainOutBox) {
    for (const float available : {100.0f, 1200.0f}) {
        Preview p;
        p.width = available;
        p.frame();
        // The 96 is the gap of 24, the box of 68 and 4 points to spare. At 100 available, a layout
        // wider than 4 points already makes the area outgrow the window.
        EXPECT_FLOAT_EQ(p.area.width(), std::max(available, p.layout.width + 96.0f)) << available;
        EXPECT_FLOAT_EQ(p.area.height(), p.layout.height + 4.0f);
    }
}

TEST(RoutingPreview, AnOutputWithoutABoxDrawsNoMainOut) {
    Preview p;
    // Only the graph changes; the layout still places nodes 0 to 4, so the five boxes stay and
    // just the "Main out" part is left out.
    p.graph.output = 9;  // names no node of the list
    p.frame();
    EXPECT_FALSE(p.out.main_out);
    EXPECT_FALSE(p.painted("Main out"));
    EXPECT_EQ(p.out.rects.size(), 5u);
}

TEST(RoutingPreview, ClicksSelectAndReportOnlyWhollyVisibleBoxes) {
    Preview p;
    p.frame();
    p.click(2);
    EXPECT_EQ(p.out.clicked, 2u);
    EXPECT_EQ(p.state.selected_slot, 2u);
    // popups holds one frame's calls, so this shows that the click frame offered box 2 its popup
    // exactly once.
    EXPECT_EQ(std::ranges::count(p.popups, 2u), 1);
    // A secondary click selects without reporting a click.
    p.click(3, gui::PointerButton::Secondary);
    EXPECT_EQ(p.out.clicked, std::nullopt);
    EXPECT_EQ(p.state.selected_slot, 3u);

    // Cut by the clip: painted, neither recorded nor clickable.
    const gui::Rect cut = *p.rect_of(4);
    // Puts the clip's right edge through the middle of box 4, leaving its left half visible.
    p.clip.max.x = cut.center().x;
    p.frame();
    EXPECT_TRUE(p.painted("#4 Gain / balance"));
    EXPECT_EQ(p.elements.find("effect-preview-node:4"), nullptr);
    EXPECT_NE(p.elements.find("effect-preview-node:0"), nullptr);
    // Lies 4 points inside the visible half, so the click is refused because the box is cut and
    // not because the pointer missed the visible part.
    const gui::Pos2 inside{cut.min.x + 4.0f, cut.center().y};
    p.frame({Harness::move(inside), Harness::press(inside), Harness::release(inside)});
    EXPECT_EQ(p.out.clicked, std::nullopt);
    EXPECT_EQ(p.state.selected_slot, 3u);

    // Hover only: recorded, never clicked.
    p.clickable = false;
    p.frame();
    ASSERT_NE(p.elements.find("effect-preview-node:1"), nullptr);
    p.click(1);
    // Box 1 is still wholly visible under the narrowed clip, so clickable alone is what stops this
    // click.
    EXPECT_EQ(p.out.clicked, std::nullopt);
    EXPECT_EQ(p.state.selected_slot, 3u);
}

TEST(RoutingPreviewDeathTest, AGraphNodeTheLayoutDidNotPlaceStops) {
    Preview p;
    // The graph still lists node 2, so the preview looks up a position that is gone. Unlike an
    // unknown output, this ends the process; EXPECT_DEATH runs the frame in a child process and
    // matches the message.
    p.layout.positions.erase(2);
    EXPECT_DEATH(p.frame(), "no entry found for key");
}

}  // namespace
}  // namespace orrin::vale::workbench
