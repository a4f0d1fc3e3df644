/*
 * Clicks endpoints on a canvas state and checks which edit comes out and what becomes of the
 * pending connection draft. The tests share one small patch and two helpers: one feeds endpoints
 * to the state in turn, the other unpacks the single edit that a completed draft pushes. Edits are
 * compared and not applied, so cable and route numbers keep their meaning through a test. The
 * state carries over between clicks, so their order matters. The last two tests look at drafts
 * without clicks: which endpoints complete them, where they are anchored and which hint they show.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/graph/draft.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
namespace pa = panel_actions;
namespace sd = sound_design;

// Oscillator 1 (4 in, 1 out), filter 2 (3 in, 1 out), output 3, LFO 4;
// 1 → 2, 2 → 3 and the LFO on the filter's cutoff at depth 0.25.
synth::Patch design() {
    synth::Patch p = patch_of({{1, oscillator()}, {2, lowpass()}, {3, output()}, {4, lfo()}});
    p.cables = {cable(1, 0, 2, 0), cable(2, 0, 3, 0)};
    p.modulations = {route(4, 0, 2, kCutoff)};
    // Depth and offset differ from the 1 and 0 that a newly clicked route gets, so a moved route
    // that lost its mapping would not compare equal.
    p.modulations[0].scale = synth::MappingValue::binary32(0.25f);
    p.modulations[0].offset = synth::MappingValue::binary32(-0.5f);
    return p;
}

// The one edit the clicks pushed, labelled "Graph connection".
sd::SoundEdit only_edit(const std::vector<PanelAction>& actions) {
    // EXPECT with an early return is used because ASSERT works only in functions that return void.
    // After a failure an empty edit goes back and the caller's own comparison still runs.
    EXPECT_EQ(actions.size(), 1u);
    if (actions.size() != 1) return {};
    const auto* edit = std::get_if<pa::LabelledEdit>(&actions[0]);
    EXPECT_NE(edit, nullptr);
    if (edit == nullptr) return {};
    EXPECT_EQ(edit->label, "Graph connection");
    return edit->edit;
}

// The state is changed in place and keeps its draft after the call, so a test can go on from it
// with another call. The returned list is new each time and holds only what these clicks pushed;
// an empty list means that they led to no edit.
std::vector<PanelAction> click(GraphCanvasState& s, const synth::Patch& d, std::initializer_list<GraphEndpoint> ends) {
    std::vector<PanelAction> actions;
    for (const GraphEndpoint& e : ends) s.commit_connection_draft(e, d, actions);
    return actions;
}

TEST(ConnectionDraft, TwoPortsInEitherOrderAddTheSameCable) {
    synth::Patch d = design();
    d.mapping_precision = synth::PrecisionLaw::Binary64;  // the cable takes the patch's precision
    // The expected cable comes from the port check, which is given the output first. Both click
    // orders must lead to this cable, so a draft that began at the input has to swap its ends
    // before the edit is built.
    const auto expected = sd::check_connection_ports(GraphEndpoint::output(4, 0).port_reference(),
                                                     GraphEndpoint::input(1, 2).port_reference(), d);
    ASSERT_TRUE(expected);
    // Without a binary64 scale here, the comparison below could not show that the clicked cable
    // follows the patch's precision.
    ASSERT_TRUE(expected->scale.is_binary64());
    for (const bool input_first : {true, false}) {
        GraphCanvasState s;
        // Starting from true gives the check after the clicks something to prove: completing the
        // draft has to reset the flag.
        s.drag_connect = true;
        const auto actions = input_first ? click(s, d, {GraphEndpoint::input(1, 2), GraphEndpoint::output(4, 0)})
                                         : click(s, d, {GraphEndpoint::output(4, 0), GraphEndpoint::input(1, 2)});
        EXPECT_EQ(only_edit(actions), sd::SoundEdit(sd::edits::AddCable{*expected}));
        EXPECT_TRUE(s.draft.idle());
        EXPECT_FALSE(s.drag_connect);
    }
    // A refused pair (an unknown input) ends the draft without an edit.
    GraphCanvasState s;
    // Module 1 has inputs 0 to 3, so 9 names none of them. The two endpoints are of fitting kinds,
    // so the draft ends here and does not restart at the second one.
    EXPECT_TRUE(click(s, d, {GraphEndpoint::output(4, 0), GraphEndpoint::input(1, 9)}).empty());
    EXPECT_TRUE(s.draft.idle());
}

TEST(ConnectionDraft, AnOutputAndAParameterInEitherOrderAddARouteOfUnitDepth) {
    synth::Patch d = design();
    d.mapping_precision = synth::PrecisionLaw::Binary64;
    // The values are binary32 although the patch asks for Binary64: unlike a new cable, a new
    // route does not take the patch's precision. Scale 1 and offset 0 are the starting mapping.
    const synth::ParameterModulation expected{synth::Endpoint{synth::NodeId{1}, 0},
                                              synth::ParameterKey{synth::NodeId{2}, kResonance},
                                              synth::MappingValue::binary32(1.0f), synth::MappingValue::binary32(0.0f)};
    for (const bool parameter_first : {true, false}) {
        GraphCanvasState s;
        const GraphEndpoint out = GraphEndpoint::output(1, 0);
        const GraphEndpoint target = GraphEndpoint::of_parameter(2, kResonance);
        const auto actions = parameter_first ? click(s, d, {target, out}) : click(s, d, {out, target});
        EXPECT_EQ(only_edit(actions), sd::SoundEdit(sd::edits::AddModulation{expected}));
        // The target becomes the selected parameter whichever of the two endpoints was clicked
        // first.
        EXPECT_EQ(s.selected_parameter, (ParameterSelection{2, kResonance}));
        EXPECT_TRUE(s.draft.idle());
    }
}

TEST(ConnectionDraft, OtherPairsRestartAtTheSecondEndpointAndTheSameOneCancels) {
    const synth::Patch d = design();
    // None of these pairs joins an output to an input or to a parameter, so there is nothing to
    // connect. After input 0 of module 1 and then input 1 of module 2, the draft stands at the
    // latter as if it had been the first click.
    const GraphEndpoint restarts[][2] = {
        {GraphEndpoint::input(1, 0), GraphEndpoint::input(2, 1)},
        {GraphEndpoint::output(1, 0), GraphEndpoint::output(4, 0)},
        {GraphEndpoint::of_parameter(2, kCutoff), GraphEndpoint::of_parameter(2, kResonance)},
        {GraphEndpoint::input(1, 0), GraphEndpoint::of_parameter(2, kCutoff)},
        {GraphEndpoint::of_parameter(2, kCutoff), GraphEndpoint::input(1, 0)},
    };
    for (const auto& pair : restarts) {
        GraphCanvasState s;
        EXPECT_TRUE(click(s, d, {pair[0], pair[1]}).empty());
        EXPECT_EQ(s.draft, ConnectionDraft::chosen(pair[1]));
    }
    // The chosen endpoint again; a scalar key's index byte does not count.
    const GraphEndpoint again[][2] = {
        {GraphEndpoint::output(1, 0), GraphEndpoint::output(1, 0)},
        {GraphEndpoint::of_parameter(2, kCutoff),
         GraphEndpoint::of_parameter(2, *ParameterId::from_bytes(kCutoff.code_byte(), 3))},
    };
    // In the second pair the cutoff comes back with index byte 3. It still counts as the same
    // endpoint, so the click cancels the draft; compared byte by byte it would restart there
    // instead.
    for (const auto& pair : again) {
        GraphCanvasState s;
        s.drag_connect = true;
        EXPECT_TRUE(click(s, d, {pair[0], pair[1]}).empty());
        EXPECT_TRUE(s.draft.idle());
        EXPECT_FALSE(s.drag_connect);
    }
}

TEST(ConnectionDraft, AParameterWithoutRoutesChangesNothing) {
    const synth::Patch d = design();
    // The oscillator's start phase and its discrete restart switch take no routes.
    for (const ParameterId refused : {ParameterId(ParameterCode::Phase), ParameterId(ParameterCode::Retrigger)}) {
        // Both starting points matter: a refused parameter must not begin a draft, and it must not
        // drop or complete one that is under way. The pending LFO output would pair with a
        // parameter that takes routes.
        for (const ConnectionDraft before : {ConnectionDraft(), ConnectionDraft::chosen(GraphEndpoint::output(4, 0))}) {
            GraphCanvasState s;
            s.draft = before;
            EXPECT_TRUE(click(s, d, {GraphEndpoint::of_parameter(1, refused)}).empty());
            EXPECT_EQ(s.draft, before);
            EXPECT_EQ(s.selected_parameter, std::nullopt);
        }
    }
    // Nor does one of a module the design does not have.
    GraphCanvasState s;
    // The cutoff does take routes on the filter, so it is the absent module 8 that makes this
    // click fail; the design has modules 1 to 4.
    EXPECT_TRUE(click(s, d, {GraphEndpoint::of_parameter(8, kCutoff)}).empty());
    EXPECT_TRUE(s.draft.idle());
}

TEST(ConnectionDraft, MovingACableEndTakesOnlyAPortOfThatEnd) {
    const synth::Patch d = design();
    GraphCanvasState s;
    // Cable 1 runs from module 2 to module 3, and its input end is the one being moved. An output
    // or a parameter is passed over and does not start a new draft, so the same state can still
    // complete the move afterwards.
    s.draft = ConnectionDraft::moving_cable_end(1, CableEnd::Input);
    EXPECT_TRUE(click(s, d, {GraphEndpoint::output(1, 0), GraphEndpoint::of_parameter(2, kCutoff)}).empty());
    EXPECT_EQ(s.draft, ConnectionDraft::moving_cable_end(1, CableEnd::Input));
    // The edit holds the cable's number and the new port. The end that stays at module 2 is not
    // part of it.
    EXPECT_EQ(only_edit(click(s, d, {GraphEndpoint::input(3, 1)})),
              sd::SoundEdit(sd::edits::ReconnectCable{1, GraphEndpoint::input(3, 1).port_reference()}));
    EXPECT_TRUE(s.draft.idle());

    // The opposite end, on cable 0 from module 1 to module 2: now an input leaves the draft
    // pending and the LFO's output completes it.
    s.draft = ConnectionDraft::moving_cable_end(0, CableEnd::Output);
    EXPECT_TRUE(click(s, d, {GraphEndpoint::input(3, 1)}).empty());
    EXPECT_EQ(only_edit(click(s, d, {GraphEndpoint::output(4, 0)})),
              sd::SoundEdit(sd::edits::ReconnectCable{0, GraphEndpoint::output(4, 0).port_reference()}));
}

TEST(ConnectionDraft, MovingARouteEndKeepsItsDepthAndEndsWhenTheRouteIsGone) {
    const synth::Patch d = design();
    // Each expected route is a copy of the design's with one end changed, so depth 0.25 and offset
    // -0.5 have to survive the move. The replacing edit carries the whole route, where the one for
    // a cable carries just the new port.
    synth::ParameterModulation retargeted = d.modulations[0];
    retargeted.target.parameter = kResonance;
    synth::ParameterModulation resourced = d.modulations[0];
    resourced.from = synth::Endpoint{synth::NodeId{1}, 0};

    GraphCanvasState s;
    s.draft = ConnectionDraft::moving_route_end(0, RouteEnd::Target);
    // An output and an input are both the wrong kind for a target end. They leave the draft as it
    // was, ready for the parameter clicked next.
    EXPECT_TRUE(click(s, d, {GraphEndpoint::output(1, 0), GraphEndpoint::input(2, 0)}).empty());
    EXPECT_FALSE(s.draft.idle());
    EXPECT_EQ(only_edit(click(s, d, {GraphEndpoint::of_parameter(2, kResonance)})),
              sd::SoundEdit(sd::edits::ReplaceModulation{retargeted, 0}));

    // For the source end a parameter is passed over, and the oscillator's output takes the place
    // of the LFO's.
    s.draft = ConnectionDraft::moving_route_end(0, RouteEnd::Source);
    EXPECT_TRUE(click(s, d, {GraphEndpoint::of_parameter(2, kResonance)}).empty());
    EXPECT_EQ(only_edit(click(s, d, {GraphEndpoint::output(1, 0)})),
              sd::SoundEdit(sd::edits::ReplaceModulation{resourced, 0}));

    // The design's one route has number 0, so route 1 does not exist. The clicked output is of the
    // right kind, but with no route to move the draft ends without an edit, unlike the wrong kinds
    // above, which leave it pending.
    s.draft = ConnectionDraft::moving_route_end(1, RouteEnd::Source);
    s.drag_connect = true;
    EXPECT_TRUE(click(s, d, {GraphEndpoint::output(1, 0)}).empty());
    EXPECT_TRUE(s.draft.idle());
    EXPECT_FALSE(s.drag_connect);
}

TEST(ConnectionDraft, WhatCompletesADraftAndWhatStaysPut) {
    const GraphEndpoint in = GraphEndpoint::input(1, 0);
    const GraphEndpoint out = GraphEndpoint::output(2, 0);
    const GraphEndpoint par = GraphEndpoint::of_parameter(2, kCutoff);
    struct Case {
        ConnectionDraft draft;
        bool input, output, parameter;
    };
    // No patch is passed to the function under test, so the answer rests on the draft and the
    // endpoint alone. A chosen output goes on to an input as a cable or to a parameter as a route,
    // a chosen input or parameter needs an output, and a moving end takes its own kind. An idle
    // draft accepts none of the three.
    const Case cases[] = {
        {ConnectionDraft(), false, false, false},
        {ConnectionDraft::chosen(GraphEndpoint::output(4, 0)), true, false, true},
        {ConnectionDraft::chosen(GraphEndpoint::input(3, 0)), false, true, false},
        {ConnectionDraft::chosen(GraphEndpoint::of_parameter(1, kCutoff)), false, true, false},
        {ConnectionDraft::moving_cable_end(0, CableEnd::Input), true, false, false},
        {ConnectionDraft::moving_cable_end(0, CableEnd::Output), false, true, false},
        {ConnectionDraft::moving_route_end(0, RouteEnd::Source), false, true, false},
        {ConnectionDraft::moving_route_end(0, RouteEnd::Target), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.draft.number()));
        EXPECT_EQ(draft_accepts_endpoint(c.draft, in), c.input);
        EXPECT_EQ(draft_accepts_endpoint(c.draft, out), c.output);
        EXPECT_EQ(draft_accepts_endpoint(c.draft, par), c.parameter);
    }

    const synth::Patch d = design();
    struct Anchor {
        ConnectionDraft draft;
        std::optional<GraphEndpoint> anchor;
    };
    // A moving draft is anchored at the end that stays. Moving the input end of cable 1 (2 → 3)
    // gives output 0 of module 2, and moving its output end gives input 0 of module 3. Cable 2 and
    // route 1 lie one past the last of their lists, so they have no anchor.
    const Anchor anchors[] = {
        {ConnectionDraft(), std::nullopt},
        {ConnectionDraft::chosen(par), par},
        {ConnectionDraft::moving_cable_end(1, CableEnd::Input), GraphEndpoint::output(2, 0)},
        {ConnectionDraft::moving_cable_end(1, CableEnd::Output), GraphEndpoint::input(3, 0)},
        {ConnectionDraft::moving_cable_end(2, CableEnd::Output), std::nullopt},
        {ConnectionDraft::moving_route_end(0, RouteEnd::Target), GraphEndpoint::output(4, 0)},
        {ConnectionDraft::moving_route_end(0, RouteEnd::Source), GraphEndpoint::of_parameter(2, kCutoff)},
        {ConnectionDraft::moving_route_end(1, RouteEnd::Source), std::nullopt},
    };
    for (const Anchor& a : anchors) EXPECT_EQ(draft_anchor_endpoint(a.draft, d), a.anchor);
    // The numbers are pinned by value, so reordering the kinds of draft shows up here.
    EXPECT_EQ(ConnectionDraft().number(), 3u);
    EXPECT_EQ(ConnectionDraft::moving_route_end(0, RouteEnd::Source).number(), 2u);
}

TEST(ConnectionDraft, EachStateHasItsHintInTheInterfaceLanguage) {
    const ulvar::kit::Catalog& english = ui::APP_TEXTS.english;
    struct Case {
        ConnectionDraft draft;
        std::string_view hint;
    };
    // A chosen input and a chosen parameter share one hint, because an output completes either of
    // them. The moving drafts name the one kind of endpoint that they accept.
    const Case cases[] = {
        {ConnectionDraft::chosen(GraphEndpoint::output(1, 0)),
         "Choose an input port or parameter target. Right-click or Esc cancels."},
        {ConnectionDraft::chosen(GraphEndpoint::input(1, 0)), "Choose an output port. Right-click or Esc cancels."},
        {ConnectionDraft::chosen(GraphEndpoint::of_parameter(1, kCutoff)),
         "Choose an output port. Right-click or Esc cancels."},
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
    for (const Case& c : cases) {
        EXPECT_EQ(draft_hint(c.draft, english), c.hint);
        // Every hint has its Simplified Chinese text.
        const auto chinese = draft_hint(c.draft, ui::APP_TEXTS.chinese);
        // ASSERT leaves the test before an empty result could be dereferenced below. The loop asks
        // just for a text that differs from the English one, which catches an entry left
        // untranslated.
        ASSERT_TRUE(chinese);
        EXPECT_NE(*chinese, c.hint);
    }
    // One sentence is compared in full, since the loop above would accept any other wording.
    EXPECT_EQ(draft_hint(ConnectionDraft::chosen(GraphEndpoint::input(1, 0)), ui::APP_TEXTS.chinese),
              "请选择输出端口。右键或按 Esc 取消。");
    // An idle draft has no hint at all, which is not the same as an empty one.
    EXPECT_EQ(draft_hint(ConnectionDraft(), english), std::nullopt);
}

}  // namespace
}  // namespace orrin::vale::workbench
