#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "orrin/synth/output/prepare_engine.hpp"
#include "orrin/synth/output/prepared_output.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/recording/effects_replacement.hpp"
#include "json_fake_effects.hpp"
#include "replay_fixture.hpp"

namespace orrin::synth {
namespace {

using namespace replay_test;

constexpr std::size_t kBlock = 512;
constexpr const char* kMasterGraph = R"({"schema_version":1,"nodes":[],"output":0})";

EffectsSetup master_setup() { return EffectsSetup{{EffectBusSpec{EffectBus::master(), kMasterGraph}}}; }

// A live session on a saved scene: notes played through the live input, the
// track hot-swapped and the output effects swapped while recording, then the
// take and its binding saved as a performance project and replayed from the
// scene.
TEST(OutputSession, ASwappedSessionReplaysFromItsProjectToTheRecordedSamples) {
    const testing::JsonFakeEffectGraphs graphs;
    ReplayServices services = level_services();
    services.graphs = &graphs;
    SceneDescription description;
    description.tracks = {SceneTrack{InstrumentSpec{SubtractiveConfig{}, 4}, std::nullopt, 1.0f}};
    SceneEngineConfig settings;
    settings.replacement = ReplacementPolicy{0.0f, 2};
    settings.effects = master_setup();
    const SavedScene scene = *SavedScene::capture(48000, std::move(description), std::move(settings), &graphs);
    OutputRequest request;
    request.output_effects = true;
    request.config.track_replacements = true;
    request.config.command_recording = 256;
    request.config.structural_recording = StructuralRecordingConfig{16, 1 << 20, 16};
    auto engine = prepare_output_engine(request.config, scene, std::nullopt, 48000.0f, services.instruments, &graphs);
    ASSERT_TRUE(engine) << engine.error().message();
    std::optional<ReplacementPublisher> publisher = engine->replacement_publisher();
    auto prepared = PreparedOutput::create(std::move(*engine), request, 48000.0f, 48000);
    ASSERT_TRUE(prepared) << prepared.error().message();
    auto output = std::make_optional(std::move(*prepared));
    RecorderConsumer consumer = std::move(*output->command_recording);
    AttachedRecordingWriter attached = std::move(*output->structural_recording);

    std::vector<float> played;
    const auto play = [&](std::vector<EngineCommand> live) {
        for (const EngineCommand& c : live) ASSERT_TRUE(output->commands->push_one(c));
        std::vector<float> left(kBlock), right(kBlock);
        ASSERT_TRUE(output->renderer.render_slices(left, right).complete);
        played.insert(played.end(), left.begin(), left.end());
    };
    play({note_on(60)});
    play({});

    // The swap to the replacement's instrument, stored as the source that
    // replays it.
    const auto snapshot = attached.writer->record_source({InstrumentSpec{SubtractiveConfig{}, 8}}, {0}, 48000.0f);
    ASSERT_TRUE(snapshot) << snapshot.error().message();
    const ReplacementStream& stream = publisher->stream.get();
    auto group = std::make_unique<ReplacementGroup>();
    group->members.push_back(ReplacementMember::replace(stream, 0, std::make_unique<Level>(-0.25f, false),
                                                        *LatencyDelay::create(nullptr, 0.0f, stream.compensated_latency)));
    group->recorded = recorded_replacement(*snapshot);
    publisher->producer.publish(std::move(group));
    play({note_on(62)});

    // An effects swap, stored as its setup.
    const auto effects_swap = attached.writer->record_effects(master_setup(), 48000.0f, &graphs);
    ASSERT_TRUE(effects_swap) << effects_swap.error().message();
    auto effects = output->effects->prepare_replacement(graphs, master_setup());
    ASSERT_TRUE(effects) << effects.error().message();
    (*effects)->attach(recorded_replacement(*effects_swap));
    output->effects->publish(std::move(*effects));
    play({note_off(62)});
    play({});
    EXPECT_TRUE((*effects_swap)->applied.load());
    EXPECT_FLOAT_EQ(played[100], 0.125f);
    EXPECT_FLOAT_EQ(played[2 * kBlock + 100], -0.25f) << "the new instrument plays the next note";

    output.reset();
    std::vector<RecordedCommand> commands;
    consumer.drain(commands);
    auto take = Recorder::finish(consumer, std::move(commands));
    ASSERT_TRUE(take) << message(take.error());
    EXPECT_EQ(take->metadata().gap_flags, kGapReplacement);
    std::vector<ReplacementRecord> records;
    ReplacementRecord record;
    while (attached.queue->records.pop_one(record)) records.push_back(record);
    auto binding = ReplacementRecording::finish(*attached.queue, records, *attached.writer);
    ASSERT_TRUE(binding) << message(binding.error());
    EXPECT_EQ(binding->entries.size(), 2u);

    auto project = PerformanceProject::create(scene, std::move(*take), std::move(*binding));
    ASSERT_TRUE(project) << project.error().message();
    auto replay = GraphReplay::begin(*project, 16, services);
    ASSERT_TRUE(replay) << replay.error().message();
    std::vector<float> replayed;
    while (!replay->at_end()) {
        std::vector<float> left(kBlock), right(kBlock);
        ASSERT_TRUE(replay->render_block(left, right));
        replayed.insert(replayed.end(), left.begin(), left.begin() + static_cast<std::ptrdiff_t>(replay->outcome().frames));
        if (replay->outcome().frames == 0) break;
    }
    EXPECT_EQ(replayed, played);
}

}  // namespace
}  // namespace orrin::synth
