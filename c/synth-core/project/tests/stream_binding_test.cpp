/*
 * Checks that prepared synthesis material is accepted only for the stream it was prepared for. The
 * small builders stamp a stream number into samples, piano layers and compiled patches, and
 * `scene_of` captures the resulting tracks into a saved scene that a project joins with a take.
 * The tests then ask for a stream at rising levels: a bare scene description, a decoded project, a
 * project with replacement scenes, and finally preparation, replay, playback and export. A refusal
 * is compared by its admission code, which must survive the wrapping of errors on the way up.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/project/export/performance_wav.hpp"
#include "orrin/synth/project/playback/playback.hpp"
#include "orrin/synth/recording/replay/preparation.hpp"
#include "orrin/synth/scene/document/stream_binding.hpp"
#include "replay_fixture.hpp"

namespace orrin::synth {
namespace {

using namespace replay_test;
using Admission = SynthesisStorageError::Admission;
namespace fs = std::filesystem;

// The single input node is also the output, so this effect graph adds no sources of its own and a
// refusal can only come from the scene it wraps.
constexpr std::string_view kPassThrough =
    R"({"schema_version":1,"nodes":[{"id":0,"kind":"input","parameters":{},"inputs":[]}],"output":0})";
// Compared with the message of both the project check and the export, so the export has to hand on
// the storage error's text unchanged.
constexpr const char* kSourcesText = "prepared source payloads have not been admitted to this resource pool";

// Two frames of one constant, built without a reservation. The stream is fixed here, when the data
// is made; 0 stands for material that was prepared for no stream.
SampleDataHandle sample(float value, StreamIdentity stream) {
    std::optional<dsp::SynthesisReservation> none;
    return SampleData::new_shared({value, value}, {value, value}, 48000, none, stream).value();
}

// An output node and one prepared sample.
Patch sampled_patch() {
    Patch p;
    p.schema_version = 46;
    NodeSpec out;
    out.id = NodeId{1};
    out.kind = NodeKind(NodeKindCode::Output);
    p.nodes = {out};
    p.output = NodeId{1};
    p.samples = {SampleSpec{.id = 1, .pcm = std::vector<float>(16, 0.25f)}};
    return p;
}

SceneTrack bound_track(InstrumentKindSpec settings) {
    return SceneTrack{InstrumentSpec{std::move(settings), 4}, std::nullopt, 1.0f};
}

SceneTrack sampler(StreamIdentity stream) {
    return bound_track(SamplerInstrumentSpec{SamplerConfig{}, sample(0.5f, stream)});
}

// The two layers meet at 63 and 64 in one range and both cover 0 to 127 in the other. Each has its
// own stream, so a bank can be part native and part foreign.
SceneTrack piano(StreamIdentity first, StreamIdentity second) {
    const auto bank = PianoBank::create({PianoBankLayer{sample(0.5f, first), 0.0f, 1.0f, 60, 0, 63, 0, 127},
                                         PianoBankLayer{sample(-0.5f, second), 0.0f, 1.0f, 60, 64, 127, 0, 127}});
    return bound_track(PianoInstrumentSpec{PianoConfig{}, bank.value()});
}

// The stream goes to the compiler, not into the patch, so even a patch without samples comes out
// belonging to a stream.
SceneTrack modular(Patch patch, StreamIdentity stream) {
    return bound_track(ModularInstrumentSpec{compile::compile_patch(patch, nullptr, nullptr, stream).value()});
}

// Without samples there are no sources to refuse, which leaves the compiled patch itself as the
// reason: PatchNotAdmitted instead of SourcesNotAdmitted.
Patch bare_patch() {
    Patch p = sampled_patch();
    p.samples.clear();
    return p;
}

SavedScene scene_of(std::vector<SceneTrack> tracks, SceneEngineConfig config = {}) {
    SceneDescription d;
    d.tracks = std::move(tracks);
    return SavedScene::capture(48000, std::move(d), std::move(config)).value();
}

// Nullopt means the scene belongs to the stream, so one optional can state both acceptance and the
// exact refusal in the table below.
std::optional<Admission> refusal(const SceneDescription& scene, StreamIdentity stream) {
    auto bound = scene_bound_to_stream(scene, stream);
    return bound ? std::nullopt : bound.error().admission();
}

// Each kind that prepares material belongs only to its own stream, and no
// material belongs to stream 0; kinds that prepare nothing always belong.
TEST(StreamBinding, EntryRules) {
    struct Case {
        const char* name;
        SceneTrack track;
        std::optional<Admission> for_1;
        std::optional<Admission> for_2;
    };
    // `for_2` also serves as the expectation for stream 0, so a row must be accepted or refused
    // alike for both. A sampler of stream 2 would not fit: it would pass for 2 and be refused for
    // 0. The piano with one layer of 2 fits because its other layer, of 1, has it refused for 2 as
    // well.
    const Case cases[] = {
        {"subtractive", bound_track(SubtractiveConfig{}), std::nullopt, std::nullopt},
        {"piano without a bank", bound_track(PianoInstrumentSpec{}), std::nullopt, std::nullopt},
        {"sampler of 1", sampler(1), std::nullopt, Admission::SourcesNotAdmitted},
        {"sampler of none", sampler(0), Admission::SourcesNotAdmitted, Admission::SourcesNotAdmitted},
        {"piano of 1", piano(1, 1), std::nullopt, Admission::SourcesNotAdmitted},
        {"piano with one layer of 2", piano(1, 2), Admission::SourcesNotAdmitted, Admission::SourcesNotAdmitted},
        {"modular of 1", modular(sampled_patch(), 1), std::nullopt, Admission::SourcesNotAdmitted},
        {"modular of none", modular(sampled_patch(), 0), Admission::SourcesNotAdmitted, Admission::SourcesNotAdmitted},
        {"modular without sources of 1", modular(bare_patch(), 1), std::nullopt, Admission::PatchNotAdmitted},
    };
    for (const Case& c : cases) {
        SceneDescription d;
        d.tracks = {c.track};
        EXPECT_EQ(refusal(d, 1), c.for_1) << c.name;
        EXPECT_EQ(refusal(d, 2), c.for_2) << c.name;
        EXPECT_EQ(refusal(d, 0), c.for_2) << c.name;  // 0 is as foreign as any other stream
    }
    // The first track that does not belong decides.
    SceneDescription mixed;
    // The sampler of 2 would answer SourcesNotAdmitted, so getting PatchNotAdmitted shows that the
    // modular track, which stands before it, decided. The FM track in front prepares nothing and
    // is passed over.
    mixed.tracks = {bound_track(FmConfig{}), modular(bare_patch(), 2), sampler(2)};
    EXPECT_EQ(refusal(mixed, 1), Admission::PatchNotAdmitted);
}

// What a read builds records the stream it was read for: the project read
// for stream 1 belongs to it and to no other.
TEST(StreamBinding, ADecodedProjectBelongsToTheStreamItWasReadFor) {
    // All material here is of stream 0, so the project as built belongs to no stream and whatever
    // binding appears after decoding comes from the read.
    const PerformanceProject saved = *PerformanceProject::create(
        scene_of({sampler(0), piano(0, 0), modular(sampled_patch(), 0)}), take_of(100, {}), std::nullopt);
    const auto bytes = saved.encode().value();
    EXPECT_EQ(saved.bound_to_stream(1).error().admission(), Admission::SourcesNotAdmitted);

    // The same bytes are decoded twice. With this context they belong to stream 1, with the
    // default one they do not, so the stream comes from the reader and not from the file.
    SceneDecodeContext for_one;
    for_one.stream = 1;
    const PerformanceProject one = PerformanceProject::decode(bytes, for_one).value();
    EXPECT_TRUE(one.bound_to_stream(1));
    const auto other = one.bound_to_stream(2);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().message(), kSourcesText);
    EXPECT_EQ(PerformanceProject::decode(bytes).value().bound_to_stream(1).error().admission(),
              Admission::SourcesNotAdmitted);
}

// The replacements' scenes count too, through effect-controlled wrappers.
TEST(StreamBinding, ReplacementScenesMustBelongToTheStream) {
    // The project's own scene is always of stream 1, so a refusal for stream 1 can only come from
    // the replacement scene.
    const auto project_with = [](StreamIdentity replacement_stream, bool wrapped) {
        auto source = ReplacementSource::scene(scene_of({sampler(replacement_stream)}), {0});
        auto handle = std::make_shared<const ReplacementSource>(std::move(source.value()));
        if (wrapped) {
            const EffectsSetup pass_through{{EffectBusSpec{EffectBus::master(), std::string(kPassThrough)}}};
            auto controlled = ReplacementSource::effect_controlled(
                handle, pass_through, {{EffectBus::master(), {0, EffectParameter::Level}, 0.5}});
            if (!controlled) {
                // A fatal assertion needs a function that returns void, so the lambda records the
                // failure and returns nullopt, which the callers then assert on.
                ADD_FAILURE() << controlled.error().message();
                return std::optional<PerformanceProject>();
            }
            // The wrapper takes the place of the plain source, so the binding reaches the sampler
            // scene only through it.
            handle = std::make_shared<const ReplacementSource>(std::move(*controlled));
        }
        ReplacementBinding binding{true, 1, 1, {{handle, 10, 0}}};
        SceneEngineConfig replaceable;
        replaceable.replacement = ReplacementPolicy{0.0f, 2};
        auto project =
            PerformanceProject::create(scene_of({sampler(1)}, replaceable), take_of(100, {}, true), std::move(binding));
        EXPECT_TRUE(project) << project.error().message();
        return project ? std::optional(std::move(*project)) : std::nullopt;
    };
    ASSERT_TRUE(project_with(1, false));
    EXPECT_TRUE(project_with(1, false)->bound_to_stream(1));
    EXPECT_EQ(project_with(2, false)->bound_to_stream(1).error().admission(), Admission::SourcesNotAdmitted);
    const auto wrapped = project_with(2, true);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->bound_to_stream(1).error().admission(), Admission::SourcesNotAdmitted);
}

// Supplies a project whose sampler is of stream 1, with key 60 held from frame 10 to 2000 in a
// take of 3000 frames, and a directory of its own for the export.
class StreamReplay : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart; otherwise another test's file
        // could upset the check that the directory is still empty.
        dir_ = fs::temp_directory_path() / ("stream-replay-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    const PerformanceProject project_ = *PerformanceProject::create(
        scene_of({sampler(1)}), take_of(3000, {{note_on(60), 10}, {note_off(60), 2000}}), std::nullopt);
    fs::path dir_;
};

// A project of stream 1 asked for stream 2: the preparation, the replay, the
// playback and the export all refuse it with the storage error, and the export writes
// nothing; without a stream nothing is compared.
TEST_F(StreamReplay, PlaysOnlyForItsOwnStream) {
    const SceneInstrumentFactory factory = [](const InstrumentSpec& spec) { return level_services().builder(spec); };
    EXPECT_TRUE(verify_project_assets(project_, 1, factory));
    const auto prepared = verify_project_assets(project_, 2, factory);
    ASSERT_FALSE(prepared);
    ASSERT_EQ(prepared.error().kind(), SceneError::Policy);
    EXPECT_EQ(prepared.error().policy_error()->get<SynthesisStorageError>()->admission(),
              Admission::SourcesNotAdmitted);

    EXPECT_TRUE(GraphReplay::begin(project_, 4, level_services(), 1));
    EXPECT_TRUE(GraphReplay::begin(project_, 4, level_services()));
    const auto replay = GraphReplay::begin(project_, 4, level_services(), 2);
    ASSERT_FALSE(replay);
    EXPECT_EQ(replay.error().scene_error()->policy_error()->get<SynthesisStorageError>()->admission(),
              Admission::SourcesNotAdmitted);

    EXPECT_TRUE(ProjectPlayback::create(project_, 48000, 1024, 4, level_services(), 1));
    // Playback must report the very error that the replay gave, not one of its own.
    EXPECT_EQ(ProjectPlayback::create(project_, 48000, 1024, 4, level_services(), 2).error(), replay.error());

    const fs::path target = dir_ / "take.wav";
    const auto refused = export_performance_wav(target, project_, level_services(), 2);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), PerformanceExportError::Kind::Stream);
    EXPECT_EQ(refused.error().message(), kSourcesText);
    // Has to come before the successful export below, which puts the target into this directory.
    EXPECT_TRUE(fs::is_empty(dir_));
    ASSERT_TRUE(export_performance_wav(target, project_, level_services(), 1));
    // The take is 3000 frames long, so at 8 bytes a frame the sound alone fills 24000 bytes and
    // the header makes the file larger.
    EXPECT_GT(fs::file_size(target), 3000u * 8);
}

}  // namespace
}  // namespace orrin::synth
