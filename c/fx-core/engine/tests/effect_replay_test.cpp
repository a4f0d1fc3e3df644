// Sessions recorded through the real effects library and replayed from their
// saved projects: a swap to an echo and an instrument replacement that sets
// the echo's feedback with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bitset>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "orrin/codec/audio/decode.hpp"
#include "orrin/fx/engine/graphs.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/synth/engine/effects/controls.hpp"
#include "orrin/synth/output/prepare_engine.hpp"
#include "orrin/synth/output/prepared_output.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/project/export/performance_wav.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"
#include "orrin/synth/recording/effects_replacement.hpp"
#include "orrin/synth/recording/instrument_replacement.hpp"

namespace orrin::fx {
namespace {

using namespace synth;

const EffectGraphLibrary kLibrary;
constexpr std::size_t kBlock = 512;

// A fixed level per held key: 0.125 for the scene's instrument (4 voices),
// -0.25 for the replacement's (8 voices).
class Level final : public Instrument {
public:
    explicit Level(float level) : level_(level) {}
    void note_on(std::uint8_t key, float, float) override { keys_.set(key); }
    void note_off(std::uint8_t key) override { keys_.reset(key); }
    void all_notes_off() override { keys_.reset(); }
    void all_sound_off() override { keys_.reset(); }
    void apply_update(const InstrumentUpdate&) override {}
    void render(std::span<float> left, std::span<float> right) override {
        const float v = level_ * static_cast<float>(keys_.count());
        for (float& s : left) s += v;
        for (float& s : right) s += v;
    }
    void render_offline(std::span<float> left, std::span<float> right) override { render(left, right); }
    void set_transport(const TransportState&) override {}
    bool is_idle() const override { return keys_.none(); }
    StagedBlockRender* staged_render() override { return nullptr; }
    std::size_t active_voice_count() const override { return keys_.count(); }
    bool is_key_sounding(std::uint8_t key) const override { return keys_.test(key); }
    void reset() override { keys_.reset(); }

private:
    float level_;
    std::bitset<128> keys_;
};

ReplayServices services() {
    ReplayServices s;
    s.instruments = [](const InstrumentSpec& spec) -> InstrumentBuilder {
        const float level = spec.voices == 8 ? -0.25f : 0.125f;
        return
            [level](const dsp::SynthesisBudget*, float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
                return std::make_unique<Level>(level);
            };
    };
    s.graphs = &kLibrary;
    return s;
}

EngineCommand note_on(std::uint8_t key) { return command::Note{0, note_command::NoteOn{key, 0.0f, 1.0f}}; }
EngineCommand note_off(std::uint8_t key) { return command::Note{0, note_command::NoteOff{key}}; }

EffectsSetup master_setup(const EffectDocument& document) {
    return EffectsSetup{{EffectBusSpec{EffectBus::master(), *effect_document_to_json(document)}}};
}

EffectsSetup neutral() {
    EffectDocument doc;
    doc.nodes.push_back(EffectNodeSpec(1, EffectKind::plain(EffectKindCode::Gain)).with_input(0, 1.0));
    doc.output = 1;
    return master_setup(doc);
}

EffectsSetup echo() {
    EffectDocument doc;
    doc.schema_version = 18;
    doc.nodes.push_back(EffectNodeSpec(1, EffectKind::echo(100.0f))
                            .with_parameter(EffectParameter::DelayMs, 5.0)
                            .with_parameter(EffectParameter::Feedback, 0.3)
                            .with_parameter(EffectParameter::Mix, 0.5)
                            .with_input(0, 1.0));
    doc.output = 1;
    return master_setup(doc);
}

// A recording output on a saved scene; what it played and what it saved.
struct Session {
    std::optional<PreparedOutput> output;
    std::optional<ReplacementPublisher> publisher;
    std::optional<RecorderConsumer> consumer;
    std::optional<AttachedRecordingWriter> attached;
    std::vector<float> played;

    void open(const SavedScene& scene) {
        OutputRequest request;
        request.output_effects = true;
        request.config.track_replacements = true;
        request.config.command_recording = 256;
        request.config.structural_recording = StructuralRecordingConfig{16, 1 << 22, 16};
        const ReplayServices s = services();
        auto engine = prepare_output_engine(request.config, scene, std::nullopt, 48000.0f, s.instruments, &kLibrary);
        ASSERT_TRUE(engine) << engine.error().message();
        if (auto handle = engine->replacement_publisher()) publisher.emplace(std::move(*handle));
        auto prepared = PreparedOutput::create(std::move(*engine), request, 48000.0f, 48000);
        ASSERT_TRUE(prepared) << prepared.error().message();
        output.emplace(std::move(*prepared));
        consumer.emplace(std::move(*output->command_recording));
        attached.emplace(std::move(*output->structural_recording));
    }

    void play(std::vector<EngineCommand> live) {
        for (const EngineCommand& c : live) ASSERT_TRUE(output->commands->push_one(c));
        std::vector<float> left(kBlock), right(kBlock);
        ASSERT_TRUE(output->renderer.render_slices(left, right).complete);
        played.insert(played.end(), left.begin(), left.end());
    }

    void save(const SavedScene& scene, std::size_t entries, std::optional<PerformanceProject>& project) {
        output.reset();
        std::vector<RecordedCommand> commands;
        consumer->drain(commands);
        auto take = Recorder::finish(*consumer, std::move(commands));
        ASSERT_TRUE(take) << message(take.error());
        std::vector<ReplacementRecord> records;
        ReplacementRecord record;
        while (attached->queue->records.pop_one(record)) records.push_back(record);
        auto binding = ReplacementRecording::finish(*attached->queue, records, *attached->writer);
        ASSERT_TRUE(binding) << message(binding.error());
        EXPECT_EQ(binding->entries.size(), entries);
        auto created = PerformanceProject::create(scene, std::move(*take), std::move(*binding), &kLibrary);
        ASSERT_TRUE(created) << created.error().message();
        project.emplace(std::move(*created));
    }
};

TEST(EffectReplay, AnEchoSwapAndEffectControlledReplacementReplayAndExport) {
    SceneDescription description;
    description.tracks = {SceneTrack{InstrumentSpec{SubtractiveConfig{}, 4}, std::nullopt, 1.0f}};
    SceneEngineConfig settings;
    settings.replacement = ReplacementPolicy{0.0f, 2};
    settings.effects = neutral();
    auto captured = SavedScene::capture(48000, std::move(description), std::move(settings), &kLibrary);
    ASSERT_TRUE(captured) << captured.error().message();
    const SavedScene scene = std::move(*captured);
    Session session;
    ASSERT_NO_FATAL_FAILURE(session.open(scene));
    session.play({note_on(60)});

    // The swap to the echo, stored as its setup.
    const auto swap = session.attached->writer->record_effects(echo(), 48000.0f, &kLibrary);
    ASSERT_TRUE(swap) << swap.error().message();
    auto effects = session.output->effects->prepare_replacement(kLibrary, echo());
    ASSERT_TRUE(effects) << effects.error().message();
    (*effects)->attach(recorded_replacement(*swap));
    session.output->effects->publish(std::move(*effects));
    session.play({note_off(60)});
    session.play({});

    // The instrument replaced together with the echo's feedback, stored as
    // the effect-controlled source that replays both.
    const std::vector<EffectControlBinding> bindings = {{EffectBus::master(), {1, EffectParameter::Feedback}, 0.9}};
    const auto source =
        session.attached->writer->record_source({InstrumentSpec{SubtractiveConfig{}, 8}}, {0}, 48000.0f);
    ASSERT_TRUE(source) << source.error().message();
    const auto controlled = session.attached->writer->record_effect_controls(*source, echo(), bindings);
    ASSERT_TRUE(controlled) << controlled.error().message();
    auto layout = bind_effect_controls(kLibrary, echo(), bindings);
    ASSERT_TRUE(layout);
    const ReplacementStream& stream = session.publisher->stream.get();
    auto group = std::make_unique<ReplacementGroup>();
    group->members.push_back(ReplacementMember::replace(
        stream, 0, std::make_unique<Level>(-0.25f), *LatencyDelay::create(nullptr, 0.0f, stream.compensated_latency)));
    group->effect_controls = std::make_unique<BoundEffectControls>(*session.output->effects, std::move(*layout));
    group->recorded = recorded_replacement(*controlled);
    session.publisher->producer.publish(std::move(group));
    session.play({note_on(62)});
    session.play({note_off(62)});
    for (int i = 0; i < 8; ++i) session.play({});
    EXPECT_TRUE((*swap)->applied.load());
    // The neutral graph passes the first note; after the swap the echo mixes
    // in its repeats, and the feedback of 0.9 keeps the second note ringing.
    EXPECT_FLOAT_EQ(session.played[100], 0.125f);
    EXPECT_NE(session.played[kBlock + 100], 0.125f);
    EXPECT_NE(session.played[8 * kBlock], 0.0f);

    std::optional<PerformanceProject> project;
    ASSERT_NO_FATAL_FAILURE(session.save(scene, 2, project));
    auto replay = GraphReplay::begin(*project, 16, services());
    ASSERT_TRUE(replay) << replay.error().message();
    std::vector<float> replayed;
    while (!replay->at_end()) {
        std::vector<float> left(kBlock), right(kBlock);
        ASSERT_TRUE(replay->render_block(left, right));
        replayed.insert(replayed.end(), left.begin(),
                        left.begin() + static_cast<std::ptrdiff_t>(replay->outcome().frames));
        if (replay->outcome().frames == 0) break;
    }
    EXPECT_EQ(replay->engine().tracks()[0].generation, 1u);
    EXPECT_EQ(replayed, session.played);

    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / ("effect_replay_" + std::to_string(::getpid()) + ".wav");
    auto exported = export_performance_wav(target, *project, services());
    ASSERT_TRUE(exported) << exported.error().message();
    auto pcm = codec::decode_audio_file(target, codec::DecodeLimits::long_import());
    std::filesystem::remove(target);
    ASSERT_TRUE(pcm) << pcm.error().message();
    const pcm::PcmBuffer read = pcm->to_interleaved();
    ASSERT_EQ(read.samples.size(), 2 * session.played.size());
    for (std::size_t i = 0; i < session.played.size(); i += 7) {
        EXPECT_NEAR(read.samples[2 * i], session.played[i], 1e-4f) << i;
    }
}

}  // namespace
}  // namespace orrin::fx
