/*
 * Records replacements while they are prepared and checks what ends up in the recording.
 * prepare_replacement takes rebuild or continuation requests with a context and a RecordingWriter,
 * stores a snapshot and returns a group that refers to it; bind_recording then moves that snapshot
 * into the recording of the stream's owner. A rebuild is stored as a scene source, a continuation
 * as a modular source: the base program plus the updates planned by rebind_admission::plan. One
 * test carries such a stored source through a project and GraphReplay.
 */
#include "orrin/synth/recording/instrument_replacement.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"

namespace orrin::synth {
namespace {

// Two programs made here differ in nothing but the cutoff of node 4, so a plan from one to the
// other holds a single update. Compiling anew on each call gives separate programs even for equal
// cutoffs.
compile::CompiledPatchHandle warm(float cutoff) {
    Patch p = presets::warm_poly();
    for (NodeSpec& n : p.nodes) {
        if (n.id.value == 4) n.parameters.set(ParameterId(ParameterCode::Cutoff), MappingValue::binary32(cutoff));
    }
    return *compile::compile_patch(p, nullptr, nullptr);
}

struct Recording {
    ReplacementContext context;
    // The writer's rate of 48000 has to agree with the context's sample_rate; a difference is
    // refused before storing.
    std::shared_ptr<RecordingWriter> writer = *RecordingWriter::create(48000, 8, 1 << 24);

    Recording() {
        context.track_count = 2;
        context.max_group = 2;
        context.latency_ceiling = 64.0f;
    }
};

template <class T>
std::string refusal(const Result<T, ReplacementRecordingError>& result) {
    EXPECT_FALSE(result.has_value());
    // On an unexpected success there is no error to read, so the text is empty and the caller's
    // comparison fails as well.
    return result ? std::string() : result.error().message();
}

TEST(InstrumentReplacementRecording, StoresWhatEachPathInstallsAndRefusesBeforeStoring) {
    Recording r;
    const InstrumentRequest rebuild[] = {{InstrumentSpec{SubtractiveConfig{}, 4}, 1}};
    auto built = prepare_replacement(r.context, rebuild, *r.writer);
    ASSERT_TRUE(built) << built.error().message();
    ASSERT_NE((*built)->recording, nullptr);
    const RecordedReplacement recorded = (*built)->recording->recorded();
    EXPECT_EQ(recorded.recording, r.writer->identity());
    EXPECT_EQ(recorded.index, 0u);
    // The group holds its recording through a base type; the static_cast is unchecked and relies
    // on prepare_replacement having stored a SnapshotRecording.
    const auto& scene = static_cast<const SnapshotRecording&>(*(*built)->recording).entry().content;
    EXPECT_EQ(scene->kind(), SourceProgramKind::SceneSource);
    EXPECT_EQ(std::vector<std::uint8_t>(scene->tracks().begin(), scene->tracks().end()), std::vector<std::uint8_t>{1});

    // The running program and the continuation's updates, as a modular source.
    const auto running = ModularInstrument::build(warm(1000.0f), 4, 48000.0f);
    auto planned = rebind_admission::plan(running->program_handle(), warm(400.0f));
    ASSERT_TRUE(planned);
    // Copied now because the plan is moved into the request below.
    const std::vector<ModularUpdate> updates = planned->updates;
    ASSERT_EQ(updates.size(), 1u);
    const ContinuationRequest continued[] = {
        {running->program_handle(), std::move(*planned), running->voices().size(), 0, 0}};
    auto staged = prepare_replacement(r.context, continued, *r.writer);
    ASSERT_TRUE(staged) << staged.error().message();
    const auto& modular = static_cast<const SnapshotRecording&>(*(*staged)->recording).entry().content;
    ASSERT_EQ(modular->kind(), SourceProgramKind::ModularSource);
    EXPECT_EQ(modular->modular_records()->at(0).updates, updates);
    EXPECT_EQ(r.writer->next_index(), 2u);

    // Refusals store nothing.
    const InstrumentRequest missing[] = {{InstrumentSpec{SubtractiveConfig{}, 4}, 7}};
    EXPECT_EQ(refusal(prepare_replacement(r.context, missing, *r.writer)), "track 7 does not exist");
    // The context no longer matches the writer's 48000. The same rebuild request that succeeded
    // above is now refused, and next_index stays at 2.
    r.context.sample_rate = 44100.0;
    EXPECT_EQ(refusal(prepare_replacement(r.context, rebuild, *r.writer)),
              "replacement recording sample rate differs from the prepared engine");
    EXPECT_EQ(r.writer->next_index(), 2u);
}

TEST(InstrumentReplacementRecording, BindingMovesTheSnapshotIntoTheOwnersRecording) {
    Recording r;
    const InstrumentRequest rebuild[] = {{InstrumentSpec{SubtractiveConfig{}, 4}, 0}};
    // The stream's owner records here, apart from r.writer where the snapshot is stored first;
    // after binding, the group refers to this recording's identity and next_index here becomes 1.
    auto owner_recording = *RecordingWriter::create(48000, 8, 1 << 24);
    const ReplacementStreamHandle stream(std::nullopt, ReplacementStream{});

    auto bound =
        bind_recording(*prepare_replacement(r.context, rebuild, *r.writer), {stream.share(), 2}, *owner_recording);
    ASSERT_TRUE(bound) << bound.error().message();
    EXPECT_EQ((*bound)->recording->recorded().recording, owner_recording->identity());
    EXPECT_EQ(owner_recording->next_index(), 1u);
    EXPECT_EQ((*bound)->owner->effects_identity, 2u);

    const std::string owners = "source publication has incompatible effects or recording owners";
    // The group now has an owner, so binding it again is refused, even with the same stream and
    // recording.
    EXPECT_EQ(refusal(bind_recording(std::move(*bound), {stream.share(), 2}, *owner_recording)), owners);
    // prepare_rebuild is given no writer, so its group brings no snapshot to move and gets the
    // same refusal.
    EXPECT_EQ(refusal(bind_recording(*replacement::prepare_rebuild(r.context, rebuild), {stream.share(), 2},
                                     *owner_recording)),
              owners);
    // Into a recording of another rate.
    auto slower = *RecordingWriter::create(44100, 8, 1 << 24);
    EXPECT_EQ(
        refusal(bind_recording(*prepare_replacement(r.context, rebuild, *r.writer), {stream.share(), 2}, *slower)),
        "replacement recording sample rate differs from the prepared engine");
}

// What a recorded continuation stores replays as the same continuation.
TEST(InstrumentReplacementRecording, ARecordedContinuationReplays) {
    Recording r;
    const auto running = ModularInstrument::build(warm(1000.0f), 4, 48000.0f);
    const ContinuationRequest continued[] = {{running->program_handle(),
                                              *rebind_admission::plan(running->program_handle(), warm(400.0f)),
                                              running->voices().size(), 0, 0}};
    auto staged = prepare_replacement(r.context, continued, *r.writer);
    ASSERT_TRUE(staged) << staged.error().message();
    const ReplacementSourceHandle stored = static_cast<const SnapshotRecording&>(*(*staged)->recording).entry().content;

    SceneDescription d;
    // The scene starts from the very program the continuation was planned against; the stored
    // updates are relative to it.
    d.tracks = {
        SceneTrack{InstrumentSpec{ModularInstrumentSpec{running->program_handle().share()}, 4}, std::nullopt, 1.0f}};
    SceneEngineConfig config;
    config.replacement = ReplacementPolicy{0.0f, 2};
    const SavedScene scene = *SavedScene::capture(48000, std::move(d), std::move(config));
    TakeMetadata m;
    m.end_frame = 2048;
    // One command with sequence 0, so the next sequence and the command count are both 1.
    m.next_sequence = m.command_count = 1;
    m.gap_flags = kReplacementGapFlag;
    m.closed = true;
    m.sample_rate = 48000;
    const Take take = *Take::validate(m, {{command::Note{0, note_command::NoteOn{60, 0.0f, 1.0f}}, 0, 0}});
    auto project = PerformanceProject::create(scene, take, ReplacementBinding{true, 1, 1, {{stored, 1024, 1}}});
    ASSERT_TRUE(project) << project.error().message();
    auto replay = GraphReplay::begin(*project, 4);
    ASSERT_TRUE(replay) << replay.error().message();
    std::vector<float> left(2048), right(2048);
    // One block runs from 0 to the take's end at 2048, passing the replacement at 1024 on the way;
    // generation 1 shows it was admitted.
    ASSERT_TRUE(replay->render_block(left, right));
    EXPECT_TRUE(replay->at_end());
    EXPECT_EQ(replay->engine().tracks()[0].generation, 1u);
}

TEST(InstrumentReplacementRecording, MergedUpdatesKeepEachKeyOnceAtItsLatestValue) {
    const auto parameter = [](ParameterCode code, float v) -> ModularUpdate {
        return modular_update::Parameter{{4, ParameterId(code)}, v};
    };
    const ModularUpdate earlier[] = {parameter(ParameterCode::Cutoff, 400.0f),
                                     parameter(ParameterCode::KeyTracking, 0.8f), modular_update::Macro{0, 0.1f}};
    // The cutoff of node 4 and macro 0 appear in both lists. A key is the target and not the
    // value's width: the Parameter64 cutoff takes the place of the earlier Parameter one.
    const ModularUpdate later[] = {modular_update::Parameter64{{4, ParameterId(ParameterCode::Cutoff)}, 2000.0},
                                   modular_update::Macro{1, 0.3f}, modular_update::Macro{0, 0.2f},
                                   parameter(ParameterCode::Resonance, 0.4f)};
    // Seven updates become five. The order is not that of the input: Resonance comes last in the
    // later list but stands before the macros, and macro 0 before macro 1.
    const std::vector<ModularUpdate> expected = {
        modular_update::Parameter64{{4, ParameterId(ParameterCode::Cutoff)}, 2000.0},
        parameter(ParameterCode::KeyTracking, 0.8f), parameter(ParameterCode::Resonance, 0.4f),
        modular_update::Macro{0, 0.2f}, modular_update::Macro{1, 0.3f}};
    EXPECT_EQ(merge_updates(earlier, later), expected);
}

// A rebuild starts the track's chain again, even onto a program equal to one
// an earlier continuation reached.
TEST(InstrumentReplacementRecording, ARebuildStartsTheTracksChainAgain) {
    Recording r;
    const auto stored_program = [](const PreparedGroup& group) {
        const auto& source = static_cast<const SnapshotRecording&>(*group->recording).entry().content;
        return std::get<ModularInstrumentSpec>(source->scene()->description.tracks[0].instrument.settings).program;
    };
    const auto running = ModularInstrument::build(warm(1000.0f), 4, 48000.0f);
    const ContinuationRequest first[] = {{running->program_handle(),
                                          *rebind_admission::plan(running->program_handle(), warm(400.0f)),
                                          running->voices().size(), 0, 0}};
    auto continued = prepare_replacement(r.context, first, *r.writer);
    ASSERT_TRUE(continued) << continued.error().message();
    // The stored base is the running program with cutoff 1000, not the target with 400; the
    // updates carry the difference.
    EXPECT_TRUE(stored_program(*continued).same_block(running->program_handle()));

    // Equal in content to what the first continuation reached, but compiled separately, so
    // same_block can tell which program was stored.
    const compile::CompiledPatchHandle rebuilt = warm(400.0f);
    const InstrumentRequest rebuild[] = {{InstrumentSpec{ModularInstrumentSpec{rebuilt.share()}, 4}, 0}};
    // The prepared group is dropped at once; what matters is that the writer has now recorded a
    // rebuild of track 0.
    ASSERT_TRUE(prepare_replacement(r.context, rebuild, *r.writer));
    const auto fresh = ModularInstrument::build(rebuilt.share(), 4, 48000.0f);
    auto planned = rebind_admission::plan(fresh->program_handle(), warm(2000.0f));
    ASSERT_TRUE(planned);
    const std::vector<ModularUpdate> updates = planned->updates;
    const ContinuationRequest second[] = {{fresh->program_handle(), std::move(*planned), fresh->voices().size(), 0, 0}};
    auto again = prepare_replacement(r.context, second, *r.writer);
    ASSERT_TRUE(again) << again.error().message();
    const auto& source = static_cast<const SnapshotRecording&>(*(*again)->recording).entry().content;
    // The base is the rebuilt program, and the updates below are those of the second plan alone.
    // Going on with the first chain would have kept the program with cutoff 1000 as the base.
    EXPECT_TRUE(stored_program(*again).same_block(rebuilt));
    EXPECT_EQ(source->modular_records()->at(0).updates, updates);
}

}  // namespace
}  // namespace orrin::synth
