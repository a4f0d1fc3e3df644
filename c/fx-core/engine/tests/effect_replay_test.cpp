// Sessions recorded through the real effects library and replayed from their
// saved projects: a swap to an echo and an instrument replacement that sets
// the echo's feedback with it.
#include <gtest/gtest.h>
#include <unistd.h>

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
// The project tests' recording session and level instruments.
#include "../../../synth-core/project/tests/recording_session.hpp"
#include "../../../synth-core/project/tests/replay_fixture.hpp"

namespace orrin::fx {
namespace {

using namespace synth;

// Services and sessions receive this object's address, so it has static storage and outlives them.
const EffectGraphLibrary kLibrary;
using replay_test::Level;
using replay_test::note_off;
using replay_test::note_on;
using Session = replay_test::RecordingSession;
constexpr std::size_t kBlock = Session::kBlock;

// Adds the real effects library to the level instruments' services, so that replay and export can
// build the saved graphs.
ReplayServices services() {
    ReplayServices s = replay_test::level_services();
    s.graphs = &kLibrary;
    return s;
}

// Wraps one document as the master bus's graph. The write result is dereferenced unchecked, so
// pass just documents that are known to serialize.
EffectsSetup master_setup(const EffectDocument& document) {
    return EffectsSetup{{EffectBusSpec{EffectBus::master(), *effect_document_to_json(document)}}};
}

// One gain node without stored parameters, fed at connection gain 1, which leaves the sound as it
// is until the swap.
EffectsSetup neutral() {
    EffectDocument doc;
    doc.nodes.push_back(EffectNodeSpec(1, EffectKind::plain(EffectKindCode::Gain)).with_input(0, 1.0));
    doc.output = 1;
    return master_setup(doc);
}

// The 5 ms delay is 240 frames at 48 kHz, well inside the 100 ms capacity. Feedback starts at 0.3,
// so the later change to 0.9 is audible as a longer tail.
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

// Makes each change twice, once in the recording and once in the live session, with the recorded
// handle tied to the live change. The saved project must then reproduce the live samples through
// replay and, within a tolerance, through an exported file.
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
    // The helper makes its own fatal assertions, which would end just the helper; the wrapper
    // stops this test as well.
    ASSERT_NO_FATAL_FAILURE(session.open(scene, services().instruments, &kLibrary));
    session.play({note_on(60)});

    // The swap to the echo, stored as its setup.
    const auto swap = session.attached->writer->record_effects(echo(), 48000.0f, &kLibrary);
    ASSERT_TRUE(swap) << swap.error().message();
    // The live counterpart is prepared from the same setup that was just recorded, otherwise
    // replay would build a different graph.
    auto effects = session.output->effects->prepare_replacement(kLibrary, echo());
    ASSERT_TRUE(effects) << effects.error().message();
    (*effects)->attach(recorded_replacement(*swap));
    // Publishing gives the replacement away, so the recorded handle has to be attached before this
    // step.
    session.output->effects->publish(std::move(*effects));
    session.play({note_off(60)});
    session.play({});

    // The instrument replaced together with the echo's feedback, stored as
    // the effect-controlled source that replays both.
    const std::vector<EffectControlBinding> bindings = {{EffectBus::master(), {1, EffectParameter::Feedback}, 0.9}};
    const auto source =
        session.attached->writer->record_source({InstrumentSpec{SubtractiveConfig{}, 8}}, {0}, 48000.0f);
    ASSERT_TRUE(source) << source.error().message();
    // Extends the source recorded above, so the instrument must be recorded first and its handle
    // passed in.
    const auto controlled = session.attached->writer->record_effect_controls(*source, echo(), bindings);
    ASSERT_TRUE(controlled) << controlled.error().message();
    // The binding is resolved against the echo, not the neutral graph, because the echo is what
    // runs by now.
    auto layout = bind_effect_controls(kLibrary, echo(), bindings);
    ASSERT_TRUE(layout);
    const ReplacementStream& stream = session.publisher->stream.get();
    // The new instrument, the effect controls and the recorded handle travel in one group, so that
    // they take effect together. It must be complete before publish moves it away.
    auto group = std::make_unique<ReplacementGroup>();
    group->members.push_back(
        ReplacementMember::replace(stream, 0, std::make_unique<Level>(-0.25f, false),
                                   *LatencyDelay::create(nullptr, 0.0f, stream.compensated_latency)));
    group->effect_controls = std::make_unique<BoundEffectControls>(*session.output->effects, std::move(*layout));
    group->recorded = recorded_replacement(*controlled);
    session.publisher->producer.publish(std::move(group));
    session.play({note_on(62)});
    session.play({note_off(62)});
    // Blocks without events give the echo's tail time to sound, both here and in the recording.
    for (int i = 0; i < 8; ++i) session.play({});
    // Confirms that the engine really took the swap before the samples are judged.
    EXPECT_TRUE((*swap)->applied.load());
    // The neutral graph passes the first note; after the swap the echo mixes
    // in its repeats, and the feedback of 0.9 keeps the second note ringing.
    EXPECT_FLOAT_EQ(session.played[100], 0.125f);
    // The note sounded at 0.125 before the swap, so another value here shows the echo at work.
    EXPECT_NE(session.played[kBlock + 100], 0.125f);
    EXPECT_NE(session.played[8 * kBlock], 0.0f);

    std::optional<PerformanceProject> project;
    ASSERT_NO_FATAL_FAILURE(session.save(scene, 2, project, &kLibrary));
    auto replay = GraphReplay::begin(*project, 16, services());
    ASSERT_TRUE(replay) << replay.error().message();
    std::vector<float> replayed;
    while (!replay->at_end()) {
        std::vector<float> left(kBlock), right(kBlock);
        ASSERT_TRUE(replay->render_block(left, right));
        // A block may hold fewer frames than its buffers, so just the rendered part is kept;
        // otherwise padding would break the comparison of lengths below.
        replayed.insert(replayed.end(), left.begin(),
                        left.begin() + static_cast<std::ptrdiff_t>(replay->outcome().frames));
        // Ends the loop if a block makes no progress, so a stalled replay fails the comparison
        // instead of hanging the test.
        if (replay->outcome().frames == 0) break;
    }
    // Two changes were recorded, yet the track counts one: the instrument replacement, not the
    // effects swap.
    EXPECT_EQ(replay->engine().tracks()[0].generation, 1u);
    // Compares length and samples exactly, without a tolerance.
    EXPECT_EQ(replayed, session.played);

    // The process id keeps test processes that run at the same time from sharing a file.
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / ("effect_replay_" + std::to_string(::getpid()) + ".wav");
    auto exported = export_performance_wav(target, *project, services());
    ASSERT_TRUE(exported) << exported.error().message();
    auto pcm = codec::decode_audio_file(target, codec::DecodeLimits::long_import());
    // The audio is already decoded into memory, so the file goes before the assertion that could
    // leave the test early.
    std::filesystem::remove(target);
    ASSERT_TRUE(pcm) << pcm.error().message();
    const pcm::PcmBuffer read = pcm->to_interleaved();
    // Interleaved stereo holds two samples per frame, with the left one of frame i at index 2 * i.
    ASSERT_EQ(read.samples.size(), 2 * session.played.size());
    // Checks one frame in seven to keep the loop short. The tolerance allows for the trip through
    // the file, unlike the exact replay comparison.
    for (std::size_t i = 0; i < session.played.size(); i += 7) {
        EXPECT_NEAR(read.samples[2 * i], session.played[i], 1e-4f) << i;
    }
}

}  // namespace
}  // namespace orrin::fx
