/*
 * Renders a fixed six-note phrase through a sound and returns the interleaved samples together
 * with a replayable project. The scene is captured first and the engine is built from that
 * capture, so the audio and the project describe the same sound. All commands are queued before
 * rendering starts; blocks are then rendered and recorded until the fixed length is reached. The
 * recording becomes a take, which joins the scene in the project. The first failing step ends the
 * work with a boxed error.
 */
#include "orrin/service/preview/audition.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include "orrin/service/performance/services.hpp"
#include "orrin/sound_design/effects/chain.hpp"
#include "orrin/synth/engine/from_scene.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/recording/recorder.hpp"
#include "orrin/synth/recording/replay/preparation.hpp"
#include "orrin/synth/scene/document/scene.hpp"
#include "orrin/synth/schedule/render.hpp"

namespace orrin::service {
namespace {

// Times are in milliseconds from the start of the phrase, so the table does not depend on the
// sample rate.
struct PhraseNote {
    std::uint8_t pitch;
    std::uint64_t start_ms;
    std::uint64_t duration_ms;
};

// clang-format off
constexpr std::array<PhraseNote, 6> kPhrase{{
    {60, 0, 900},
    {64, 0, 900},
    {67, 0, 900},
    {60, 1100, 350},
    {67, 1550, 350},
    {72, 2000, 600},
}};
// clang-format on

constexpr float kVelocity = 0.8f;

// Rounds down to a whole frame: 1550 ms at 22050 Hz is 34177.5, which gives 34177. The product is
// computed in 64 bits.
std::uint64_t ms_frame(std::uint64_t ms, std::uint32_t rate) { return ms * rate / 1000; }

synth::EngineCommand note(synth::IdentifiedEvent event) { return synth::command::Note{0, synth::NoteCommand{event}}; }

// The engine's block render with instruments on the offline voice execution.
class OfflineRender final : public synth::BlockRender {
public:
    explicit OfflineRender(synth::Engine& engine) noexcept : engine_(&engine) {}

    float sample_rate() const noexcept override { return engine_->sample_rate(); }
    Result<synth::RenderOutcome, synth::CommandListError> render(std::span<float> left, std::span<float> right,
                                                                 std::span<const synth::TimedCommand> commands,
                                                                 synth::BlockRecorder* recorder) noexcept override {
        auto rendered = synth::render_block(*engine_, {.left = left,
                                                       .right = right,
                                                       .commands = commands,
                                                       .how = synth::InstrumentRender::Offline,
                                                       .recorder = recorder,
                                                       .host_frame = host_frame_});
        // Advances by the frames actually completed, and not at all after an error, so the next
        // block continues from the right host frame.
        if (rendered) host_frame_ += rendered->completed_host_frames;
        return rendered;
    }

private:
    synth::Engine* engine_;
    std::uint64_t host_frame_ = 0;
};

template <class E>
BoxedError boxed_text(const E& error) {
    return BoxedError::text(error_message(error));
}

BoxedError boxed_recording(synth::RecordingError error) {
    return box_recording_error(static_cast<std::uint8_t>(error));
}

}  // namespace

// Writes an on and an off for each of the six notes plus one closing command, 13 in all. The array
// size kAuditionCommands has to follow any change to the phrase table.
std::array<synth::TimedCommand, kAuditionCommands> audition_commands(std::uint32_t sample_rate) {
    std::array<synth::TimedCommand, kAuditionCommands> commands{};
    std::size_t next = 0;
    synth::NoteId id = 1;
    for (const PhraseNote& phrase : kPhrase) {
        // On and off share an id, so repeated pitches such as 60 and 67 remain separate notes.
        const synth::NoteStart start{id, phrase.pitch, 0.0f, kVelocity, {}};
        commands[next++] = {note(synth::identified::On{start}), ms_frame(phrase.start_ms, sample_rate)};
        commands[next++] = {note(synth::identified::Off{id}),
                            ms_frame(phrase.start_ms + phrase.duration_ms, sample_rate)};
        ++id;
    }
    // Three seconds is 400 ms after the last note-off at 2600 ms, which leaves a short release
    // before the sound is cut.
    commands[next] = {synth::command::Note{0, synth::note_command::AllSoundOff{}}, std::uint64_t{3} * sample_rate};
    // A stable insertion sort: at one frame the phrase's order stays.
    for (std::size_t i = 1; i < commands.size(); ++i) {
        // Sorting is needed because each note writes its off right after its on: the opening chord
        // yields 0, 900, 0, 900, 0, 900 ms and must become 0, 0, 0, 900, 900, 900.
        for (std::size_t j = i; j > 0 && commands[j - 1].frame > commands[j].frame; --j) {
            std::swap(commands[j - 1], commands[j]);
        }
    }
    return commands;
}

Result<Audition, BoxedError> render_audition(const sound_design::SoundDocument& sound, std::uint32_t sample_rate) {
    const synth::EffectGraphs& library = effect_library();
    synth::SceneEngineConfig config;
    config.effects.buses = sound_design::sound_effects_setup(sound);
    synth::SceneDescription description;
    description.tracks = {
        synth::SceneTrack{synth::InstrumentSpec{synth::ModularInstrumentSpec{sound.patch()}}, std::nullopt, 1.0f}};
    description.master_gain = 1.0f;

    ORRIN_ASSIGN_OR_RETURN_WITH(
        synth::SavedScene scene,
        synth::SavedScene::capture(sample_rate, std::move(description), std::move(config), &library), boxed_text);
    ORRIN_TRY_WITH(synth::verify_asset_digests(scene), boxed_text);
    const synth::ReplayServices services = replay_services();
    // The factory refers to services instead of copying it, so services has to outlive every use
    // of the factory.
    const synth::SceneInstrumentFactory factory = [&services](const synth::InstrumentSpec& spec) {
        return services.builder(spec);
    };
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::Engine engine,
                                synth::build_engine_from_scene(scene.config, scene.description, std::nullopt,
                                                               static_cast<float>(sample_rate), factory, &library),
                                boxed_text);
    ORRIN_TRY_WITH(engine.prepare_offline_execution(0), boxed_text);

    auto [producer, consumer] = synth::ScheduleChannel::create(kAuditionScheduleCapacity);
    // Nothing consumes the channel until the render loop below, so its capacity must hold the
    // whole phrase at once.
    for (const synth::TimedCommand& command : audition_commands(sample_rate)) {
        ORRIN_TRY_WITH(producer.push(command), boxed_text);
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(auto recorder, synth::Recorder::create(sample_rate, 0, kAuditionScheduleCapacity),
                                boxed_recording);
    // Kept in an optional so that the handle can be released before the recording is drained,
    // while the engine is still alive.
    std::optional<synth::RecorderHandle> handle(std::move(recorder.first));

    const std::uint64_t frames = kAuditionSeconds * sample_rate;
    std::vector<float> samples;
    samples.reserve(2 * frames);
    std::array<float, kAuditionBlockFrames> left{};
    std::array<float, kAuditionBlockFrames> right{};
    OfflineRender render(engine);
    for (std::uint64_t done = 0; done < frames;) {
        // The last block shrinks to the frames that remain, so the output has exactly the
        // requested length even if it is not a multiple of the block size.
        const std::uint64_t n = std::min(kAuditionBlockFrames, frames - done);
        ORRIN_TRY_WITH(synth::Scheduler::render_block(consumer, render, std::span(left).first(n),
                                                      std::span(right).first(n), *handle),
                       boxed_recording);
        for (std::uint64_t i = 0; i < n; ++i) {
            // Stores left then right for each frame, which is why two samples per frame were
            // reserved.
            samples.push_back(left[i]);
            samples.push_back(right[i]);
        }
        done += n;
    }
    // Ends recording before the recorded commands are drained and finished into a take.
    handle.reset();
    std::vector<synth::RecordedCommand> recorded;
    recorded.reserve(kAuditionScheduleCapacity);
    recorder.second.drain(recorded);
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::Take take, synth::Recorder::finish(recorder.second, std::move(recorded)),
                                boxed_recording);

    // One NaN or infinite sample rejects the whole audition, before a project is built from it.
    if (!std::ranges::all_of(samples, [](float sample) { return std::isfinite(sample); })) {
        return std::unexpected(non_finite_preview_error());
    }
    // Moves the scene away, so this has to stay after the last use of scene.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        synth::PerformanceProject project,
        synth::PerformanceProject::create(std::move(scene), std::move(take), std::nullopt, &library), boxed_text);
    return Audition{std::move(project), std::move(samples), sample_rate};
}

Result<Audition, BoxedError> render_audition_checked(const sound_design::CompiledPatchHandle& patch,
                                                     std::uint32_t sample_rate) {
    // Gets a sound document from the compiled patch first; if that fails, nothing is rendered and
    // the authoring error is returned boxed.
    ORRIN_ASSIGN_OR_RETURN_WITH(sound_design::SoundDocument sound, sound_design::document_digest_of(patch),
                                box_authoring_error);
    return render_audition(sound, sample_rate);
}

}  // namespace orrin::service
