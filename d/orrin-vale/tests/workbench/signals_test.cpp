/*
 * Checks the signal view's selection state, the geometry and hit testing of the piano keyboard,
 * the global controls panel and the module topology menu. The selection cases pass one
 * SignalSelection through a chain of calls, so later expectations rest on what earlier calls left
 * in it. The keyboard cases build a layout from a list of notes and then ask which note lies under
 * a point. The panel cases compare an edited control state with a baseline and look at the actions
 * produced, with a transaction that must still match its edit session. The menu case runs real GUI
 * frames in a harness.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/signals/global_controls.hpp"
#include "orrin/vale/workbench/signals/piano.hpp"
#include "orrin/vale/workbench/signals/selection.hpp"
#include "orrin/vale/workbench/signals/views.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
using synth::NodeKind;
using testing::node_spec;

// A kind of `outputs` output ports among the counted kinds.
std::optional<NodeKind> kind_with_outputs(std::size_t outputs) {
    // Goes through the counts from 1 up and returns the first match, so the smallest fitting count
    // wins. Without a match the result is empty, which is why the caller asserts on it before
    // dereferencing.
    for (std::uint8_t count = 1; count <= 32; ++count) {
        for (const NodeKind kind :
             {NodeKind::sample_hold_bank(count), NodeKind::trigger_delay(count), NodeKind::sequential_switch(count),
              NodeKind::unison(synth::OscillatorWaveform::Sine, count)}) {
            // The range check comes first, so the ports of a kind whose count it does not allow
            // are not asked for.
            if (kind.count_in_range() && kind.outputs().size() == outputs) return kind;
        }
    }
    return std::nullopt;
}

// The row is used as an index as it stands, so it must exist in the catalog's list for that kind.
// The tests use rows 0 and 1 of an oscillator.
synth::ParameterId parameter_of(const NodeKind& kind, std::size_t row) {
    return synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(kind))[row].parameter;
}

// ---- Selection ----

TEST(SignalSelection, WatchTogglesAndANinthIsRefusedInParameterMode) {
    const NodeKind osc = NodeKind::oscillator(synth::OscillatorWaveform{});
    SignalSelection selection;
    // The same parameter on eight modules makes eight entries, because an entry is the pair of
    // module and parameter.
    for (std::uint32_t id = 1; id <= 8; ++id) EXPECT_TRUE(add_watched_parameter(selection, {id, parameter_of(osc, 0)}));
    EXPECT_EQ(selection.watched.size(), 8u);
    // Leaving parameter mode first lets the check after the refusal show that even a refused add
    // switches the mode back.
    selection.mode = SignalSelection::kModuleOutputs;
    const auto refused = add_watched_parameter(selection, {9, parameter_of(osc, 0)});
    ASSERT_FALSE(refused);
    EXPECT_EQ(error_message(refused.error()), "Eight parameters are watched. Remove one before adding another.");
    EXPECT_TRUE(selection.parameter_mode());
    EXPECT_EQ(selection.watched.size(), 8u);

    // Watching again unwatches, keeping the order, even with eight watched.
    EXPECT_TRUE(add_watched_parameter(selection, {3, parameter_of(osc, 0)}));
    // Without module 3 the list is 1, 2, 4, 5, 6, 7, 8, so index 2 now holds module 4. That leaves
    // room for module 9, which is appended at the end.
    ASSERT_EQ(selection.watched.size(), 7u);
    EXPECT_EQ(selection.watched[2].module, 4u);
    EXPECT_TRUE(add_watched_parameter(selection, {9, parameter_of(osc, 0)}));
    EXPECT_EQ(selection.watched.back().module, 9u);
}

TEST(SignalSelection, OutputsFollowTheModuleAndItsKind) {
    // Twelve outputs are more than the eight a fresh selection takes, and three are fewer, so the
    // pair covers both the cap and the shrinking.
    const auto twelve = kind_with_outputs(12);
    const auto three = kind_with_outputs(3);
    ASSERT_TRUE(twelve && three);
    synth::Patch design;
    design.nodes = {node_spec(5, *twelve)};
    SignalSelection selection;

    // The selection has no outputs yet, so this first call fills them in: ports 0 to 7 of the
    // twelve.
    update_watched_parameter(selection, design, true, 5);
    EXPECT_EQ(selection.outputs, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    // The kind changes under the same selection: indexes 3 to 7 go.
    design.nodes[0].kind = *three;
    update_watched_parameter(selection, design, true, 5);
    EXPECT_EQ(selection.outputs, (std::vector<std::uint8_t>{0, 1, 2}));

    // A user's choice survives the frames; deselecting and reselecting rebuilds from 0.
    selection.outputs = std::vector<std::uint8_t>{2};
    update_watched_parameter(selection, design, true, 5);
    EXPECT_EQ(selection.outputs, std::vector<std::uint8_t>{2});
    // Passing false drops the outputs altogether. The next call with true therefore finds none and
    // starts from the full default, not from the earlier choice of port 2.
    update_watched_parameter(selection, design, false, 5);
    EXPECT_EQ(selection.outputs, std::nullopt);
    update_watched_parameter(selection, design, true, 5);
    EXPECT_EQ(selection.outputs, (std::vector<std::uint8_t>{0, 1, 2}));

    // A module the design does not have has no outputs.
    update_watched_parameter(selection, design, true, 6);
    EXPECT_EQ(selection.outputs, std::nullopt);
    // The module stays selected although the design lacks it; just the outputs are emptied.
    EXPECT_TRUE(selection.has_module);
    EXPECT_EQ(selection.module, 6u);
}

// Each of the three entries meets a different fate: module 1 keeps its parameter, module 2 changes
// to a kind without it, and module 3 is not in the design.
TEST(SignalSelection, WatchedEntriesGoWithTheirModuleOrParameter) {
    const NodeKind osc = NodeKind::oscillator(synth::OscillatorWaveform{});
    synth::Patch design;
    design.nodes = {node_spec(1, osc), node_spec(2, osc)};
    SignalSelection selection;
    // Adding takes no design, so an entry for the absent module 3 is accepted here and goes at the
    // next update.
    for (std::uint32_t id : {1u, 2u, 3u}) ASSERT_TRUE(add_watched_parameter(selection, {id, parameter_of(osc, 0)}));
    design.nodes[1].kind = NodeKind(synth::NodeKindCode::Performance);
    // Guards the premise: if the new kind also had this parameter, the entry for module 2 would
    // have reason to stay.
    ASSERT_EQ(synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(design.nodes[1].kind),
                                                   parameter_of(osc, 0)),
              nullptr);
    // No module is selected in this call, which shows that pruning the watched list does not
    // depend on a selection.
    update_watched_parameter(selection, design, false, 0);
    EXPECT_EQ(selection.watched, (std::vector<WatchedParameter>{{1, parameter_of(osc, 0)}}));
}

TEST(SignalSelection, SlotsFromTheModeAndNoneWhenNothingIsObserved) {
    const NodeKind osc = NodeKind::oscillator(synth::OscillatorWaveform{});
    SignalSelection selection;
    selection.voice = {VoiceChoice::Kind::Note, 0, 77};
    selection.track = 2;
    selection.has_module = true;
    selection.module = 4;
    selection.outputs = std::vector<std::uint8_t>{1, 3};

    // Outputs fill the slots in list order: port 1 goes to slot 0 and port 3 to slot 1, and slot 2
    // stays empty. The voice and track are carried over, and the note 77 reaches the request.
    const auto outputs = selection_slots(selection, true);
    ASSERT_TRUE(outputs);
    EXPECT_EQ(outputs->voice, selection.voice);
    EXPECT_EQ(outputs->track, 2);
    EXPECT_EQ(outputs->slots[1].kind, synth::ProbeRow::Kind::NodeOutput);
    EXPECT_EQ(outputs->slots[1].port, 3);
    EXPECT_EQ(outputs->slots[1].node, synth::NodeId{4});
    EXPECT_EQ(outputs->slots[2].kind, synth::ProbeRow::Kind::Empty);
    EXPECT_EQ(outputs->request().note, 77u);

    // Adding a watched parameter also switches the mode, so the same selection now yields a
    // parameter slot even though its module and outputs are still set.
    ASSERT_TRUE(add_watched_parameter(selection, {6, parameter_of(osc, 1)}));
    const auto watched = selection_slots(selection, true);
    ASSERT_TRUE(watched);
    EXPECT_EQ(watched->slots[0].kind, synth::ProbeRow::Kind::Parameter);
    EXPECT_EQ(watched->slots[0].parameter, (synth::ParameterKey{synth::NodeId{6}, parameter_of(osc, 1)}));
    EXPECT_EQ(watched->slots[1].kind, synth::ProbeRow::Kind::Empty);

    struct Case {
        const char* what;
        SignalSelection selection;
        bool enabled;
    };
    // The copies start from a selection that does yield slots, so each case fails for the reason
    // it names. This one still holds outputs 1 and 3 but has no module.
    SignalSelection no_module = selection;
    no_module.mode = SignalSelection::kModuleOutputs;
    no_module.has_module = false;
    SignalSelection empty_outputs = no_module;
    empty_outputs.has_module = true;
    empty_outputs.outputs.reset();
    // Stays in parameter mode with a module and outputs set, so an empty result shows there is no
    // falling back to module outputs.
    SignalSelection nothing_watched = selection;
    nothing_watched.watched.clear();
    const std::vector<Case> none = {{"disabled", selection, false},
                                    {"module mode without a module", no_module, true},
                                    {"no outputs", empty_outputs, true},
                                    {"nothing watched", nothing_watched, true}};
    for (const Case& c : none) EXPECT_EQ(selection_slots(c.selection, c.enabled), std::nullopt) << c.what;
}

// ---- Keyboard ----

std::array<std::uint8_t, kPianoKeys> keyboard_notes() {
    std::array<std::uint8_t, kPianoKeys> notes{};
    // From 36 up to 96 there are five octaves of seven white keys and one more C on top. That
    // makes 36 white keys, the divisor used in the layout checks.
    for (std::size_t i = 0; i < kPianoKeys; ++i) notes[i] = static_cast<std::uint8_t>(36 + i);
    return notes;
}

TEST(PianoKeys, LayoutMinimumsAndFallbacks) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float width, height, total, tall;
    };
    // Each row gives the requested width and height, then the expected ones. A request of 500 by
    // 50 is raised to 720 by 96, larger sizes are kept without rounding, and a NaN or infinite
    // size falls back to the minimum for that dimension.
    const std::vector<Case> cases = {
        {500, 50, 720, 96},  {1440, 200, 1440, 200}, {nan, nan, 720, 96},
        {inf, inf, 720, 96}, {-inf, 96, 720, 96},    {720.5f, 96.5f, 720.5f, 96.5f},
    };
    for (const Case& c : cases) {
        const PianoKeyLayout layout = piano_key_layout(keyboard_notes(), c.width, c.height);
        EXPECT_FLOAT_EQ(layout.total_width, c.total) << c.width;
        EXPECT_FLOAT_EQ(layout.height, c.tall) << c.height;
        EXPECT_FLOAT_EQ(layout.white_width, c.total / 36) << c.width;
        EXPECT_FLOAT_EQ(layout.black_width, 0.62f * c.total / 36) << c.width;
        EXPECT_FLOAT_EQ(layout.black_height, 0.62f * c.tall) << c.height;
    }
    const PianoKeyLayout layout = piano_key_layout(keyboard_notes(), 500, 50);
    EXPECT_FLOAT_EQ(layout.black_height, 59.52f);
    ASSERT_EQ(layout.count, kPianoKeys);
    // C, C#, D: the black key straddles the edge between its neighbours.
    EXPECT_EQ(layout.keys[0], (PianoKeyRect{0, 20, 96, 36, false}));
    // White keys are 720 / 36 = 20 wide, so a black key is 0.62 * 20 = 12.4 wide. Centred on the
    // edge at 20 it starts at 13.8 and ends at 26.2.
    EXPECT_EQ(layout.keys[1], (PianoKeyRect{20 - 6.2f, 12.4f, 0.62f * 96, 37, true}));
    EXPECT_EQ(layout.keys[2], (PianoKeyRect{20, 20, 96, 38, false}));
    EXPECT_EQ(layout.keys[60].note, 96);
}

TEST(PianoKeys, HitTestPrefersBlackKeysAndIncludesEdges) {
    const PianoKeyLayout layout = piano_key_layout(keyboard_notes(), 500, 50);
    // About 26.2, a point that also lies inside the D, which spans 20 to 40. Whether the black key
    // or the D is hit then depends on y alone.
    const float black_right = layout.keys[1].x + layout.keys[1].width;
    struct Case {
        float x, y;
        std::optional<std::uint8_t> note;
    };
    // Edges belong to the keys, so a point can match two of them: a black key wins over a white
    // one, and between white keys the earlier wins. Points outside the keyboard, NaN and infinity
    // give no note.
    const std::vector<Case> cases = {
        {black_right, 10, 37},                   // the shared edge of C# and D
        {black_right, layout.black_height, 37},  // its bottom edge
        {black_right, layout.black_height + 1, 38},
        {20, 90, 36},  // the edge between two white keys: the first in the list
        {1, 90, 36},
        {0, -0.0f, 36},
        {720, 96, 96},
        {720.01f, 10, std::nullopt},
        {10, 96.01f, std::nullopt},
        {-0.01f, 10, std::nullopt},
        {std::numeric_limits<float>::quiet_NaN(), 10, std::nullopt},
        {10, std::numeric_limits<float>::infinity(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(piano_key_at(layout, c.x, c.y), c.note) << c.x << ", " << c.y;
    // No white keys: an empty keyboard of the minimum size.
    std::array<std::uint8_t, kPianoKeys> black{};
    // Note 37 is a C sharp, so a keyboard filled with it has no white key to place black keys
    // against.
    black.fill(37);
    const PianoKeyLayout none = piano_key_layout(black, 500, 50);
    EXPECT_EQ(none.count, 0);
    // The width is the 500 asked for here, while the same request with 36 white keys gave 720.
    EXPECT_FLOAT_EQ(none.total_width, 500);
    EXPECT_EQ(piano_key_at(none, 10, 10), std::nullopt);
}

// ---- Global controls ----

struct ControlsFixture {
    // Members are initialised in the order they are declared. The session must stay first, because
    // the panel's transaction and the baseline are both taken from it.
    sound_design::EditSession session = open();
    GlobalControlsPanel panel = [this] {
        GlobalControlsPanel opened;
        opened.transaction = session.begin("Voice envelope");
        return opened;
    }();
    synth::GlobalControlState baseline = synth::global_controls::project_state(session.current().patch()->document);

    static sound_design::EditSession open() {
        auto session = sound_design::EditSession::from_patch(synth::presets::warm_poly(), 64, 1u << 24);
        // An ASSERT macro cannot be used in a function that returns a value, so a failure is just
        // recorded here before the value is taken.
        EXPECT_TRUE(session);
        return std::move(session).value();
    }
    // Uses a new output for each call, so the returned actions come from that call alone.
    std::vector<PanelAction> run(const synth::GlobalControlState& edited, bool read_only = false) {
        PanelOutput output;
        global_controls_section(panel, {session, read_only}, output, "Voice envelope", baseline, edited);
        return std::move(output.actions);
    }
};

TEST(GlobalControls, ChangedRowsBecomeOneActionOnlyWhenAccepted) {
    ControlsFixture f;
    namespace gc = synth::global_controls;
    using synth::GlobalControl;

    synth::GlobalControlState edited = f.baseline;
    const double attack = gc::value(edited, GlobalControl::Attack);
    ASSERT_TRUE(gc::set(edited, GlobalControl::Attack, attack + 0.5));
    // Attack is moved and put back, so the state equals the baseline again. No action follows,
    // because the panel compares values and does not track writes.
    ASSERT_TRUE(gc::set(edited, GlobalControl::Attack, attack));
    EXPECT_TRUE(f.run(edited).empty());

    ASSERT_TRUE(gc::set(edited, GlobalControl::Release, gc::value(edited, GlobalControl::Release) + 0.25));
    // Release is edited before Attack, yet the action lists Attack first: the order of the
    // controls does not follow the order of the edits.
    ASSERT_TRUE(gc::set(edited, GlobalControl::Attack, attack + 0.5));
    const auto actions = f.run(edited);
    ASSERT_EQ(actions.size(), 1u);
    const auto* edit = std::get_if<panel_actions::TransactionEdit>(&actions[0]);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->label, "Voice envelope");
    EXPECT_EQ(edit->controls, (std::vector<GlobalControl>{GlobalControl::Attack, GlobalControl::Release}));
    EXPECT_EQ(edit->revision, f.session.revision());
    const auto* set = std::get_if<sound_design::edits::SetGlobalControls>(&edit->edit);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(gc::value(set->state, GlobalControl::Attack), attack + 0.5);

    // The same edit gives nothing when the panel is read-only, nor when it has no open
    // transaction.
    EXPECT_TRUE(f.run(edited, true).empty());
    GlobalControlsPanel closed;
    PanelOutput output;
    global_controls_section(closed, {f.session, false}, output, "Voice envelope", f.baseline, edited);
    EXPECT_TRUE(output.actions.empty());
}

TEST(GlobalControls, ARefusedValueOrAStaleSessionRecordsNothing) {
    ControlsFixture f;
    namespace gc = synth::global_controls;
    // The edited state holds a value the law refuses (written past `set`).
    synth::GlobalControlState refused = f.baseline;
    refused.voice.envelope.sustain = 7.0f;
    // Confirms that the row does count as changed, so the empty result comes from the refusal and
    // not from an unchanged value.
    ASSERT_NE(gc::value(refused, synth::GlobalControl::Sustain), gc::value(f.baseline, synth::GlobalControl::Sustain));
    EXPECT_TRUE(f.run(refused).empty());

    synth::GlobalControlState edited = f.baseline;
    ASSERT_TRUE(gc::set(edited, synth::GlobalControl::Release, gc::value(edited, synth::GlobalControl::Release) + 1));
    // The edit is accepted at this point, so the empty result after the commit can be put down to
    // the session having moved on.
    ASSERT_EQ(f.run(edited).size(), 1u);
    // A commit moves the session on: the panel's transaction is no longer accepted.
    auto prepared = f.session.begin("Rename").replace_patch(f.session.current().patch()->document);
    ASSERT_TRUE(prepared);
    synth::Patch renamed = f.session.current().patch()->document;
    renamed.name = "other";
    auto commit = f.session.begin("Rename").replace_patch(renamed);
    ASSERT_TRUE(commit);
    ASSERT_TRUE(f.session.commit(std::move(commit).value()));
    EXPECT_TRUE(f.run(edited).empty());
}

// ---- Topology menu ----

TEST(ModuleTopologyMenu, TopologyChangesAreGroupedAndStampedSourceChangesPlain) {
    // The menu passes the edit through, so a single simple edit is enough to tell the answers
    // apart.
    const sound_design::SoundEdit edit = sound_design::edits::RemoveNode{synth::NodeId{4}};
    gui::testing::Harness h;
    const auto run = [&](TopologyAnswer answer) {
        // Filled from inside the nested frame callbacks through a reference, so it must outlive
        // the frame.
        std::optional<DesignEditRequest> request;
        h.run_frame([&](gui::Context& ctx) {
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                // A fixed answer stands in for the menu's contents, which leaves just the step
                // from answer to request under test. The 41 is the stamp expected back.
                request = module_topology_menu(
                    ui, [&](gui::Ui&) { return answer; }, 41);
            });
        });
        return request;
    };
    EXPECT_EQ(run({}), std::nullopt);
    EXPECT_EQ(run({TopologyAnswer::TopologyChange{edit}}), (DesignEditRequest{"Module topology", {edit}, true, 41}));
    // A source change leaves the stamp at 0 although 41 was passed in, and its request is not
    // grouped.
    EXPECT_EQ(run({TopologyAnswer::SourceChange{edit}}), (DesignEditRequest{"Module source", {edit}, false, 0}));
}

}  // namespace
}  // namespace orrin::vale::workbench
