/*
 * Checks the built-in audition phrase: its command timing, its offline render, and the job that
 * exports it to a file. The command list for a rate is the reference: the rendered project must
 * have recorded the same commands at the same frames. Failures are compared in the same way, with
 * the export's error matched to the render's and the render's to that of a direct scene capture,
 * so the texts are not repeated here.
 */
#include "orrin/service/preview/audition.hpp"

#include "orrin/service/preview/audition_export.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <variant>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/scene/document/scene.hpp"

namespace orrin::service {
namespace {

sound_design::CompiledPatchHandle warm_poly() {
    auto program = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, nullptr);
    EXPECT_TRUE(program.has_value());
    return *program;
}

std::vector<std::uint64_t> frames_of(std::span<const synth::TimedCommand> commands) {
    std::vector<std::uint64_t> frames;
    for (const auto& command : commands) frames.push_back(command.frame);
    return frames;
}

// The note identity of an identified start or end; 0 for anything else.
synth::NoteId note_id(const synth::EngineCommand& command) {
    const auto* note = std::get_if<synth::command::Note>(&command);
    if (note == nullptr) return 0;
    const auto* event = std::get_if<synth::IdentifiedEvent>(&note->command);
    if (event == nullptr) return 0;
    // A start keeps its id inside the nested start data, while an end holds it directly, so each
    // needs its own branch.
    if (const auto* on = std::get_if<synth::identified::On>(event)) return on->start.id;
    if (const auto* off = std::get_if<synth::identified::Off>(event)) return off->id;
    return 0;
}

TEST(Audition, PhraseFramesAreFlooredInIntegersAndSortedStably) {
    const auto at_48k = audition_commands(48000);
    // Thirteen commands over three seconds: frame 43200 is 0.9 s, and the closing all-sound-off at
    // 144000 is 3 s. Commands that share a frame must keep their order, which the ids below check.
    EXPECT_EQ(frames_of(at_48k), (std::vector<std::uint64_t>{0, 0, 0, 43200, 43200, 43200, 52800, 69600, 74400, 91200,
                                                             96000, 124800, 144000}));
    // Three starts, then three ends, each in note order; the last is the all-sound-off.
    std::vector<synth::NoteId> ids;
    for (std::size_t i = 0; i < 6; ++i) ids.push_back(note_id(at_48k[i].command));
    EXPECT_EQ(ids, (std::vector<synth::NoteId>{1, 2, 3, 1, 2, 3}));
    EXPECT_TRUE(std::holds_alternative<synth::identified::On>(
        std::get<synth::IdentifiedEvent>(std::get<synth::command::Note>(at_48k[0].command).command)));
    EXPECT_EQ(at_48k.back().command, synth::EngineCommand(synth::command::Note{0, synth::note_command::AllSoundOff{}}));

    // At this rate two times fall on half frames: 1.45 s is 69600 frames at 48000 but 31972.5
    // here, and 1.55 s is 34177.5. Rounding to nearest could give 31973 and 34178; flooring drops
    // the half.
    const auto at_22k = audition_commands(22050);
    EXPECT_EQ(at_22k[7].frame, 31972u);  // note 4 ends at 31972.5
    EXPECT_EQ(note_id(at_22k[7].command), 4u);
    EXPECT_EQ(at_22k[8].frame, 34177u);  // note 5 starts at 34177.5
    EXPECT_EQ(note_id(at_22k[8].command), 5u);
}

// The offline voice execution runs a pool of threads.
TEST(AuditionConcurrent, RendersFourSecondsAndAProjectThatRecordedThePhrase) {
    auto audition = render_audition_checked(warm_poly(), 48000);
    ASSERT_TRUE(audition) << audition.error().message();
    EXPECT_EQ(audition->sample_rate, 48000u);
    // Four seconds of interleaved stereo: 4 × 48000 frames × 2 channels.
    EXPECT_EQ(audition->samples.size(), 384000u);
    // One sample above a small threshold is enough to show that the phrase was heard and the
    // buffer is not just silence or faint residue.
    EXPECT_TRUE(std::ranges::any_of(audition->samples, [](float s) { return std::abs(s) > 1e-4f; }));

    const synth::Take& take = audition->project.take();
    // The take ends with the audio, a full second after the last command at frame 144000, so a
    // replay keeps the tail.
    EXPECT_EQ(take.metadata().end_frame, 192000u);
    const auto expected = audition_commands(48000);
    // An assertion, because the loop indexes both lists by the expected size.
    ASSERT_EQ(take.commands().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(take.commands()[i].frame, expected[i].frame) << i;
        EXPECT_EQ(take.commands()[i].command, expected[i].command) << i;
    }
    EXPECT_EQ(audition->project.scene().sample_rate, 48000u);
}

TEST(Audition, ARateOutsideTheSceneRangeFailsInTheCapture) {
    // One rate too low and one too high, so both ends of the range are covered.
    for (const std::uint32_t rate : {7999u, 384001u}) {
        synth::SceneDescription description;
        description.tracks = {
            synth::SceneTrack{synth::InstrumentSpec{synth::ModularInstrumentSpec{warm_poly()}}, std::nullopt, 1.0f}};
        // A direct capture at the same rate supplies the expected message. Matching it shows that
        // the audition passes the scene's own error on unchanged.
        auto capture = synth::SavedScene::capture(rate, std::move(description), {});
        ASSERT_FALSE(capture);
        auto audition = render_audition_checked(warm_poly(), rate);
        ASSERT_FALSE(audition);
        EXPECT_EQ(audition.error().message(), capture.error().message()) << rate;
    }
}

TEST(AuditionConcurrent, ThePreviewExportJobWritesTheAuditionOrItsFailure) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("orrin-audition-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto starter = JobStarter::create(std::make_shared<WakeListener>());
    auto sound = sound_design::document_digest_of(warm_poly());
    ASSERT_TRUE(sound);

    auto written = spawn_preview_export(starter, dir / "preview.wav", *sound, 48000);
    // Both jobs are started before either is joined, so a refused export must not disturb the one
    // beside it.
    auto refused = spawn_preview_export(starter, dir / "refused.wav", *sound, 7999);
    // On success the job's value is the path it wrote, as text.
    EXPECT_EQ(std::move(written).join(), JobResult<std::string>((dir / "preview.wav").string()));
    // A header and 192000 stereo frames of 4-byte samples.
    EXPECT_GT(std::filesystem::file_size(dir / "preview.wav"), 384000u * 4u);
    const auto failure = std::move(refused).join();
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error(), render_audition(*sound, 7999).error().message());
    // A failed render must leave no file at the destination, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir / "refused.wav"));
    // Done only after both joins, when neither job can still be writing into the directory.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orrin::service
