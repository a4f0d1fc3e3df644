// Preparing a control revision of a playing saved project on the control
// thread, and admitting it on the worker between two blocks. The project
// plays the warm modular patch for ten seconds with its filter cutoff moved
// every 256 frames and its voice gain every 4800; the revision changes both.
#include <benchmark/benchmark.h>

#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/project/replay/controls/control_revision.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"

namespace {

using namespace orrin::synth;

constexpr std::uint32_t kRate = 48000;
// 480,000 frames.
constexpr std::uint64_t kFrames = kRate * 10;

SavedScene warm_scene() {
    SceneDescription d;
    auto program = compile::compile_patch(presets::warm_poly(), nullptr, nullptr);
    d.tracks = {SceneTrack{InstrumentSpec{ModularInstrumentSpec{*program}, 8}, std::nullopt, 1.0f}};
    return *SavedScene::capture(kRate, std::move(d), {});
}

// Both callers pass the same scene, and the frames, targets and order of the commands do not
// depend on the arguments. Two projects built here therefore differ only in their cutoff and gain
// values.
PerformanceProject automated(const SavedScene& scene, float cutoff_scale, double gain) {
    const ParameterId cutoff = ParameterId::parse("cutoff").value();
    std::vector<RecordedCommand> commands;
    const auto push = [&](EngineCommand command, std::uint64_t frame) {
        // The size before the insertion serves as the sequence number, so it equals the command's
        // index in the list.
        commands.push_back({std::move(command), frame, commands.size()});
    };
    // This note is never released in the command list.
    push(command::Note{0, note_command::NoteOn{60, 0.0f, 0.8f}}, 0);
    for (std::uint64_t at = 256; at < kFrames; at += 256) {
        // The cutoff climbs in steps of 50 from 400 to 3550 Hz and falls back every 64 steps; a
        // scale of 1.1 makes that 440 to 3905. The loop writes 1874 of these commands.
        const float hz = cutoff_scale * (400.0f + static_cast<float>((at / 256) % 64) * 50.0f);
        push(command::Params{0, InstrumentUpdate{ModularUpdate{modular_update::Parameter{{4, cutoff}, hz}}}}, at);
        // The loop visits only multiples of 256, and 4864 is 19 of them, so this condition is met
        // 98 times. The gain command shares its frame with the cutoff command and follows it in
        // sequence. With the note, the take holds 1 + 1874 + 98 = 1973 commands.
        if (at % 4864 == 0) {
            push(command::Params{0, InstrumentUpdate{ModularUpdate{
                                        modular_update::GlobalControl{index_of(GlobalControl::VoiceGain), gain}}}},
                 at);
        }
    }
    TakeMetadata m;
    m.end_frame = kFrames;
    // Read before `commands` is moved into `validate` below.
    m.next_sequence = m.command_count = commands.size();
    m.sample_rate = kRate;
    m.closed = true;
    return *PerformanceProject::create(scene, *Take::validate(m, std::move(commands)), std::nullopt);
}

const ControlBudget kBudget{.window_frames = 512};

void BM_ControlRevisionPrepare(benchmark::State& state) {
    const SavedScene scene = warm_scene();
    const SavedSource playing = SavedSource::create(automated(scene, 1.0f, 0.5));
    const PerformanceProject revised = automated(scene, 1.1f, 0.25);
    std::uint64_t rows = 0;
    for (auto _ : state) {
        // The result lives inside the loop body, so the measured time covers releasing each
        // revision as well as preparing it.
        auto revision = ControlRevision::prepare(playing, revised, kBudget);
        if (!revision) {
            state.SkipWithError(revision.error().message().c_str());
            return;
        }
        rows = (*revision)->rows().size() + (*revision)->global_rows().size();
        benchmark::DoNotOptimize(revision);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["commands"] = static_cast<double>(revised.take().commands().size());
}
BENCHMARK(BM_ControlRevisionPrepare)->Unit(benchmark::kMillisecond);

// Each iteration admits a fresh revision into a replay standing at frame
// 512 * (n + 1): only the admission is timed.
void BM_ControlRevisionAdmit(benchmark::State& state) {
    const SavedScene scene = warm_scene();
    const PerformanceProject playing = automated(scene, 1.0f, 0.5);
    const PerformanceProject revised = automated(scene, 1.1f, 0.25);
    auto replay = GraphReplay::begin(playing, 64);
    if (!replay) {
        state.SkipWithError(replay.error().message().c_str());
        return;
    }
    std::vector<float> left(512), right(512);
    std::uint64_t applied = 0;
    bool forward = true;
    for (auto _ : state) {
        state.PauseTiming();
        // Moves the replay on by one block so that each admission meets a new position. 200
        // iterations use 102,400 of the 480,000 frames, so the end of the take is not reached.
        if (!replay->render_block(left, right)) {
            state.SkipWithError("block failed");
            return;
        }
        // Alternate between the two projects so every admission changes values.
        auto revision = ControlRevision::prepare(replay->saved_source(), forward ? revised : playing, kBudget);
        // The first revision leads to `revised`, the second back to `playing`, and so on.
        // Preparing the same target twice in a row would leave the later admission with no values
        // to change.
        forward = !forward;
        state.ResumeTiming();
        auto admitted = ControlRevision::admit(*replay, std::move(*revision));
        // Checking the outcome and releasing the admitted revision happen with the timer stopped,
        // so neither counts as admission time.
        state.PauseTiming();
        if (admitted.refusal) {
            state.SkipWithError(admitted.refusal->message().c_str());
            return;
        }
        applied += admitted.revision->admitted()->commands;
        admitted.revision.reset();
        // The timer has to run again before the body ends, since both the next `PauseTiming` and
        // the end of the loop expect it running.
        state.ResumeTiming();
    }
    // The sum over the run is divided by the iteration count, giving the commands applied per
    // admission.
    state.counters["commands_applied"] =
        benchmark::Counter(static_cast<double>(applied), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ControlRevisionAdmit)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
