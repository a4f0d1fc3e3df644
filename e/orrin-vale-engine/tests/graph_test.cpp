/*
 * Drives a PlaybackGraph against a real rendered output and checks how it turns a design update
 * into commands, a chain swap, a route update or a whole new graph. A test opens an output, builds
 * a graph on its schedule, calls apply_update, then alternates rendering with poll, because the
 * render side has to act on what was sent before poll can take the outcome in. Progress is read
 * from status_text, receipts_in_flight, revision and the replacement's per-track generation.
 * Several expectations rest on a budget of 256 edits in one batch, and the patch and gain counts
 * are picked to land just on or over it.
 */
#include "orrin/service/playback/control/graph.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "live_output.hpp"
#include "orrin/service/fixture/scene.hpp"
#include "orrin/service/performance/services.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::service {
namespace {

using namespace testing;

// True for Applied alone, so a Deferred or a Failed outcome both read as false. Applied means that
// the update was taken on, not that it is already heard, and a chain refused during preparation
// still comes back as Applied with the refusal in the status.
bool applied(const ApplyOutcome& outcome) { return std::holds_alternative<graph_outcome::Applied>(outcome); }

std::string failure(const ApplyOutcome& outcome) {
    // get_if gives null for the other outcomes, so the caller gets a placeholder that shows up in
    // the mismatch message instead of a bad variant access.
    const auto* failed = std::get_if<graph_outcome::Failed>(&outcome);
    return failed != nullptr ? failed->text : std::string("(not failed)");
}

// Renders and polls until the graph has nothing in flight.
void settle(LiveOutput& live, PlaybackGraph& graph, std::size_t blocks = 8) {
    // The number of blocks is fixed and is_settled is not consulted, so the caller picks enough
    // blocks and asserts the state afterwards. A failed ASSERT leaves this helper alone, which is
    // why calls are wrapped in ASSERT_NO_FATAL_FAILURE.
    for (std::size_t i = 0; i < blocks; ++i) {
        live.play();
        ASSERT_TRUE(graph.poll());
    }
}

TEST(LiveGraph, EqualDesignSendsNothingAndValueEditsGoAsOneBatch) {
    LiveOutput live;
    const CompiledPatchHandle base = compiled(oscillators());
    ASSERT_NO_FATAL_FAILURE(live.open(base, gains(1), 2));
    PlaybackGraph graph = live.graph(design(base, gains(1), 1), {0, 1});

    // Only the revision differs from the design in place. Nothing is sent, yet the graph still
    // takes over revision 2, so a caller can tell that the update was dealt with.
    ASSERT_TRUE(applied(graph.apply_update(design(base, gains(1), 2))));
    EXPECT_EQ(graph.receipts_in_flight(), 0u);
    EXPECT_EQ(graph.revision(), 2u);
    EXPECT_TRUE(graph.is_settled());

    // The counter is a running total that opening the output may already have raised, so the test
    // compares differences.
    const std::uint64_t committed = live.output->schedule.stats().committed;
    const CompiledPatchHandle edited = compiled(oscillators(128));
    ASSERT_TRUE(applied(graph.apply_update(design(edited, gains(1), 3))));
    EXPECT_EQ(graph.receipts_in_flight(), 1u);
    EXPECT_FALSE(graph.is_settled());
    EXPECT_EQ(graph.status_text(), "Audio running");
    // The graph reports the edited patch as its own as soon as the batch is sent, while the
    // receipt is still outstanding.
    EXPECT_TRUE(graph.compiled().same_block(edited));
    live.play();
    // Settled once the receipt reports applied, before a poll removes it.
    EXPECT_TRUE(graph.is_settled());
    // 128 edited values on 2 tracks make 256 commands, the largest batch these tests see go out
    // without a replacement.
    EXPECT_EQ(live.output->schedule.stats().committed - committed, 256u);
    ASSERT_TRUE(graph.poll());
    EXPECT_EQ(graph.receipts_in_flight(), 0u);
}

TEST(LiveGraph, TooManyValueEditsInstallANewGraphAndHoldLaterUpdates) {
    LiveOutput live;
    const CompiledPatchHandle base = compiled(oscillators());
    ASSERT_NO_FATAL_FAILURE(live.open(base, gains(1), 2));
    PlaybackGraph graph = live.graph(design(base, gains(1), 1), {0, 1});

    // One value more than in the test above: 129 edits on 2 tracks would be 258 commands, over
    // 256, so the graph builds a replacement instead of sending a partial batch.
    const CompiledPatchHandle edited = compiled(oscillators(129));
    ASSERT_TRUE(applied(graph.apply_update(design(edited, gains(1), 2, 11))));
    EXPECT_EQ(graph.status_text(), "Installing graph for new notes");
    // A replacement on its way is not counted as a receipt, so a zero here does not mean that the
    // graph is idle. The status tells the two apart.
    EXPECT_EQ(graph.receipts_in_flight(), 0u);

    // While the replacement is pending the update is handed back whole inside Deferred. The graph
    // does not queue it: the caller has to offer it again, and since this test doesn't, the
    // revision ends at 2 and not 3.
    const auto later = graph.apply_update(design(base, gains(1), 3));
    ASSERT_TRUE(std::holds_alternative<graph_outcome::Deferred>(later));
    EXPECT_EQ(std::get<graph_outcome::Deferred>(later).update.revision, 3u);

    ASSERT_NO_FATAL_FAILURE(settle(live, graph));
    EXPECT_EQ(graph.status_text(), "Audio running");
    // One installation moves the generation of each track from 0 to 1.
    EXPECT_EQ(live.replacement->generation(0), 1u);
    EXPECT_EQ(live.replacement->generation(1), 1u);
    EXPECT_TRUE(graph.compiled().same_block(edited));
    EXPECT_EQ(graph.revision(), 2u);
}

TEST(LiveGraph, ValueAndEffectEditsOverTheBudgetReplaceWithTheEffectControls) {
    LiveOutput live;
    const CompiledPatchHandle base = compiled(oscillators());
    ASSERT_NO_FATAL_FAILURE(live.open(base, gains(57), 1));
    PlaybackGraph graph = live.graph(design(base, gains(57), 1), {0});

    // The 200 value edits on one track would fit the budget by themselves. With the 57 changed
    // gains the sum is 257, one over, so both kinds of edit have to be counted together.
    const CompiledPatchHandle edited = compiled(oscillators(200));
    ASSERT_TRUE(applied(graph.apply_update(design(edited, gains(57, 57), 2, 5))));
    EXPECT_EQ(graph.status_text(), "Installing graph for new notes");
    ASSERT_NO_FATAL_FAILURE(settle(live, graph));
    EXPECT_EQ(graph.status_text(), "Audio running");
    EXPECT_EQ(live.replacement->generation(0), 1u);
    // The new gain values arrive along with the replacement, so no further batch is needed for
    // them.
    EXPECT_EQ(graph.effects(), gains(57, 57));
}

TEST(LiveGraph, AnAddedEffectSwapsTheChainFirstThenSendsTheValues) {
    LiveOutput live;
    const CompiledPatchHandle base = compiled(oscillators());
    ASSERT_NO_FATAL_FAILURE(live.open(base, gains(1), 2));
    PlaybackGraph graph = live.graph(design(base, gains(1), 1), {0, 1});

    const std::uint64_t committed = live.output->schedule.stats().committed;
    // This update changes the length of the chain and two oscillator values at once. The graph
    // splits it: the chain swap goes out now and the values wait until the swap has been taken in
    // by a poll.
    ASSERT_TRUE(applied(graph.apply_update(design(compiled(oscillators(2)), gains(2), 2, 9))));
    EXPECT_EQ(graph.status_text(), "Updating output effects");
    // Until the swap is confirmed, effects() keeps reporting the chain that is still being heard.
    EXPECT_EQ(graph.effects(), gains(1));
    live.play();
    ASSERT_TRUE(graph.poll());
    EXPECT_EQ(graph.effects(), gains(2));
    EXPECT_EQ(graph.status_text(), "Audio running");
    // The poll that completed the swap also sent the held values, hence one receipt in flight
    // although the status already reads as running.
    EXPECT_EQ(graph.receipts_in_flight(), 1u);
    live.play();
    // 2 values on 2 tracks give 4 commands. The exact match also shows that the chain swap itself
    // does not add to this counter.
    EXPECT_EQ(live.output->schedule.stats().committed - committed, 4u);
    EXPECT_EQ(graph.revision(), 2u);
}

// A recorded output: a replacement that commits effect controls and a chain
// swap are stored beside the take, so the project replays to the very samples
// played (the preview's offline preparation starts workers).
TEST(LiveGraphConcurrent, RecordedReplacementsAndChainsReplayToThePlayedSamples) {
    const CompiledPatchHandle base = compiled(oscillators());
    auto sound = sound_design::document_digest(base, gains(57));
    ASSERT_TRUE(sound.has_value());
    auto made = prepare_fixture_output(*sound, 48000, FixtureMode::Single, {true, true});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    // Kept in an optional so that the output can be destroyed at a chosen point, before the
    // recording is turned into a project.
    std::optional<FixtureOutput> prepared(std::move(*made));
    synth::PreparedOutput& output = prepared->output;
    // The writer has to be taken here, because structural_recording is moved into the collection
    // two statements below.
    StructuralRecorder recorder = output.structural_recording->writer;
    std::optional<RecordingCollection> recording;
    recording.emplace(prepared->scene, std::move(*output.command_recording), std::move(output.structural_recording),
                      &orrin::service::effect_library());
    auto effects =
        std::make_shared<LiveEffects>(LiveEffects{std::move(*output.effects), &orrin::service::effect_library()});
    std::optional<PlaybackGraph> graph;
    // Also an optional, as the graph is built on parts of the output and is torn down before it.
    graph.emplace(PlaybackGraph(output.schedule, prepared->replacement, design(base, gains(57), 1), {0}, 48000.0f)
                      .with_effects_handoff(effects)
                      .with_recorder(recorder));
    std::vector<float> played;
    // Renders a block, stores it as interleaved left and right samples to match the layout of the
    // replay, then collects the recording and polls. The order matters for the result: a poll may
    // send the next change, which then takes effect in a later block.
    const auto play = [&](std::size_t blocks) {
        for (std::size_t b = 0; b < blocks; ++b) {
            std::vector<float> left(LiveOutput::kBlock), right(LiveOutput::kBlock);
            output.renderer.render_slices(left, right);
            for (std::size_t f = 0; f < left.size(); ++f) {
                played.push_back(left[f]);
                played.push_back(right[f]);
            }
            recording->collect();
            ASSERT_TRUE(graph->poll());
        }
    };
    // The note is pushed before the first block and not released, so it sounds across both graph
    // changes and the comparison covers more than silence.
    ASSERT_TRUE(output.commands->push_one(synth::command::Note{0, synth::note_command::NoteOn{60, 0.0f, 1.0f}}));
    ASSERT_NO_FATAL_FAILURE(play(2));
    // 200 value edits plus 57 gain edits exceed the budget, so this goes through a replacement
    // that carries effect controls.
    ASSERT_TRUE(applied(graph->apply_update(design(compiled(oscillators(200)), gains(57, 57), 2))));
    EXPECT_EQ(graph->status_text(), "Installing graph for new notes");
    ASSERT_NO_FATAL_FAILURE(play(3));
    // The patch is compiled afresh from equal values and the 57 gains are unchanged, so the added
    // 58th effect is the sole difference. That leads to a chain swap and not to a second
    // replacement, which is why the generation below stays at 1.
    ASSERT_TRUE(applied(graph->apply_update(design(compiled(oscillators(200)), gains(58, 57), 3))));
    EXPECT_EQ(graph->status_text(), "Updating output effects");
    ASSERT_NO_FATAL_FAILURE(play(3));
    EXPECT_EQ(graph->status_text(), "Audio running");
    EXPECT_EQ(graph->revision(), 3u);
    EXPECT_EQ(prepared->replacement->generation(0), 1u);
    // One entry for the replacement together with its effect controls, one for the chain swap.
    EXPECT_EQ(recording->graph_change_count(), 2u);

    // The graph goes first, then the output it was built on. The recording has its own share of
    // the data and is all that the replay gets to work with.
    graph.reset();
    prepared.reset();
    auto project = recording_to_project(std::move(*recording));
    ASSERT_TRUE(project.has_value()) << project.error();
    const auto replayed = replay_preview(*project, replay_services());
    ASSERT_TRUE(replayed.has_value()) << replayed.error().message();
    // Exact equality with no tolerance: a change replayed one block early or late would already
    // fail here.
    EXPECT_TRUE(replayed->samples == played);
}

// The preset voice with its first cable scaled: a variant the running
// program follows in place.
CompiledPatchHandle warm(float scale) {
    synth::Patch p = synth::presets::warm_poly();
    p.cables[0].scale = synth::MappingValue::binary32(scale);
    return compiled(p);
}

// The preset voice with another first waveform: each variant needs a new graph.
CompiledPatchHandle reshaped_warm(synth::OscillatorWaveform waveform) {
    synth::Patch p = synth::presets::warm_poly();
    p.nodes[0].kind = synth::NodeKind::oscillator(waveform);
    return compiled(p);
}

// Starts a note on track 0 without ever releasing it, so a graph replaced later still has
// something sounding and must ring on as a tail.
void hold(LiveOutput& live, std::uint8_t key) {
    ASSERT_TRUE(live.output->commands->push_one(synth::command::Note{0, synth::note_command::NoteOn{key, 0.0f, 1.0f}}));
}

// Two tails ring with held notes; the third replacement finds no free tail,
// comes back unadmitted and is offered again until a tail drops.
TEST(LiveGraph, AGroupWithoutAFreeTailWaitsForOne) {
    LiveOutput live;
    ASSERT_NO_FATAL_FAILURE(live.open(warm(1.0f), gains(1), 1));
    PlaybackGraph graph = live.graph(design(warm(1.0f), gains(1), 1), {0});
    using synth::OscillatorWaveform;
    // Rounds 2 and 3 hold keys 60 and 61 and then switch to Sine and to Pulse. Each round renders
    // the note before the update, so that the outgoing graph is sounding when it is replaced and
    // takes up one of the two tails.
    for (std::uint64_t r = 2; r <= 3; ++r) {
        ASSERT_NO_FATAL_FAILURE(hold(live, static_cast<std::uint8_t>(58 + r)));
        live.play();
        const auto waveform = r == 2 ? OscillatorWaveform::Sine : OscillatorWaveform::Pulse;
        ASSERT_TRUE(applied(graph.apply_update(design(reshaped_warm(waveform), gains(1), r))));
        ASSERT_NO_FATAL_FAILURE(settle(live, graph, 2));
        ASSERT_EQ(graph.status_text(), "Audio running");
    }
    // A third note makes the current graph sound as well, so replacing it would need a third tail.
    ASSERT_NO_FATAL_FAILURE(hold(live, 70));
    live.play();
    ASSERT_TRUE(applied(graph.apply_update(design(reshaped_warm(OscillatorWaveform::Triangle), gains(1), 4))));
    ASSERT_NO_FATAL_FAILURE(settle(live, graph, 4));
    EXPECT_EQ(graph.status_text(), "Installing graph for new notes");
    // Four blocks were not enough: the generation is still 2, from the two earlier rounds, and the
    // update stays pending without an error.
    EXPECT_EQ(live.replacement->generation(0), 2u);

    // Releasing the notes lets the tails die away. The loop ends as soon as the status changes,
    // and its limit of 400 blocks turns a tail that is never freed into a failed expectation
    // instead of a hang.
    ASSERT_TRUE(live.output->commands->push_one(synth::command::Note{0, synth::note_command::AllNotesOff{}}));
    for (int i = 0; i < 400 && graph.status_text() != "Audio running"; ++i)
        ASSERT_NO_FATAL_FAILURE(settle(live, graph, 1));
    EXPECT_EQ(graph.status_text(), "Audio running");
    EXPECT_EQ(live.replacement->generation(0), 3u);
    EXPECT_EQ(graph.revision(), 4u);
}

// The running instrument of a track, read between blocks on this thread.
const synth::ModularInstrument* running_of(LiveOutput& live, std::uint64_t track) {
    const auto& tracks = live.output->renderer.engine().tracks();
    // Null stands both for a track past the end and for a track without an instrument, so callers
    // assert the pointer before they use it.
    if (track >= tracks.size() || !tracks[track].instrument) return nullptr;
    return synth::instrument_factory::modular_of(*tracks[track].instrument);
}

// Without voice settings the result is NaN, which equals no number, so a comparison with an
// expected value fails instead of passing by chance.
double control(const synth::ModularInstrument* instrument, synth::GlobalControl which) {
    const auto state = instrument->voice_settings();
    return state ? synth::global_controls::value(*state, which) : std::numeric_limits<double>::quiet_NaN();
}

// A cable edit the running program can follow is continued in place on the
// running instrument, prepared from the installed program alone; a global
// control changed live, which the edit left alone, keeps its live value
// while the edit's own control change lands.
TEST(LiveGraph, ARouteRebindKeepsALiveControlChangeTheEditDidNotTouch) {
    // Two edits against the first design: the scale of the first cable and the release time.
    // Master transpose is left as it was, which is what entitles the live value to survive.
    synth::Patch edited = synth::presets::warm_poly();
    edited.cables[0].scale = synth::MappingValue::binary32(0.7f);
    edited.voice.envelope.release_ms = 50.0f;
    LiveOutput live;
    // The engine runs the graph's first design, as the worker opens it.
    const CompiledPatchHandle first = warm(1.0f);
    ASSERT_NO_FATAL_FAILURE(live.open(first, gains(1), 2));
    PlaybackGraph graph =
        PlaybackGraph(live.output->schedule, live.replacement, design(first, gains(1), 1), {0, 1}, 48000.0f)
            .with_effects_handoff(live.effects);
    const synth::ModularInstrument* before = running_of(live, 0);
    ASSERT_NE(before, nullptr);
    const auto transpose = synth::index_of(synth::GlobalControl::MasterTranspose);
    // The transpose goes straight through the command queue on both tracks, bypassing the graph,
    // so it is not part of any design that the graph has been given.
    for (std::uint8_t track = 0; track < 2; ++track) {
        ASSERT_TRUE(live.output->commands->push_one(synth::command::Params{
            track,
            synth::InstrumentUpdate(synth::ModularUpdate(synth::modular_update::GlobalControl{transpose, 5.0}))}));
    }
    ASSERT_NO_FATAL_FAILURE(hold(live, 60));
    live.play();
    ASSERT_EQ(control(before, synth::GlobalControl::MasterTranspose), 5.0);

    ASSERT_TRUE(applied(graph.apply_update(design(compiled(edited), gains(1), 2))));
    EXPECT_EQ(graph.status_text(), "Updating live routes");
    ASSERT_NO_FATAL_FAILURE(settle(live, graph, 2));
    EXPECT_EQ(graph.status_text(), "Audio running");
    EXPECT_EQ(graph.revision(), 2u);
    for (std::uint64_t track = 0; track < 2; ++track) {
        SCOPED_TRACE(track);
        // An in-place continuation counts as a generation too, so this number alone does not show
        // whether the instrument was exchanged. The pointer comparison at the end does that for
        // track 0.
        EXPECT_EQ(live.replacement->generation(track), 1u);
        const synth::ModularInstrument* after = running_of(live, track);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(control(after, synth::GlobalControl::MasterTranspose), 5.0);
        EXPECT_EQ(control(after, synth::GlobalControl::Release), 50.0);
    }
    EXPECT_EQ(running_of(live, 0), before);
}

// A chain the hand-off cannot prepare refuses the design with its reason; the
// previous design plays on sample for sample.
TEST(LiveGraph, ARefusedChainKeepsThePreviousDesignPlaying) {
    // The reference gets the same note and the same number of blocks but no update, which makes
    // its samples the expected result for the refused one.
    LiveOutput live, reference;
    ASSERT_NO_FATAL_FAILURE(live.open(warm(1.0f), gains(1), 1));
    ASSERT_NO_FATAL_FAILURE(reference.open(warm(1.0f), gains(1), 1));
    PlaybackGraph graph = live.graph(design(warm(1.0f), gains(1), 6), {0});
    for (LiveOutput* output : {&live, &reference}) {
        ASSERT_NO_FATAL_FAILURE(hold(*output, 60));
        output->play();
    }
    // All bits set is the largest 64-bit value, so no further generation number can be handed out
    // and the preparation fails.
    live.effects->handoff.shared()->generation.store(~std::uint64_t{0});
    // The call still returns Applied. The refusal is reported through the status text, and the
    // graph keeps effects and revision 6 from before.
    ASSERT_TRUE(applied(graph.apply_update(design(warm(1.0f), gains(2), 7))));
    const std::string refused =
        "Design 7 refused: effect generation identities exhausted. Previous audio design remains active.";
    EXPECT_EQ(graph.status_text(), refused);
    ASSERT_NO_FATAL_FAILURE(settle(live, graph, 4));
    // As many blocks as settle has just rendered on the live output, since played is compared as a
    // whole.
    reference.play(4);
    EXPECT_EQ(graph.status_text(), refused);
    EXPECT_EQ(graph.effects(), gains(1));
    EXPECT_EQ(graph.revision(), 6u);
    EXPECT_EQ(live.played, reference.played);
}

// The render hands the published chain back refused: the status names the
// refusal's kind in the refusal template, whatever the kind.
TEST(LiveGraph, AChainTheRenderRefusesNamesTheRefusal) {
    LiveOutput live;
    ASSERT_NO_FATAL_FAILURE(live.open(warm(1.0f), gains(1), 1));
    PlaybackGraph graph = live.graph(design(warm(1.0f), gains(1), 6), {0});
    ASSERT_TRUE(applied(graph.apply_update(design(warm(1.0f), gains(2), 7))));
    // At this point the preparation has succeeded and the chain is published, unlike in the test
    // above, where it failed before anything was sent.
    EXPECT_EQ(graph.status_text(), "Updating output effects");
    // Spent after the chain was prepared, so only the render can refuse it.
    live.effects->handoff.shared()->generation.store(~std::uint64_t{0});
    ASSERT_NO_FATAL_FAILURE(settle(live, graph, 2));
    EXPECT_EQ(graph.status_text(), refusal_text(7, synth::message(synth::EffectsHandoffError::GenerationsExhausted)));
    EXPECT_EQ(graph.effects(), gains(1));
    EXPECT_EQ(graph.revision(), 6u);
    // A refused chain leaves nothing in flight, so the graph is ready for another update.
    EXPECT_TRUE(graph.is_settled());
    EXPECT_EQ(refusal_text(7, synth::message(synth::EffectsHandoffError::Superseded)),
              "Design 7 refused: prepared effects were superseded before installation. Previous audio design "
              "remains active.");
}

TEST(LiveGraph, RefusedUpdatesLeaveTheDesign) {
    const CompiledPatchHandle base = compiled(oscillators());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        // Passed on to open and decides whether the output has an effect hand-off at all.
        bool with_effects;
        std::vector<std::uint64_t> tracks;
        DesignRequest update;
        std::string text;
    };
    // Each case must fail on a different path. The first adds an effect, which needs the hand-off.
    // The second has 129 edits on two listed tracks, which is over the budget and so leads to a
    // replacement, and track 5 does not exist on an output opened with 2. The third keeps the
    // chain's length, so its NaN is met as a value edit.
    const std::vector<Case> cases = {
        {"effects without a hand-off",
         false,
         {0},
         design(base, gains(2), 2),
         "Live output effects channel is unavailable"},
        {"track past the table",
         true,
         {0, 5},
         design(compiled(oscillators(129)), gains(1), 2),
         "audio track is unavailable"},
        {"non-finite effect value",
         true,
         {0},
         design(base, gains(1, 1, nan), 2),
         "non-finite physical effect parameter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveOutput live;
        ASSERT_NO_FATAL_FAILURE(live.open(base, gains(1), 2, c.with_effects));
        // Building the graph with the missing track 5 is accepted; the track is looked up when an
        // update needs it.
        PlaybackGraph graph = live.graph(design(base, gains(1), 1), c.tracks);
        EXPECT_EQ(failure(graph.apply_update(c.update)), c.text);
        EXPECT_EQ(graph.effects(), gains(1));
        EXPECT_EQ(graph.revision(), 1u);
        // Unlike a refused chain, a Failed outcome carries its text in the return value and leaves
        // the status untouched.
        EXPECT_EQ(graph.status_text(), "Audio running");
    }
}

TEST(LiveGraph, PollingASettledGraphAllocatesNothing) {
    LiveOutput live;
    const CompiledPatchHandle base = compiled(oscillators());
    ASSERT_NO_FATAL_FAILURE(live.open(base, gains(1), 1));
    PlaybackGraph graph = live.graph(design(base, gains(1), 1), {0});
    ASSERT_TRUE(applied(graph.apply_update(design(compiled(oscillators(2)), gains(1), 2))));
    ASSERT_NO_FATAL_FAILURE(settle(live, graph, 2));
    ASSERT_TRUE(graph.is_settled());
    // Created after the update has settled, so the allocations of the edit and its receipt fall
    // outside the guarded scope.
    orrin::testing::AllocationGuard guard;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(graph.poll());
}

}  // namespace
}  // namespace orrin::service
