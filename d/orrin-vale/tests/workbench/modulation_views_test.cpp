/*
 * Drives the views that edit cables and modulation routes through a headless harness and checks
 * what they record. One fixture owns the design, the canvas state, the drafts and the action list,
 * and draws a single chosen view per frame. Clicks and typed text go to elements found by name in
 * the latest frame; the view answers by changing a draft or the canvas, or by queuing a labelled
 * edit. Queued edits are not applied, so the design stays as built, and actions pile up until a
 * test clears them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/modulation/views.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
namespace gui = ulvar::gui;
namespace edits = sound_design::edits;
using gui::testing::Harness;
using synth::MappingValue;

// The link views of one design drawn headless, one kind at a time.
struct Views {
    // Selects the one view that frame() draws. A test may switch it midway, but must run a frame
    // before looking up the new view's elements.
    enum class Show { Connections, CableInspector, RouteInspector, ModulationWindow, Toolbar, Chooser };

    // The canvas has to know the design before the first frame, as tests select links in it before
    // anything is drawn.
    explicit Views(synth::Patch p) : design(std::move(p)) { canvas.sync_with_design(design, 1); }

    void frame(std::vector<gui::Event> events = {}) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            // The names are collected afresh in each frame, so a lookup finds what the latest
            // frame drew and a row that has vanished is really gone. The actions are deliberately
            // not cleared here.
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                const LinkViewFrame f{design, catalog, fields, 1, elements, actions, locked};
                switch (show) {
                    case Show::Connections: connection_add_row(ui, f, cable_draft, canvas, show_graph); break;
                    case Show::CableInspector: cable_inspector(ui, f, canvas, scale, offset); break;
                    case Show::RouteInspector: modulation_route_inspector(ui, f, canvas, "Hz", scale, offset); break;
                    case Show::ModulationWindow:
                        parameter_modulation_body(ui, f, route_draft, [](gui::Ui&, const synth::ParameterKey&) {});
                        break;
                    case Show::Toolbar: graph_arrange_buttons(ui, f, canvas); break;
                    case Show::Chooser:
                        // A choice is reported in the frame it happens, while click() runs another
                        // frame after the release, so the flag is kept once set. The call must
                        // stay on the left of the ||: on the right it would be skipped once chosen
                        // is true, and the list would no longer be drawn.
                        chosen = graph_target_choices(ui, f, canvas, search, design.nodes[chooser_node]) || chosen;
                        break;
                }
            });
        });
    }
    // An unknown name fails the test but still yields a position, the default one, so the run goes
    // on without following a null pointer.
    gui::Pos2 at(std::string_view name) {
        const ElementRecord* e = elements.find(name);
        EXPECT_NE(e, nullptr) << name;
        return e ? e->interact_rect.center() : gui::Pos2{};
    }
    // Needs an earlier frame that drew the element. The position is taken once, before the press,
    // and used for the release as well. The closing frame without events lets the view draw the
    // state the click left behind.
    void click(std::string_view name) {
        const gui::Pos2 p = at(name);
        frame({Harness::move(p), Harness::press(p)});
        frame({Harness::release(p)});
        frame();
    }
    void type(std::string_view name, std::string text) {
        // Draws first, so that a test can change the view, the selection or a draft and type
        // straight away: the element is looked up after this frame.
        frame();
        testing::click_and_type([&](std::vector<gui::Event> events) { frame(std::move(events)); }, at(name),
                                std::move(text));
    }
    // Returns copies of the labelled edits in the order they were recorded and leaves out other
    // actions, such as those of a gesture.
    std::vector<panel_actions::LabelledEdit> edits_made() const {
        std::vector<panel_actions::LabelledEdit> out;
        for (const PanelAction& a : actions) {
            if (const auto* e = std::get_if<panel_actions::LabelledEdit>(&a)) out.push_back(*e);
        }
        return out;
    }

    Harness h{{1280.0f, 820.0f}};
    synth::Patch design;
    GraphCanvasState canvas;
    NumberFieldCache fields;
    NamedElementList elements;
    std::vector<PanelAction> actions;
    ulvar::kit::Catalog catalog;
    CableDraft cable_draft;
    RouteDraft route_draft;
    bool show_graph = false;
    bool locked = false;
    // The inspectors' working copies.
    MappingValue scale = MappingValue::binary32(1.0f);
    // Passed to both inspectors, which write typed numbers here and not into the design.
    MappingValue offset = MappingValue::binary32(0.0f);
    std::string search;
    // A position in design.nodes, not a module id.
    std::size_t chooser_node = 0;
    bool chosen = false;
    Show show = Show::Connections;
};

// An oscillator feeding a low-pass through cable 0, and an LFO modulating its cutoff through route
// 0. The cable's scale of 0.5 differs from the fixture's default of 1, so a test can tell a
// preserved scale from a reset one.
synth::Patch three_modules() {
    synth::Patch d = patch_of({{1, oscillator()}, {2, lowpass()}, {3, lfo()}});
    synth::Cable c = cable(1, 0, 2, 0);
    c.scale = MappingValue::binary32(0.5f);
    d.cables = {c};
    d.modulations = {route(3, 0, 2, kCutoff)};
    return d;
}

TEST(ConnectionsWindow, AnOffsetChangeCommitsTheUnchangedScaleOnce) {
    Views v(three_modules());
    v.frame();
    // The number after the colon is the cable's index in the design; the names without one belong
    // to the row that adds a cable.
    for (const char* name : {"connection-scale:0", "connection-offset:0", "connection-graph:0", "connection-remove:0",
                             "connection-new-scale", "connection-new-offset", "connection-add"}) {
        EXPECT_NE(v.elements.find(name), nullptr) << name;
    }
    // The edit carries scale and offset together, so changing one field must send the other along
    // as stored: 0.5 and 0.25 here. Exactly one edit is expected, although typing takes several
    // frames.
    v.type("connection-offset:0", "0.25");
    const auto made = v.edits_made();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].label, "Cable mapping");
    EXPECT_EQ(made[0].edit, sound_design::SoundEdit(edits::SetCableMapping{MappingValue::binary32(0.5f),
                                                                           MappingValue::binary32(0.25f), 0}));

    v.actions.clear();
    // Recording the removal does not carry it out, which is why row 0 is still there to be clicked
    // below.
    v.click("connection-remove:0");
    ASSERT_EQ(v.edits_made().size(), 1u);
    EXPECT_EQ(v.edits_made()[0].label, "Remove cable");
    v.actions.clear();
    v.click("connection-graph:0");
    EXPECT_TRUE(v.show_graph);
    ASSERT_TRUE(v.canvas.selected_cable);
    EXPECT_EQ(v.canvas.selected_cable->index, 0u);
}

TEST(ConnectionsWindow, AddConnectionQueuesThePairTheListsShow) {
    // The source list holds the modules with outputs, the target list those
    // with inputs: a draft naming anything else shows (and adds) the first
    // module with ports on its side, a port past the count port 0.
    struct Case {
        // What the draft names before the frame; the second pair is what the draft must name after
        // it and what the button adds.
        synth::Endpoint source, target;
        synth::Endpoint from, to;  // added
    };
    const Case cases[] = {
        {{synth::NodeId{3}, 0}, {synth::NodeId{2}, 1}, {synth::NodeId{3}, 0}, {synth::NodeId{2}, 1}},
        // An input as the source: module 2's only output; module 3 takes no input, 1 does.
        {{synth::NodeId{2}, 1}, {synth::NodeId{3}, 0}, {synth::NodeId{2}, 0}, {synth::NodeId{1}, 0}},
        {{synth::NodeId{9}, 0}, {synth::NodeId{2}, 0}, {synth::NodeId{1}, 0}, {synth::NodeId{2}, 0}},  // a gone module
        {{synth::NodeId{3}, 7}, {synth::NodeId{2}, 0}, {synth::NodeId{3}, 0}, {synth::NodeId{2}, 0}},  // no such port
    };
    for (const Case& c : cases) {
        Views v(three_modules());
        v.cable_draft.source = c.source;
        v.cable_draft.target = c.target;
        v.cable_draft.new_scale = MappingValue::binary64(0.1);
        // Drawing the row is what corrects the draft. The two checks below come before the click,
        // so they show that the lists and the queued cable agree, and not that the button repairs
        // the pair on its own.
        v.frame();
        EXPECT_EQ(v.cable_draft.source, c.from);
        EXPECT_EQ(v.cable_draft.target, c.to);
        v.click("connection-add");
        const auto made = v.edits_made();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].label, "Connect modules");
        const auto& added = std::get<edits::AddCable>(made[0].edit).cable;
        EXPECT_EQ(added.from, c.from);
        EXPECT_EQ(added.to, c.to);
        // The draft holds a binary64 0.1, but the value is narrowed on adding because the design
        // maps in binary32.
        EXPECT_EQ(added.scale, MappingValue::binary32(0.1f));  // the design's binary32 mapping
    }
    // A design where no module takes an input: the pair fails the check and nothing is queued.
    Views v(patch_of({{3, lfo()}}));
    v.cable_draft.source = {synth::NodeId{3}, 0};
    v.cable_draft.target = {synth::NodeId{9}, 0};
    v.frame();
    // The click looks the button up by name and fails if it is absent, so the button is drawn even
    // when there is nothing it could connect.
    v.click("connection-add");
    EXPECT_TRUE(v.edits_made().empty());
}

TEST(LinkInspectors, TheSelectedCablesFieldsEditTheCallersCopiesOnly) {
    Views v(three_modules());
    v.show = Views::Show::CableInspector;
    v.canvas.select_link(LinkKind::Cable, 0, v.design);
    // Set away from the default of 0, so the check below would notice if editing the scale reset
    // or overwrote the offset.
    v.offset = MappingValue::binary32(0.25f);
    v.type("graph-scale", "-0.375");
    // -0.375 is -3/8 and exact in binary32, so the comparison needs no tolerance.
    EXPECT_EQ(v.scale, MappingValue::binary32(-0.375f));
    EXPECT_EQ(v.offset, MappingValue::binary32(0.25f));
    // The connection details commit the copies; the inspector records nothing.
    EXPECT_TRUE(v.edits_made().empty());
}

TEST(LinkInspectors, MoveAnEndOrDisconnectTheSelectedLink) {
    Views v(three_modules());
    v.show = Views::Show::CableInspector;
    v.canvas.select_link(LinkKind::Cable, 0, v.design);
    v.frame();
    v.click("graph-move-input");
    EXPECT_EQ(v.canvas.draft, ConnectionDraft::moving_cable_end(0, CableEnd::Input));
    // The second move replaces the draft of the first; no cancelling is needed in between.
    v.click("graph-move-source");
    EXPECT_EQ(v.canvas.draft, ConnectionDraft::moving_cable_end(0, CableEnd::Output));
    v.click("graph-disconnect");
    EXPECT_TRUE(v.canvas.draft.idle());
    // One edit in total: starting the two moves recorded none, and disconnecting both queued the
    // removal and dropped the pending draft.
    ASSERT_EQ(v.edits_made().size(), 1u);
    EXPECT_EQ(v.edits_made()[0], (panel_actions::LabelledEdit{"Disconnect modules", edits::RemoveCable{0}}));

    // Cleared so that the count for the route starts from zero. The route is still at index 0, as
    // the cable's removal was merely queued.
    v.actions.clear();
    v.show = Views::Show::RouteInspector;
    v.canvas.select_link(LinkKind::Route, 0, v.design);
    v.frame();
    EXPECT_NE(v.elements.find("graph-modulation-scale"), nullptr);
    EXPECT_NE(v.elements.find("graph-modulation-offset"), nullptr);
    v.click("graph-modulation-move-target");
    EXPECT_EQ(v.canvas.draft, ConnectionDraft::moving_route_end(0, RouteEnd::Target));
    v.click("graph-modulation-disconnect");
    EXPECT_TRUE(v.canvas.draft.idle());
    ASSERT_EQ(v.edits_made().size(), 1u);
    EXPECT_EQ(v.edits_made()[0],
              (panel_actions::LabelledEdit{"Disconnect parameter modulation", edits::RemoveModulation{0}}));
}

TEST(ParameterModulationWindow, ATypedScaleIsAddedInTheDesignsPrecision) {
    synth::Patch d = three_modules();
    // Switches the design to binary64 mapping. A typed 0.1 must then arrive as the binary64 0.1;
    // passing through binary32 on the way would give about 0.1000000015 and fail the comparison
    // below.
    d.set_mapping_precision(true);
    Views v(d);
    v.show = Views::Show::ModulationWindow;
    v.route_draft.open = true;
    v.frame();
    // No target yet: the hint instead of the add row.
    EXPECT_EQ(v.elements.find("modulation-add"), nullptr);
    // The window can be closed even while no target is chosen.
    EXPECT_NE(v.elements.find("modulation-close"), nullptr);

    v.route_draft.target = synth::ParameterKey{synth::NodeId{2}, kCutoff};
    v.route_draft.source_module = 2;  // the target's own module, with outputs: kept
    // The typing helper draws a frame first, and with the target now set that frame brings in the
    // add row and its fields.
    v.type("modulation-new-scale", "0.1");
    v.click("modulation-add");
    const auto made = v.edits_made();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].label, "Connect parameter modulation");
    const auto& added = std::get<edits::AddModulation>(made[0].edit).route;
    EXPECT_EQ(added.scale, MappingValue::binary64(0.1));
    // The offset was never typed; the draft's own zero is converted to the design's precision all
    // the same.
    EXPECT_EQ(added.offset, MappingValue::binary64(0.0));
    EXPECT_EQ(added.from.node, synth::NodeId{2});  // 2 has outputs; kept
    v.click("modulation-close");
    EXPECT_FALSE(v.route_draft.open);
}

TEST(TargetChooserPopup, ASearchNarrowsTheListAndARowBecomesTheTarget) {
    // Elements are named by module id but the fixture picks by position: chooser_node 0 is module
    // 4 and 1 is module 7.
    synth::Patch d = patch_of({{4, sample_hold()}, {7, NodeKind(NodeKindCode::FilterBank)}});
    Views v(d);
    v.show = Views::Show::Chooser;
    v.frame();
    EXPECT_NE(v.elements.find("graph-target-search:4"), nullptr);
    EXPECT_NE(v.elements.find("graph-target-count:4"), nullptr);
    // Just the search field and the count line, so an empty result still leaves the search usable.
    EXPECT_EQ(v.elements.size(), 2u);  // no eligible parameter: no rows

    v.chooser_node = 1;
    v.frame();
    // Only the rows in view are drawn: the first, not the last.
    const auto all = target_candidates(v.design.nodes[1].kind, "", v.catalog);
    // The expected rows come from the same candidate function with an empty search, so the test
    // follows the catalog's order instead of fixing names of its own.
    EXPECT_NE(v.elements.find(target_choice_element(7, all.front()->parameter)), nullptr);
    EXPECT_EQ(v.elements.find(target_choice_element(7, all.back()->parameter)), nullptr);
    v.type("graph-target-search:7", "center03");
    EXPECT_EQ(v.search, "center03");
    EXPECT_NE(v.elements.find("graph-target-choice:7:center03"), nullptr);
    // The first row was visible a moment ago; its absence shows that the search filters the list
    // and does not merely scroll to the match.
    EXPECT_EQ(v.elements.find(target_choice_element(7, all.front()->parameter)), nullptr);
    v.click("graph-target-choice:7:center03");
    EXPECT_TRUE(v.chosen);
    // The selection holds the module's id, 7, and not its position in the design.
    EXPECT_EQ(v.canvas.selected_parameter, (ParameterSelection{7, ParameterId(ParameterCode::Center03)}));
}

TEST(GraphToolbar, FitAndArrangeAskForAFit) {
    Views v(three_modules());
    v.show = Views::Show::Toolbar;
    // Reset first, as a request left over from setting up the canvas would let the check pass
    // without the button.
    v.canvas.fit_request = false;
    v.frame();
    v.click("graph-fit");
    EXPECT_TRUE(v.canvas.fit_request);
    v.canvas.fit_request = false;
    // Emptied so that the placement compared below can only come from the arrange button.
    v.canvas.positions.clear();
    v.click("graph-arrange");
    EXPECT_TRUE(v.canvas.fit_request);
    // Arranging must give the same placement as calling the layout directly for an area of 960 by
    // 620, not some variation that depends on earlier positions.
    EXPECT_EQ(v.canvas.positions, layout_placement(v.design, 960.0f, 620.0f));
}

}  // namespace
}  // namespace orrin::vale::workbench
