/*
 * Runs connection_details inside a headless GUI and checks the text it shows and the edits it asks
 * for. Each test builds a design and a canvas state, draws a frame through the harness, then reads
 * labels from the accessibility output and actions from the panel output. Mapping editors are
 * replaced by a scripted one, so a change can be made without simulating widget input. The panel
 * never alters the design itself: a change leaves as an action, and a selection that no longer
 * matches the design draws nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/workbench/graph/details.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
using synth::MappingValue;

// A mapping editor that applies a scripted change to its working copies.
struct ScriptedEditor {
    std::vector<MappingValue> scales{};  // assigned in turn, all within the one call
    int calls = 0;
    std::string unit{};
    // The values are assigned one after another and the last one stays. The panel can therefore
    // only see the net result, such as no change when the script ends on the starting value. The
    // offset is left alone.
    void operator()(gui::Ui&, MappingValue& scale, MappingValue&) {
        ++calls;
        for (const MappingValue& v : scales) scale = v;
    }
    void operator()(gui::Ui&, std::string_view shown_unit, MappingValue& scale, MappingValue&) {
        ++calls;
        unit = shown_unit;
        for (const MappingValue& v : scales) scale = v;
    }
};

// A design with three cables and one modulation route onto a parameter that
// accepts routes.
struct Design {
    synth::Patch patch = synth::presets::warm_poly();
    Design() {
        // The tests select cables up to index 2, so at least three are needed. Fatal gtest
        // assertions cannot be used in a constructor, so this check and the failure below record
        // the problem without returning.
        EXPECT_GE(patch.cables.size(), 3u);
        // The search takes the first pair where the source has an output and another module has a
        // parameter that accepts routes. It adds one route from output 0 and stops, so that route
        // is at index 0 if the preset had none.
        for (const synth::NodeSpec& node : patch.nodes) {
            if (node.kind.outputs().empty()) continue;
            for (const synth::NodeSpec& target : patch.nodes) {
                for (const auto& row :
                     synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(target.kind))) {
                    const synth::ParameterKey key{target.id, row.parameter};
                    if (target.id != node.id && modulatable_parameter(patch, key)) {
                        patch.modulations.push_back({{node.id, 0}, key});
                        return;
                    }
                }
            }
        }
        ADD_FAILURE() << "no modulatable parameter";
    }
};

struct Shown {
    std::vector<std::string> labels;
    std::vector<PanelAction> actions;
};

Shown show(gui::testing::Harness& h, const synth::Patch& design, const GraphCanvasState& canvas,
           ScriptedEditor& editor) {
    Shown shown;
    // Both slots refer to the same editor, so its call count covers cables and routes. The editor
    // must outlive the frame, and the counts are read from the caller's object afterwards.
    const MappingInspectors inspectors{editor, editor};
    const gui::FullOutput& out = h.run_frame([&](gui::Context& ctx) {
        PanelOutput output;
        gui::CentralPanel().show(
            ctx, [&](gui::Ui& ui) { connection_details(ui, design, canvas, output.actions, inspectors); });
        // The actions are moved out while the frame runs because the panel output is local to the
        // callback.
        shown.actions = std::move(output.actions);
    });
    // Labels keep the order of the accessibility nodes, which the tests use to index the title and
    // the lines below it.
    for (const gui::AccessNode& node : out.platform.accessibility) {
        if (node.role == gui::Role::Label) shown.labels.push_back(node.name);
    }
    return shown;
}

// The fields are set directly, without select_link, so a test can build states that normal
// selection would prevent, such as a cable and a route selected together.
GraphCanvasState canvas_with(ConnectionDraft draft, std::optional<CableSelection> cable = std::nullopt,
                             std::optional<RouteSelection> route = std::nullopt) {
    GraphCanvasState canvas;
    canvas.draft = draft;
    canvas.selected_cable = std::move(cable);
    canvas.selected_route = std::move(route);
    return canvas;
}

// The selection copies the cable from the patch, so it matches at first. Tests can then change the
// copy or the design to make the two differ.
GraphCanvasState cable_selected(const synth::Patch& patch, std::uint64_t index) {
    return canvas_with({}, CableSelection{index, patch.cables[index]});
}

TEST(GraphDetails, EachDraftShowsItsPromptAndIdleWithoutSelectionShowsNothing) {
    Design d;
    gui::testing::Harness h;
    ScriptedEditor editor;
    EXPECT_TRUE(show(h, d.patch, {}, editor).labels.empty());
    const std::vector<std::pair<ConnectionDraft, std::string>> cases = {
        {ConnectionDraft::chosen(GraphEndpoint::output(1, 0)),
         "Choose an input port or parameter target. Right-click or Esc cancels."},
        {ConnectionDraft::chosen(GraphEndpoint::input(1, 0)), "Choose an output port. Right-click or Esc cancels."},
        {ConnectionDraft::moving_cable_end(0, CableEnd::Input),
         "Choose a new input. Right-click or Esc cancels; the existing cable stays until the edit succeeds."},
        {ConnectionDraft::moving_cable_end(0, CableEnd::Output),
         "Choose a new output. Right-click or Esc cancels; the existing cable stays until the edit succeeds."},
        {ConnectionDraft::moving_route_end(0, RouteEnd::Source),
         "Choose a new output. Right-click or Esc cancels; the existing modulation stays until the edit succeeds."},
        {ConnectionDraft::moving_route_end(0, RouteEnd::Target),
         "Choose a new parameter. Right-click or Esc cancels; the existing modulation stays until the edit "
         "succeeds."},
    };
    // One harness serves all the drafts. Comparing the whole label list also shows that a prompt
    // appears alone, without cable or route details.
    for (const auto& [draft, prompt] : cases) {
        EXPECT_EQ(show(h, d.patch, canvas_with(draft), editor).labels, std::vector<std::string>{prompt});
    }
    // No mapping may be edited while a connection is being chosen, so the editor must not have
    // been called in any of these frames.
    EXPECT_EQ(editor.calls, 0);
}

TEST(GraphDetails, CableTitleCountsFromOneAndTheLinesFollowTheInterfaceLanguage) {
    Design d;
    gui::testing::Harness h;
    ScriptedEditor editor;
    // Index 2 is shown as connection 3, while the node numbers in the title are the ids themselves
    // and are not shifted.
    const synth::Cable& cable = d.patch.cables[2];
    const Shown shown = show(h, d.patch, cable_selected(d.patch, 2), editor);
    ASSERT_EQ(shown.labels.size(), 3u);
    const std::string prefix = "Connection 3: #" + std::to_string(cable.from.node.value) + " ";
    EXPECT_EQ(shown.labels[0].substr(0, prefix.size()), prefix) << shown.labels[0];
    EXPECT_NE(shown.labels[0].find(" → #" + std::to_string(cable.to.node.value) + " "), std::string::npos);
    EXPECT_EQ(shown.labels[1], "Contribution: source × scale + offset. All cables at this input are added together.");
    // An rfind that starts at position 0 can match just there, so a result of 0 means the label
    // has this prefix. The rest depends on the preset.
    EXPECT_EQ(shown.labels[2].rfind("When disconnected: ", 0), 0u) << shown.labels[2];
    EXPECT_EQ(editor.calls, 1);
    // The editor ran but changed nothing, and drawing alone must not produce an edit.
    EXPECT_TRUE(shown.actions.empty());

    // The language is kept in the GUI context, so the next frame of the same harness picks it up
    // without rebuilding the design or the selection.
    ui::set_interface_language(h.ctx(), ulvar::kit::Language::ChineseSimplified);
    const Shown zh = show(h, d.patch, cable_selected(d.patch, 2), editor);
    ASSERT_EQ(zh.labels.size(), 3u);
    EXPECT_EQ(zh.labels[0].rfind("连线 3：#", 0), 0u) << zh.labels[0];
    EXPECT_EQ(zh.labels[1], "贡献值：源 × 缩放 + 偏移。此输入上的所有连线会相加。");
    EXPECT_EQ(zh.labels[2].rfind("断开时：", 0), 0u) << zh.labels[2];
    EXPECT_EQ(show(h, d.patch, canvas_with(ConnectionDraft::chosen(GraphEndpoint::input(1, 0))), editor).labels,
              std::vector<std::string>{"请选择输出端口。右键或按 Esc 取消。"});
}

TEST(GraphDetails, AStaleSelectionShowsNothing) {
    Design d;
    gui::testing::Harness h;
    ScriptedEditor editor;
    // Only the copy held by the selection is changed, and the design keeps its cable at index 1.
    // Any difference between the two must hide the details.
    const auto stale = [&](auto change) {
        GraphCanvasState canvas = cable_selected(d.patch, 1);
        change(canvas.selected_cable->cable);
        return show(h, d.patch, canvas, editor).labels;
    };
    // Same value, other width; same width, other bits (-0 equals 0 as a number).
    EXPECT_TRUE(stale([](synth::Cable& c) { c.scale = c.scale.in_precision(!c.scale.is_binary64()); }).empty());
    EXPECT_TRUE(stale([](synth::Cable& c) {
                    c.offset = c.offset.is_binary64() ? MappingValue::binary64(-0.0) : MappingValue::binary32(-0.0f);
                }).empty());
    EXPECT_TRUE(stale([](synth::Cable& c) { c.to.port += 1; }).empty());
    // The index equals the number of cables, one past the end, so it has to be checked before the
    // design's cable is read.
    EXPECT_TRUE(show(h, d.patch, canvas_with({}, CableSelection{d.patch.cables.size(), d.patch.cables[0]}), editor)
                    .labels.empty());
    EXPECT_EQ(editor.calls, 0);
}

TEST(GraphDetails, OnlyAChangedMappingPushesOneActionPerFrame) {
    Design d;
    gui::testing::Harness h;
    const synth::Cable& cable = d.patch.cables[1];
    // The replacement keeps the width of the original scale, so the new action differs by value
    // alone.
    const MappingValue other = cable.scale.is_binary64() ? MappingValue::binary64(0.25) : MappingValue::binary32(0.25f);

    // The script sets 0.25 and then restores the original within the same call. The panel compares
    // the mapping before and after the editor, so no action results.
    ScriptedEditor back{{other, cable.scale}};
    EXPECT_TRUE(show(h, d.patch, cable_selected(d.patch, 1), back).actions.empty());

    ScriptedEditor changed{{other}};
    // The action is returned but not applied here, so the design stays the same and the second
    // frame must again yield exactly one action.
    for (int frame = 0; frame < 2; ++frame) {
        const Shown shown = show(h, d.patch, cable_selected(d.patch, 1), changed);
        ASSERT_EQ(shown.actions.size(), 1u);
        const auto* edit = std::get_if<panel_actions::LabelledEdit>(&shown.actions[0]);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->label, "Connection mapping");
        // The edit carries the new scale, the unchanged offset and the zero-based index, not the
        // number shown in the title.
        EXPECT_EQ(edit->edit, sound_design::SoundEdit(sound_design::edits::SetCableMapping{other, cable.offset, 1}));
    }
}

TEST(GraphDetails, RouteDetailsAndTheirMappingEdit) {
    Design d;
    gui::testing::Harness h;
    const synth::ParameterModulation& route = d.patch.modulations[0];
    // Selecting a link normally clears the other kind, but here both are set to fix which one is
    // shown.
    const GraphCanvasState canvas = canvas_with({}, CableSelection{0, d.patch.cables[0]}, RouteSelection{0, route});
    ScriptedEditor editor{{MappingValue::binary32(0.5f)}};
    const Shown shown = show(h, d.patch, canvas, editor);
    // The route wins over the cable.
    ASSERT_EQ(shown.labels.size(), 1u);
    EXPECT_EQ(shown.labels[0].rfind("Modulation 1: #" + std::to_string(route.from.node.value) + " ", 0), 0u)
        << shown.labels[0];
    ASSERT_EQ(shown.actions.size(), 1u);
    // A route edit replaces the whole route, so source, target and offset must come through
    // unchanged with only the scale different.
    synth::ParameterModulation edited = route;
    edited.scale = MappingValue::binary32(0.5f);
    EXPECT_EQ(shown.actions[0],
              PanelAction(panel_actions::LabelledEdit{"Parameter modulation mapping",
                                                      sound_design::edits::ReplaceModulation{edited, 0}}));
}

TEST(GraphDetails, RestingOnTheRouteTitleExplainsTheRouteAndTheParameter) {
    Design d;
    gui::testing::Harness h;
    ScriptedEditor editor;
    const synth::ParameterModulation& route = d.patch.modulations[0];
    const GraphCanvasState canvas = canvas_with({}, std::nullopt, RouteSelection{0, route});
    const MappingInspectors inspectors{editor, editor};
    std::vector<std::string> labels;
    // This frame helper also takes input events, and it collects names of every role because a
    // tooltip need not appear as a label.
    const auto frame = [&](std::vector<gui::Event> events) {
        const gui::FullOutput& out = h.run_frame(std::move(events), [&](gui::Context& ctx) {
            PanelOutput output;
            gui::CentralPanel().show(
                ctx, [&](gui::Ui& ui) { connection_details(ui, d.patch, canvas, output.actions, inspectors); });
        });
        labels.clear();
        for (const gui::AccessNode& node : out.platform.accessibility) labels.push_back(node.name);
    };
    // The title has to be laid out before the pointer moves onto it. The empty frames that follow
    // let the pointer rest until the hover text opens, and labels are cleared each time so the
    // last frame decides.
    frame({});
    frame({gui::testing::Harness::move({30, 16})});
    for (int i = 0; i < 12; ++i) frame({});
    const std::string help =
        "Adds source × depth + offset to the parameter value. Routes sum before the parameter "
        "range and smoothing are applied; units are not converted automatically.\n";
    // The lookup returns null if the parameter does not accept routes. The hover text is built
    // from the same descriptor, so the check follows changes in the catalog.
    const auto* descriptor = modulatable_parameter(d.patch, route.target);
    ASSERT_NE(descriptor, nullptr);
    const std::string expected = help + parameter_hover_text(app_catalog(h.ctx()), *descriptor);
    EXPECT_NE(std::find(labels.begin(), labels.end(), expected), labels.end()) << labels.size();
}

TEST(GraphDetails, ARouteWhoseTargetNoLongerAcceptsModulationShowsNothing) {
    Design d;
    gui::testing::Harness h;
    ScriptedEditor editor;
    synth::ParameterModulation& route = d.patch.modulations[0];
    // The target's kind changes to one without that parameter; then a
    // discrete parameter and one read at note start.
    std::vector<synth::Patch> designs;
    {
        // Each broken design is a separate copy, so the original stays valid for the loop below.
        synth::Patch p = d.patch;
        for (synth::NodeSpec& node : p.nodes) {
            if (node.id == route.target.node) node.kind = synth::NodeKind(synth::NodeKindCode::Performance);
        }
        designs.push_back(p);
    }
    for (const synth::NodeSpec& node : d.patch.nodes) {
        for (const auto& row : synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(node.kind))) {
            if (row.scale == synth::ParameterScale::Discrete || row.parameter.code_byte() == 7) {
                synth::Patch p = d.patch;
                p.modulations[0].target = {node.id, row.parameter};
                designs.push_back(p);
            }
        }
    }
    // The kind change supplies one design, so at least two proves that the loop found a parameter
    // that takes no routes.
    ASSERT_GE(designs.size(), 2u);
    // The selection is taken from the changed design itself and therefore matches its route
    // exactly. What hides it is the target that no longer accepts modulation, not a stale copy.
    for (const synth::Patch& p : designs) {
        EXPECT_TRUE(
            show(h, p, canvas_with({}, std::nullopt, RouteSelection{0, p.modulations[0]}), editor).labels.empty());
    }
    EXPECT_EQ(editor.calls, 0);
}

TEST(GraphDetails, ASettledFrameAllocatesNothing) {
    Design d;
    gui::testing::Harness h;
    ScriptedEditor editor;
    const MappingInspectors inspectors{editor, editor};
    const GraphCanvasState canvas = cable_selected(d.patch, 2);
    std::vector<std::uint64_t> allocations;
    for (int frame = 0; frame < 5; ++frame) {
        h.run_frame([&](gui::Context& ctx) {
            PanelOutput output;
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                // The counter is read right around the panel call, so allocations by the harness
                // or the central panel do not count. The difference is computed before push_back
                // can grow the vector, which keeps the test's own storage out of the figure.
                const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
                connection_details(ui, d.patch, canvas, output.actions, inspectors);
                allocations.push_back(orrin::testing::thread_heap_counts().allocations - before);
            });
        });
    }
    // The first frame fills the GUI's text caches and lists.
    allocations.erase(allocations.begin());
    EXPECT_EQ(allocations, std::vector<std::uint64_t>(allocations.size(), 0)) << allocations.front();
}

}  // namespace
}  // namespace orrin::vale::workbench
