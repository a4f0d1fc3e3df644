/*
 * Proves that what a live session played can be had again, sample for sample, from the project
 * saved after it. Each test captures a scene, opens a recording session on it and renders through
 * play calls, publishing replacements between them while the take is recorded. A replacement goes
 * through the attached writer before it is published, so that the take holds what the replay needs
 * to repeat it. The session is then saved against the same scene, and a shared helper renders the
 * project to its end. The last assertion compares whole sample vectors, so a difference in length
 * fails as surely as one in value.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "json_fake_effects.hpp"
#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/output/prepare_engine.hpp"
#include "orrin/synth/output/prepared_output.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/recording/effects_replacement.hpp"
#include "orrin/synth/recording/instrument_replacement.hpp"
#include "recording_session.hpp"
#include "replay_fixture.hpp"

namespace orrin::synth {
namespace {

using namespace replay_test;

constexpr std::size_t kBlock = 512;
// A graph with no nodes. The first test expects the instruments' exact levels at the output, so
// this master stage has to leave them unchanged.
constexpr const char* kMasterGraph = R"({"schema_version":1,"nodes":[],"output":0})";

EffectsSetup master_setup() { return EffectsSetup{{EffectBusSpec{EffectBus::master(), kMasterGraph}}}; }

using OutputSession = RecordingSession;

// The project replayed from its scene to the end.
void replay_to_end(const PerformanceProject& project, const ReplayServices& services, std::vector<float>& replayed,
                   std::uint64_t generation) {
    // The fatal assertions here need a void function, so the samples go out through a reference.
    // Callers wrap the call in ASSERT_NO_FATAL_FAILURE, because a fatal failure in here returns to
    // the caller without ending the test.
    auto replay = GraphReplay::begin(project, 16, services);
    ASSERT_TRUE(replay) << replay.error().message();
    while (!replay->at_end()) {
        std::vector<float> left(kBlock), right(kBlock);
        ASSERT_TRUE(replay->render_block(left, right));
        // Both buffers have the full 512 frames, but the last block may render fewer. Appending
        // just the reported count keeps padding zeros out of the comparison. The left channel
        // alone is kept.
        replayed.insert(replayed.end(), left.begin(),
                        left.begin() + static_cast<std::ptrdiff_t>(replay->outcome().frames));
        // A block without frames makes no progress toward the end, so the loop would spin for good
        // if it went on.
        if (replay->outcome().frames == 0) break;
    }
    // The track's generation counts the instrument replacements the replay applied, so a replay
    // that skipped one is caught here even if the samples happened to agree.
    EXPECT_EQ(replay->engine().tracks()[0].generation, generation);
}

// A live session on a saved scene: notes played through the live input, the
// track hot-swapped and the output effects swapped while recording, then the
// take and its binding saved as a performance project and replayed from the
// scene.
TEST(OutputSession, ASwappedSessionReplaysFromItsProjectToTheRecordedSamples) {
    const testing::JsonFakeEffectGraphs graphs;
    // The live session and the replay are given the same instrument factory and the same graphs.
    // With different ones the two renders could not be compared exactly.
    ReplayServices services = level_services();
    services.graphs = &graphs;
    SceneDescription description;
    description.tracks = {SceneTrack{InstrumentSpec{SubtractiveConfig{}, 4}, std::nullopt, 1.0f}};
    SceneEngineConfig settings;
    settings.replacement = ReplacementPolicy{0.0f, 2};
    settings.effects = master_setup();
    const SavedScene scene = *SavedScene::capture(48000, std::move(description), std::move(settings), &graphs);
    OutputSession session;
    ASSERT_NO_FATAL_FAILURE(session.open(scene, services.instruments, &graphs));
    session.play({note_on(60)});
    session.play({});

    // The swap to the replacement's instrument, stored as the source that
    // replays it.
    const auto snapshot =
        session.attached->writer->record_source({InstrumentSpec{SubtractiveConfig{}, 8}}, {0}, 48000.0f);
    ASSERT_TRUE(snapshot) << snapshot.error().message();
    // The replacement must fit the running stream, so its delay is created with that stream's
    // compensated latency.
    const ReplacementStream& stream = session.stream();
    auto group = std::make_unique<ReplacementGroup>();
    group->members.push_back(
        ReplacementMember::replace(stream, 0, std::make_unique<Level>(-0.25f, false),
                                   *LatencyDelay::create(nullptr, 0.0f, stream.compensated_latency)));
    // Ties the group to the source recorded above. This has to come before publishing, which gives
    // the group away.
    group->recorded = recorded_replacement(*snapshot);
    session.publisher->producer.publish(std::move(group));
    session.play({note_on(62)});

    // An effects swap, stored as its setup.
    const auto effects_swap = session.attached->writer->record_effects(master_setup(), 48000.0f, &graphs);
    ASSERT_TRUE(effects_swap) << effects_swap.error().message();
    // The effects follow the same order as the instrument: record the setup, prepare the
    // replacement, attach the record, then publish.
    auto effects = session.output->effects->prepare_replacement(graphs, master_setup());
    ASSERT_TRUE(effects) << effects.error().message();
    (*effects)->attach(recorded_replacement(*effects_swap));
    session.output->effects->publish(std::move(*effects));
    session.play({note_off(62)});
    session.play({});
    // The flag is read after two more plays, which give the engine the chance to take up the
    // published effects.
    EXPECT_TRUE((*effects_swap)->applied.load());
    // Index 100 lies in the first 512-frame block, before the swap. Index 2 * 512 + 100 = 1124
    // lies in the third, where note 62 starts after the swap.
    EXPECT_FLOAT_EQ(session.played[100], 0.125f);
    EXPECT_FLOAT_EQ(session.played[2 * kBlock + 100], -0.25f) << "the new instrument plays the next note";

    std::optional<PerformanceProject> project;
    // Two replacements are expected in the project, the instrument and the effects. The replay
    // below expects generation 1, because the effects swap does not count toward the track's
    // generation.
    ASSERT_NO_FATAL_FAILURE(session.save(scene, 2, project));
    std::vector<float> replayed;
    ASSERT_NO_FATAL_FAILURE(replay_to_end(*project, services, replayed, 1));
    EXPECT_EQ(replayed, session.played);
}

compile::CompiledPatchHandle warm(float cutoff, float tracking) {
    Patch p = presets::warm_poly();
    for (NodeSpec& n : p.nodes) {
        // Changes two parameters of node 4 and leaves the rest of the patch alone, so any two
        // results differ in values and not in structure. The live edits rely on that to continue
        // the running voices.
        if (n.id.value != 4) continue;
        n.parameters.set(ParameterId(ParameterCode::Cutoff), MappingValue::binary32(cutoff));
        n.parameters.set(ParameterId(ParameterCode::KeyTracking), MappingValue::binary32(tracking));
    }
    return *compile::compile_patch(p, nullptr, nullptr);
}

// Three live edits of one playing modular track (the last one reverting a
// value the first set), each continued in place while recording, replay from
// the saved project to the recorded samples.
TEST(OutputSession, ChainedLiveEditsOfAModularTrackReplayToTheRecordedSamples) {
    const SceneInstrumentFactory factory = [](const InstrumentSpec& spec) { return factory_instrument(spec); };
    SceneDescription description;
    description.tracks = {
        SceneTrack{InstrumentSpec{ModularInstrumentSpec{warm(1000.0f, 0.5f)}, 4}, std::nullopt, 1.0f}};
    SceneEngineConfig settings;
    settings.replacement = ReplacementPolicy{0.0f, 2};
    const SavedScene scene = *SavedScene::capture(48000, std::move(description), std::move(settings));
    OutputSession session;
    ASSERT_NO_FATAL_FAILURE(session.open(scene, factory, nullptr));

    // Kept in step with the engine's generation for track 0. Each request carries the generation
    // it was prepared against, so the first edit sends 0, the second 1 and the third 2.
    std::uint64_t generation = 0;
    const auto edit = [&](float cutoff, float tracking) {
        // Looked up again for each edit, because the plan has to start from the program that is
        // running now and not from the one the scene began with.
        const ModularInstrument* running =
            instrument_factory::modular_of(*session.output->renderer.engine().tracks()[0].instrument);
        ASSERT_NE(running, nullptr);
        auto planned = rebind_admission::plan(running->program_handle(), warm(cutoff, tracking));
        ASSERT_TRUE(planned);
        const ReplacementContext context = replacement::context_of(session.stream(), 1);
        // A request that is dropped before it is published leaves no trace.
        const ContinuationRequest dropped[] = {
            {running->program_handle(), *planned, running->voices().size(), generation, 0}};
        ASSERT_TRUE(prepare_replacement(context, dropped, *session.attached->writer));
        // The plan was copied into the dropped request and is moved here, so this has to remain
        // its last use.
        const ContinuationRequest requests[] = {
            {running->program_handle(), std::move(*planned), running->voices().size(), generation, 0}};
        auto group = prepare_replacement(context, requests, *session.attached->writer);
        ASSERT_TRUE(group) << group.error().message();
        auto published = replacement::to_group(session.stream(), std::move(*group));
        ASSERT_TRUE(published) << published.error().message();
        // The committed groups come back to be released here.
        session.publisher->producer.reclaim();
        session.publisher->producer.publish(std::move(*published));
        ++generation;
    };
    // Note 60 is held through all three edits and note 64 through the last two, so every edit
    // meets sounding voices. Cutoff and tracking go from 1000 and 0.5 to 400 and 0.8, then 2000
    // and 0.8, then 2000 and 0.5.
    session.play({note_on(60)});
    edit(400.0f, 0.8f);
    session.play({note_on(64)});
    edit(2000.0f, 0.8f);
    session.play({});
    edit(2000.0f, 0.5f);
    session.play({note_off(60), note_off(64)});
    session.play({});
    EXPECT_EQ(session.output->renderer.engine().tracks()[0].generation, 3u);

    std::optional<PerformanceProject> project;
    ASSERT_NO_FATAL_FAILURE(session.save(scene, 3, project));
    std::vector<float> replayed;
    // Default services are enough here: unlike the first test, this one uses no test instrument
    // and no effect graphs.
    ASSERT_NO_FATAL_FAILURE(replay_to_end(*project, ReplayServices{}, replayed, 3));
    EXPECT_EQ(replayed, session.played);
}

}  // namespace
}  // namespace orrin::synth
