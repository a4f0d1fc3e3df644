/*
 * Follows data between the signals panel and the session in both directions. A fixture copies the
 * published session state, runs the panel over the copies and returns the recorded actions, so a
 * test can change the session before applying them; applying is what sets the live observation
 * target or the replay selection. In the other direction, observation records, built by hand or
 * read from a tap on a rendering engine, are traced to the values, plots and texts that get drawn.
 * The last tests cover the collection of painted texts from nested shapes and the scripted clicks
 * that put a parameter under watch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app_state_fixtures.hpp"
#include "factory_tracks.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/observation/tap.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/acceptance/precise_fixture.hpp"
#include "orrin/vale/views/workbench/signals/live_signals.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using testing::HeadlessApp;

// ---- The hand-over ----

class LiveSignalsHandOver : public ::testing::Test {
protected:
    LiveSignalsHandOver() : state(app.state()) {}

    // The reference belongs to the patch that is current at the time of the call. After a
    // committed edit, call this again to read the new design.
    const synth::Patch& design() { return state.edit.current().patch()->document; }

    // A parameter of the design's first module.
    workbench::WatchedParameter first_parameter() {
        const synth::NodeSpec& node = design().nodes.front();
        const auto descriptors = synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(node.kind));
        EXPECT_FALSE(descriptors.empty());
        return {node.id.value, descriptors.front().parameter};
    }

    // The frame's copies, then the panel's pass; the actions are returned, not applied.
    std::vector<AppAction> frame() {
        // The copies are taken before the panel runs, so its actions describe the session as it
        // was then. Whatever a test publishes afterwards reaches the panel only in the next frame.
        FrameView view;
        view.snapshot = app.session->snapshot();
        view.observation = app.session->observe();
        view.midi = app.session->observe_state();
        std::vector<AppAction> actions;
        harness.run_frame([&](gui::Context& ctx) {
            // Both lists are emptied inside the callback, so only the latest pass counts if the
            // harness runs it more than once for a frame.
            actions.clear();
            state.elements.clear();
            run_live_signals_panel(ctx, view, state, actions, {{0.0f, 0.0f}, {1280.0f, 820.0f}});
        });
        return actions;
    }
    // Applies in recorded order, so a cleared target takes effect before a status update that
    // follows it.
    void apply(std::vector<AppAction> actions) {
        for (AppAction& action : actions) apply_action(state, std::move(action), harness.ctx());
    }

    // Commits the parameter's maximum: a new compiled design.
    void set_to_maximum(const workbench::WatchedParameter& watched) {
        // The descriptor is looked up by the kind of the first module, so the watched parameter
        // has to belong to that module, as the one from first_parameter() does.
        const auto descriptor = synth::parameter_catalog::descriptor(
            synth::parameter_catalog::key_of(design().nodes.front().kind), watched.parameter);
        ASSERT_NE(descriptor, nullptr);
        apply({actions::CommitDesignEdit{
            "Set",
            {sound_design::edits::SetParameter{sound_design::edits::ParameterOperation::Set, descriptor->maximum,
                                               synth::NodeId{watched.module}, watched.parameter}}}});
    }

    // Publishes two separate things: the snapshot says whether a replay is playing, and the
    // observation says which one. Both start from the session's current values, so other fields
    // stay as they were. With playing set to false the identity and the source are still
    // published, and only the flag tells that the replay is over.
    void replay(std::uint64_t identity, bool playing) {
        service::PlaybackSnapshot snapshot = app.session->snapshot();
        snapshot.performance_replay = playing;
        app.session->publish_snapshot(snapshot);
        service::SessionObservation observation = app.session->observe();
        observation.observation_id = identity;
        // A source with one track, whose patch is the current design, and a null list of
        // replacements.
        observation.replay_source =
            service::ReplaySource{std::make_shared<const service::ReplaySource::PatchList>(
                                      service::ReplaySource::PatchList{state.edit.current().patch()}),
                                  {},
                                  0,
                                  0};
        app.session->publish_observation(observation);
    }

    // Has to stay declared before the state: members are initialized in declaration order, and the
    // state is made from this one.
    HeadlessApp app;
    AppState state;
    gui::testing::Harness harness;
};

TEST_F(LiveSignalsHandOver, LiveTargetFollowsThePanelWithoutNewReferences) {
    // Closed: 42 with none every frame; the target stays none.
    for (int i = 0; i < 3; ++i) {
        const auto actions = frame();
        // One action on each closed frame, even once the target is already empty.
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0], AppAction(actions::SetObservationTarget{std::nullopt}));
        apply(actions);
        EXPECT_FALSE(app.session->observation_target());
    }

    // Open with a watched parameter: the target is set once and then left.
    const workbench::WatchedParameter watched = first_parameter();
    // The test does not set the open flag itself; watching a parameter is enough for the next
    // frame to record a target.
    ASSERT_TRUE(views::watch_parameter(state.panels.live_signals, watched.module, watched.parameter));
    apply(frame());
    const auto target = app.session->observation_target();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->selection.probe.rows[0].kind, synth::ProbeRow::Kind::Parameter);
    EXPECT_EQ(target->selection.probe.rows[0].parameter.node.value, watched.module);
    // The target has to hold the current design's own compiled patch.
    EXPECT_TRUE(target->compiled.same_block(state.edit.current().patch()));
    // Counted after the target was stored, so its reference is included. If the three frames below
    // kept another handle to the patch, the count would rise.
    const std::uint64_t uses = state.edit.current().patch().use_count();
    for (int i = 0; i < 3; ++i) apply(frame());
    EXPECT_EQ(state.edit.current().patch().use_count(), uses);
    EXPECT_TRUE(app.session->observation_target()->compiled.same_block(target->compiled));

    // A new compiled design with the same probe replaces the target.
    set_to_maximum(watched);
    // Makes sure the edit really gave another compiled patch; otherwise the next check would pass
    // with the old target still in place.
    ASSERT_FALSE(state.edit.current().patch().same_block(target->compiled));
    apply(frame());
    EXPECT_TRUE(app.session->observation_target()->compiled.same_block(state.edit.current().patch()));
    // The probe is unchanged and only the compiled patch differs, so comparing selections alone
    // would not show that the target is out of date.
    EXPECT_EQ(app.session->observation_target()->selection, target->selection);
}

TEST_F(LiveSignalsHandOver, ReplaySelectionFollowsTheReplayTheFrameSaw) {
    state.panels.live_signals.open = true;
    const workbench::WatchedParameter watched = first_parameter();
    views::watch_parameter(state.panels.live_signals, watched.module, watched.parameter);
    // A live target is set up first, so that the replay frame has something to clear.
    apply(frame());
    ASSERT_TRUE(app.session->observation_target());

    // The first replay frame: the live target cleared, the replay's selection
    // stored with that frame's identity.
    replay(5, true);
    auto actions = frame();
    // The order matters to the checks below: the cleared live target comes first and the replay's
    // status second.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0], AppAction(actions::SetObservationTarget{std::nullopt}));
    const auto* update = std::get_if<actions::UpdateObservedStatus>(&actions[1]);
    ASSERT_NE(update, nullptr);
    // The update carries the identity from the frame's own copy. That is what allows a late one to
    // be recognised when it is applied.
    EXPECT_EQ(update->observation, 5u);
    ASSERT_TRUE(update->selection);
    apply(std::move(actions));
    EXPECT_FALSE(app.session->observation_target());
    const auto stored = app.session->replay_selection_copy();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->observation_id, 5u);
    // The saved source's first module with its first outputs.
    EXPECT_TRUE(state.panels.live_signals.saved.has_module);
    // The live side watches a parameter, yet the stored probe asks for a module output, so the
    // replay uses a selection of its own.
    EXPECT_EQ(stored->selection.probe.rows[0].kind, synth::ProbeRow::Kind::NodeOutput);

    // Another replay starts between the copy and the application: nothing changes.
    state.panels.live_signals.saved.voice.kind = workbench::VoiceChoice::Kind::Slot;
    // The voice choice changed above makes this selection differ from the stored one, so an update
    // applied by mistake would show in the comparison.
    actions = frame();
    ASSERT_TRUE(std::get<actions::UpdateObservedStatus>(actions[1]).selection);
    // The action was recorded under identity 5 and the session now names 6, so it is dropped when
    // applied.
    replay(6, true);
    apply(std::move(actions));
    EXPECT_EQ(app.session->replay_selection_copy(), stored);

    // The replay ends between the copy and the application: a present
    // selection is not stored; a none clears the stored one.
    actions = frame();
    ASSERT_TRUE(std::get<actions::UpdateObservedStatus>(actions[1]).selection);
    // The identity still matches this time, 6 and 6. Only the playing flag has changed, and that
    // alone must keep the selection from being stored.
    replay(6, false);
    apply(std::move(actions));
    EXPECT_EQ(app.session->replay_selection_copy(), stored);
    replay(6, true);
    state.panels.live_signals.open = false;
    // With the panel closed, the frame records an update without a selection.
    actions = frame();
    replay(6, false);
    // A present selection needs a running replay, but an empty one clears even after the replay
    // has ended. Otherwise the stored selection would outlive the closed panel.
    apply(std::move(actions));
    EXPECT_FALSE(app.session->replay_selection_copy());
}

// After a saved replacement the window lists the playing generation's
// catalog, the one its observation names, so the values are painted.
TEST_F(LiveSignalsHandOver, ASavedReplacementShowsTheNewGenerationsValues) {
    // The handle is kept before the edit, because afterwards the state gives out only the new
    // patch.
    const synth::compile::CompiledPatchHandle scene = state.edit.current().patch();
    set_to_maximum(first_parameter());
    const synth::compile::CompiledPatchHandle replacement = state.edit.current().patch();
    // The two programs must differ, or the identity checks below could not tell which catalog was
    // chosen.
    ASSERT_FALSE(replacement.same_block(scene));

    service::PlaybackSnapshot snapshot = app.session->snapshot();
    snapshot.performance_replay = true;
    app.session->publish_snapshot(snapshot);
    service::SessionObservation observation = app.session->observe();
    observation.observation_id = 7;
    // One track that starts with the scene's patch, and one replacement list that holds the edited
    // patch. Generation 1 is expected to lead to the replacement, and generation 2, for which
    // there is no list, back to the scene.
    observation.replay_source = service::ReplaySource{
        std::make_shared<const service::ReplaySource::PatchList>(service::ReplaySource::PatchList{scene}),
        std::make_shared<const std::vector<service::ReplaySource::PatchList>>(
            std::vector<service::ReplaySource::PatchList>{{replacement}}),
        0, 0};
    observation.generation = 1;
    app.session->publish_observation(observation);
    state.panels.live_signals.open = true;
    auto actions = frame();  // the window picks the saved track's first module and outputs
    ASSERT_EQ(actions.size(), 2u);
    const auto selection = std::get<actions::UpdateObservedStatus>(actions[1]).selection;
    ASSERT_TRUE(selection);

    // Stands in for the audio side's answer to the selection the window has just made. The
    // generation is written both into the record and into its copy of the selection, so that the
    // answer belongs to the replacement.
    synth::ObservationRecord record;
    record.selection = *selection;
    record.selection.generation = 1;
    record.generation = 1;
    record.position = 30000;
    record.sample_rate = 48000;
    synth::ProbeObservation answer;
    answer.rows[0] = {synth::ProbeRow::Kind::NodeOutput, 0.5, 0.0, 0.0, 0.0, 0.0};
    record.content = answer;
    // The observation names the same selection the window asked for, so the packet counts as its
    // answer.
    observation.selection = *selection;
    observation.state = service::ObservationState::Kind::Observing;
    observation.packet = service::ObservationPacket{record, 1, 1};
    app.session->publish_observation(observation);
    frame();
    // A reference into the panel state, filled by the frame just run.
    const views::SignalsObservation& view = state.panels.signals_view;
    ASSERT_TRUE(view.saved && view.catalog);
    ASSERT_EQ(view.saved->tracks.size(), 1u);
    ASSERT_TRUE(view.saved->tracks[0].catalog);
    EXPECT_EQ(view.saved->tracks[0].catalog->identity, program_identity(replacement));
    // The catalog named for the values is the same as the one the track lists. With different ones
    // the values would not be painted.
    EXPECT_EQ(*view.catalog, program_identity(replacement));
    // The frame display replaces the status text ("Waiting for this selection and design." before).
    EXPECT_EQ(state.elements.find("signals-status"), nullptr);

    // A generation the track does not have keeps the scene's catalog.
    observation.generation = 2;
    // The packet answers for generation 1, so it is removed before the observation claims
    // generation 2.
    observation.packet.reset();
    app.session->publish_observation(observation);
    frame();
    ASSERT_TRUE(state.panels.signals_view.saved);
    EXPECT_EQ(state.panels.signals_view.saved->tracks[0].catalog->identity, program_identity(scene));
}

TEST_F(LiveSignalsHandOver, DisabledMidiRoutingObservesTheKeyboardTrack) {
    state.panels.live_signals.open = true;
    state.panels.live_signals.live.track = 2;
    app.session->set_published_midi_routing(2);
    frame();
    EXPECT_EQ(state.panels.live_signals.live.track, 2);
    EXPECT_NE(state.elements.find("signals-track:2"), nullptr);  // MPE offers the zone tracks
    // The stored choice is still track 2. The panel itself puts it back to 0 during the frame; no
    // action is applied here.
    app.session->set_published_midi_routing(0);
    frame();
    EXPECT_EQ(state.panels.live_signals.live.track, 0);
    EXPECT_EQ(state.elements.find("signals-track:2"), nullptr);
}

// Live, the panel observes the module selected in the workbench's graph,
// checked against the design.
TEST_F(LiveSignalsHandOver, TheLivePanelFollowsTheGraphsSelectedModule) {
    state.panels.live_signals.open = true;
    const auto& nodes = design().nodes;
    // The search starts at the second module because the first is what the panel falls back to, so
    // picking it would prove nothing. The module needs at least one output, since the probe is
    // expected to read one.
    const auto picked = std::find_if(nodes.begin() + 1, nodes.end(),
                                     [](const synth::NodeSpec& n) { return !n.kind.outputs().empty(); });
    ASSERT_NE(picked, nodes.end());
    // Only the graph's selection is set. The application's selected module has to follow from the
    // frame and its applied actions.
    state.panels.sound_view.graph.canvas.selected_module = picked->id.value;
    apply(frame());
    EXPECT_EQ(state.selected_module, picked->id.value);
    const auto target = app.session->observation_target();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->selection.probe.rows[0].kind, synth::ProbeRow::Kind::NodeOutput);
    EXPECT_EQ(target->selection.probe.rows[0].node, picked->id);

    state.panels.sound_view.graph.canvas.selected_module = 999999u;  // not in the design
    apply(frame());
    // An id that the design does not have falls back to its first module, so the panel does not
    // keep pointing at nothing.
    EXPECT_EQ(state.selected_module, nodes.front().id.value);
}

// ---- Over the engine's observation tap ----

TEST_F(LiveSignalsHandOver, TheViewMenusRequestOpensTheWindowWithItsControls) {
    state.windows.signals_open = true;
    frame();
    EXPECT_TRUE(state.panels.live_signals.open);
    EXPECT_FALSE(state.windows.signals_open);  // taken once; Close is the window's own
    for (const char* id : {"signals-panel", "signals-outputs", "signals-parameters", "signals-track:0",
                           "signals-newest", "signals-slot", "signals-freeze", "signals-close", "signals-status"}) {
        EXPECT_NE(state.elements.find(id), nullptr) << id;
    }
    state.panels.live_signals.open = false;
    // The request was used up by the earlier frame. Were it still set, this frame would open the
    // panel again.
    frame();
    EXPECT_EQ(state.elements.find("signals-panel"), nullptr);
}

// The values take their precision from the design they were taken under,
// and a binary32 processor input (an FM operator's ratio) is named apart.
TEST(LiveSignalsFrame, ValuesCarryTheDesignsPrecisionAndTheBinary32Input) {
    // A copy of the wide design that differs only in its declared precision, so the difference in
    // the result can come from nothing else.
    synth::Patch narrow = precise_fixture_design(0);
    narrow.parameter_precision = synth::ParameterPrecision::LegacyF32;
    const synth::Patch wide = precise_fixture_design(0);
    const synth::Patch adapter = precise_fixture_design(3);
    struct Case {
        const synth::Patch* design;
        std::string_view parameter;
        bool binary64;
        std::optional<std::uint32_t> input;
    };
    // Without a design the value counts as binary64. Only the ratio case expects a processor input
    // to be named.
    const Case cases[]{{nullptr, "gain", true, std::nullopt},
                       {&wide, "gain", true, std::nullopt},
                       {&narrow, "gain", false, std::nullopt},
                       {&adapter, "ratio", true, 1u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        synth::ObservationRecord record;
        synth::ProbeRow& tap = record.selection.probe.rows[0];
        tap.kind = synth::ProbeRow::Kind::Parameter;
        tap.parameter = {synth::NodeId{1}, *synth::ParameterId::from_canonical(c.parameter, false, 0)};
        synth::ProbeObservation answer;
        // The value is 1 plus about 1.86e-9, while binary32 numbers just above 1 are about 1.19e-7
        // apart. A value that had passed through a float would therefore come back as exactly 1.
        answer.rows[0] = {synth::ProbeRow::Kind::Parameter, 1.0000000018626451, 0.0, 0.0, 1.0, 1.0};
        record.content = answer;
        const auto frame = signal_frame(record, 0, c.design);
        ASSERT_TRUE(frame && frame->values[0]);
        const views::SignalValue& value = *frame->values[0];
        // Holds for the narrow design too: the precision is reported beside the value and does not
        // round it.
        EXPECT_EQ(value.value, 1.0000000018626451);
        EXPECT_EQ(value.binary64, c.binary64);
        EXPECT_EQ(value.processor_input, c.input);
        // The answer carries 1.0 for the processor in all four cases, so where it is missing from
        // the result, the design is the reason.
        EXPECT_EQ(value.processor_snapshot, c.input ? std::optional<float>(1.0f) : std::nullopt);
        // Only the first row was filled in, and an unused row must stay empty instead of turning
        // into a zero value.
        EXPECT_FALSE(frame->values[1]);
    }
}

TEST(LiveSignalsEngine, ATappedFactoryPatchDrawsItsFrameAndEightPlots) {
    namespace ft = synth::factory_tracks;
    const synth::compile::CompiledPatchHandle program = ft::warm_poly_program();
    const synth::Patch& design = program->document;
    // Eight watched parameters of the patch's modules, as the window selects them.
    views::LiveSignalsState state;
    state.open = true;
    state.live.mode = workbench::SignalSelection::kWatchedParameters;
    // Takes parameters in module order and then in catalog order until there are eight. The test
    // needs a patch with at least that many, which is asserted below.
    for (const synth::NodeSpec& node : design.nodes) {
        for (const auto& d : synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(node.kind))) {
            if (state.live.watched.size() < 8) state.live.watched.push_back({node.id.value, d.parameter});
        }
    }
    ASSERT_EQ(state.live.watched.size(), 8u);
    const auto slots = workbench::selection_slots(state.live, true);
    ASSERT_TRUE(slots);

    synth::InstrumentSpec spec{synth::ModularInstrumentSpec{program}, 4};
    synth::EngineSpec engine_spec;
    engine_spec.tracks.push_back(synth::TrackSpec{synth::factory_instrument(spec), std::nullopt, 1.0f});
    synth::Engine engine = synth::Engine::build_unlimited(std::move(engine_spec), 48000);
    auto created = synth::ObservationTap::create(48000, 0, 64, 1000);
    ASSERT_TRUE(created);
    // The names refer to the two parts inside the created pair, so the pair has to live as long as
    // they are used.
    auto& [tap, client] = *created;
    const service::ObservationSelection selection = observation_selection(*slots);
    // Selected before the first block is rendered, so the tap can answer from the start.
    client.select(selection);
    // A second instrument built from the same specification and played outside the engine. It
    // gives the expected values without going through the tap.
    const std::unique_ptr<synth::Instrument> twin = synth::instrument_factory::build(spec, 48000.0f);
    twin->note_on(60, 0.0f, 0.8f);
    std::vector<float> l(256), r(256);

    service::SignalHistory history;
    service::SessionObservation observation;
    observation.selection = selection;
    observation.compiled = program;
    observation.state = service::ObservationState::Kind::Observing;
    std::uint64_t at = 0;
    ft::Rendered out;
    synth::ProbeObservation expected;
    for (int block = 0; block < 12; ++block) {
        ft::render(engine, at, 256, {{ft::note_on(0, 60), 0}}, out);
        // The twin renders the same 256 samples as the engine before either is probed. If one ran
        // a block ahead, the exact comparison below would fail.
        twin->render(l, r);
        tap.serve(engine, at, std::nullopt);
        // Overwritten in each round, so after the loop it holds the values of the last block.
        ASSERT_TRUE(twin->probe_observation(selection.probe, expected));
        // Reads until the client has nothing more, so the history gets each record and the packet
        // ends up as the newest. Twelve blocks of 256 samples make 3072 samples, or 64 ms at
        // 48000.
        while (const auto record = client.next()) {
            ASSERT_TRUE(service::record_observation(history, *record));
            observation.packet = service::ObservationPacket{*record, 1, 1};
        }
    }
    ASSERT_TRUE(observation.packet);
    views::SignalsObservation view;
    signals_observation(observation, history, view);
    ASSERT_TRUE(view.frame);
    // Up to two of the twelve blocks may leave no point in the history.
    EXPECT_GE(view.history.size(), 10u);
    EXPECT_EQ(view.frame->note, 60);
    EXPECT_EQ(view.frame->activation, expected.activation);
    for (std::size_t i = 0; i < 8; ++i) {
        ASSERT_TRUE(view.frame->values[i]) << i;
        // Compared exactly, without a tolerance: the tap must pass on the very number that the
        // twin computes.
        EXPECT_EQ(view.frame->values[i]->value, expected.rows[i].value) << i;
    }

    const views::SignalCatalog catalog = views::design_catalog(design, program_identity(program));
    gui::testing::Harness harness;
    workbench::NamedElementList elements;
    const views::LiveSignalsContext context{view, design, catalog, std::nullopt, {{0.0f, 0.0f}, {1280.0f, 2400.0f}},
                                            1,    false,  false,   false,        nullptr};
    // Much taller than the 820 used by the fixture, to leave room for all eight plots in one
    // frame.
    harness.set_screen({1280.0f, 2400.0f});
    // Three frames let the layout settle, and the next one is the frame that gets examined.
    for (int i = 0; i < 3; ++i) {
        harness.run_frame([&](gui::Context& ctx) {
            elements.clear();
            views::live_signals_panel(ctx, context, state, elements);
        });
    }
    const gui::FullOutput& frame = harness.run_frame([&](gui::Context& ctx) {
        elements.clear();
        views::live_signals_panel(ctx, context, state, elements);
    });
    std::size_t captions = 0;
    std::size_t effective = 0;
    std::size_t dots = 0;
    bool voice_line = false;
    for (const PaintedText& text : painted_text_snapshot(frame.shapes)) {
        // Plots and values are recognised by their texts, one caption and one effective value for
        // each watched parameter.
        captions += text.text.ends_with(" ms") ? 1 : 0;
        effective += text.text.starts_with("Effective ") ? 1 : 0;
        voice_line = voice_line || text.text.starts_with(views::voice_source_label(
                                       view.frame->slot, 60, view.frame->note_id, view.frame->activation));
    }
    for (const gui::ClippedShape& shape : frame.shapes) {
        if (const auto* dot = std::get_if<gui::CircleShape>(&shape.shape.kind)) {
            // Only circles in the plot colour count, so round shapes from other controls do not
            // raise the number.
            dots += dot->fill == views::kPlotDotColor ? 1 : 0;
        }
    }
    EXPECT_EQ(effective, 8u);
    EXPECT_EQ(captions, 8u);
    EXPECT_TRUE(voice_line);
    // Eight plots with at least the ten history points required above give 80 dots or more.
    EXPECT_GE(dots, 8u * 10u);
}

// ---- Painted texts ----

gui::Shape text_shape(std::string text, gui::Pos2 at, gui::Rect layout) {
    auto galley = std::make_shared<gui::Galley>();
    galley->rect = layout;
    galley->text = std::move(text);
    return gui::Shape{gui::TextShape{at, std::move(galley), gui::Color32::rgb(255, 255, 255)}};
}

TEST(PaintedTexts, CollectedInPaintOrderWithTheirVisibility) {
    const gui::Rect clip{{0.0f, 0.0f}, {100.0f, 50.0f}};
    const gui::Rect screen{{0.0f, 0.0f}, {1280.0f, 820.0f}};
    const gui::Rect box{{0.0f, 0.0f}, {20.0f, 10.0f}};
    // Two equal texts at the same place with a circle between them: duplicates must both be kept
    // and the circle skipped.
    gui::ShapeList inner{text_shape("b", {10.0f, 10.0f}, box), gui::Shape{gui::CircleShape{}},
                         text_shape("b", {10.0f, 10.0f}, box)};
    gui::ShapeList outer{text_shape("a", {80.0f, 40.0f}, box),  // touches the clip's corner
                         gui::Shape{std::move(inner)}, text_shape("c", {90.0f, 0.0f}, box),  // partly outside the clip
                         text_shape("", {5.0f, 5.0f}, {}),                                   // empty
                         gui::Shape{gui::RectShape{}}};
    std::vector<PaintedText> out;
    // The nested list sits between "a" and "c", so its texts have to come out between them as
    // well.
    collect_painted_texts(gui::Shape{std::move(outer)}, clip, screen, out);
    ASSERT_EQ(out.size(), 5u);
    const std::vector<std::string> order{out[0].text, out[1].text, out[2].text, out[3].text, out[4].text};
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "b", "c", ""}));
    EXPECT_EQ(out[0].rect, (gui::Rect{{80.0f, 40.0f}, {100.0f, 50.0f}}));
    // The box ends exactly on the clip's corner at (100, 50), and touching the edge still counts
    // as inside.
    EXPECT_TRUE(out[0].fully_visible);
    EXPECT_TRUE(out[1].fully_visible);
    // This box runs from 90 to 110 across, past the clip's edge at 100. It is still collected,
    // only marked as not fully visible.
    EXPECT_FALSE(out[3].fully_visible);
    EXPECT_TRUE(out[4].fully_visible);
    // An empty text is kept too, with a rectangle of no size at its position.
    EXPECT_EQ(out[4].rect, (gui::Rect{{5.0f, 5.0f}, {5.0f, 5.0f}}));

    // Beyond the screen, inside its clip: not fully visible.
    out.clear();
    const gui::Rect wide{{0.0f, 0.0f}, {4000.0f, 4000.0f}};
    // The box reaches from 1270 to 1290. That is well within the clip but past the screen's width
    // of 1280, so both limits have to be checked.
    collect_painted_texts(text_shape("far", {1270.0f, 100.0f}, box), wide, screen, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].fully_visible);
}

// ---- The step ----

struct ScriptedUi {
    std::vector<std::string> calls;
    std::string missing;  // the element whose click fails
    Status<std::string> click_element(std::string_view id) {
        // Logged before the failure is decided, so a refused click also appears in the list.
        calls.push_back("click " + std::string(id));
        if (id == missing) return fail("Element " + std::string(id) + " is not registered");
        return {};
    }
    Status<std::string> type_text(std::string_view id, std::string_view text) {
        calls.push_back("type " + std::string(id) + " " + std::string(text));
        return {};
    }
};

TEST(SignalsWatchStep, TypesTheCaseParameterAndStopsAtTheFirstError) {
    for (const PreciseCaseKind kind :
         {PreciseCaseKind::Positive, PreciseCaseKind::Negative, PreciseCaseKind::Ulp, PreciseCaseKind::Adapter}) {
        // The adapter case is watched through "ratio" and the others through "gain", the same
        // names used for the designs in the frame test above.
        const std::string name = kind == PreciseCaseKind::Adapter ? "ratio" : "gain";
        ScriptedUi ui;
        EXPECT_TRUE(signals_watch_parameter_step(ui, kind));
        // The order is fixed: the module has to be chosen before its parameters are filtered, and
        // the filter typed before the watch button is clicked.
        EXPECT_EQ(ui.calls,
                  (std::vector<std::string>{"click signals-parameters", "click signals-module", "click signals-node:1",
                                            "type signals-parameter-filter " + name, "click signals-watch:1:" + name}));
    }
    ScriptedUi live;
    live.missing = "signals-module";
    const auto refused = signals_watch_parameter_step(live, PreciseCaseKind::Positive);
    ASSERT_FALSE(refused);
    // The error of the failing click comes back unchanged, so the caller can see which element was
    // missing.
    EXPECT_EQ(refused.error(), "Element signals-module is not registered");
    // Two of the five calls were made, the second being the refused one. Nothing may be typed or
    // clicked after it.
    EXPECT_EQ(live.calls, (std::vector<std::string>{"click signals-parameters", "click signals-module"}));
}

}  // namespace
}  // namespace orrin::vale::app
