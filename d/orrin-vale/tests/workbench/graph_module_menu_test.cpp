/*
 * Draws a module's context menu into a plain panel, clicks its items with made-up pointer events
 * and checks what comes out. Edits arrive as actions in a list, while a request for the parameter
 * picker is stored in the canvas state. The fixture draws one frame to find an item by its element
 * name, then sends the press and the release in two further frames at that place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/graph/canvas/module_menu.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
namespace gui = ulvar::gui;
using gui::testing::Harness;

// The menu's items drawn in a plain panel: LFO 1, filter 2, sample-and-hold 3
// and the output 4.
struct ModuleMenuFixture {
    // The modules are listed in the order of their ids, since frame() finds a module at index id -
    // 1. Setting the design's output to 4 is what makes that module the one that cannot be
    // removed.
    ModuleMenuFixture() {
        design = patch_of({{1, lfo()}, {2, lowpass()}, {3, sample_hold()}, {4, output()}});
        design.output = synth::NodeId{4};
    }
    // Draws the menu of one module; id must lie between 1 and 4. The element list is emptied
    // first, so a lookup afterwards sees this frame's items and none from an earlier one. The view
    // is built anew inside the callback, so a change to locked takes effect in the next frame.
    void frame(std::uint32_t id, std::vector<gui::Event> events = {}) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                const LinkViewFrame f{design, catalog, fields, 1, elements, actions, locked};
                graph_module_context_menu(ui, f, canvas, design.nodes[id - 1]);
            });
        });
    }
    // True means that the item was drawn and the pointer went down and up on it, not that the item
    // did anything. The tests need this to tell a refused click from an absent item.
    bool click(std::uint32_t id, const std::string& name) {
        frame(id);
        const ElementRecord* e = elements.find(name);
        if (e == nullptr) return false;
        // The centre is copied now, because the next frame clears the list that e points into.
        const gui::Pos2 p = e->rect.center();
        frame(id, {Harness::move(p), Harness::press(p, gui::PointerButton::Primary)});
        frame(id, {Harness::release(p, gui::PointerButton::Primary)});
        return true;
    }
    Harness h{{400.0f, 300.0f}};
    synth::Patch design;
    GraphCanvasState canvas;
    NumberFieldCache fields;
    NamedElementList elements;
    // Never cleared here, so it gathers the actions of all frames; each case therefore starts with
    // a fresh fixture.
    std::vector<PanelAction> actions;
    ulvar::kit::Catalog catalog;
    bool locked = false;
};

TEST(GraphModuleMenu, TargetsOnlyForModulatableKindsAndDeleteNeverForTheOutputOrALockedDesign) {
    const struct {
        std::uint32_t id;
        bool locked, targets, deletes;
    } cases[] = {
        {1, false, true, true},   // LFO: a modulatable rate
        {2, false, true, true},   // filter
        {3, false, false, true},  // sample-and-hold: no parameter
        {4, false, true, false},  // the patch's output (its level)
        {2, true, true, false},   // read-only graph
    };
    for (const auto& c : cases) {
        ModuleMenuFixture f;
        f.locked = c.locked;
        const std::string number = std::to_string(c.id);
        f.frame(c.id);
        EXPECT_EQ(f.elements.find("graph-context-targets:" + number) != nullptr, c.targets) << c.id;
        // The delete item must be drawn even where it cannot delete: for the output and in a
        // locked graph the click lands and leaves the list of actions empty.
        ASSERT_TRUE(f.click(c.id, "graph-context-delete:" + number)) << c.id;
        if (c.deletes) {
            const std::vector<PanelAction> expected{panel_actions::LabelledEdit{
                "Remove graph module", sound_design::edits::RemoveNode{synth::NodeId{c.id}}}};
            EXPECT_EQ(f.actions, expected) << c.id;
        } else {
            EXPECT_TRUE(f.actions.empty()) << c.id << " locked " << c.locked;
        }
    }
}

TEST(GraphModuleMenu, ParameterTargetStoresThePickerRequestAtTheButtonsBottomLeft) {
    ModuleMenuFixture f;
    f.frame(2);
    // Taken before the click, as the frames of the click rebuild the element list.
    const gui::Rect button = f.elements.find("graph-context-targets:2")->rect;
    ASSERT_TRUE(f.click(2, "graph-context-targets:2"));
    ASSERT_TRUE(f.canvas.picker_request.has_value());
    EXPECT_EQ(f.canvas.picker_request->module, 2u);
    // y grows downwards, so min.x with max.y is the bottom left corner.
    EXPECT_EQ(f.canvas.picker_request->anchor, (gui::Pos2{button.min.x, button.max.y}));
    EXPECT_TRUE(f.actions.empty());
}

}  // namespace
}  // namespace orrin::vale::workbench
