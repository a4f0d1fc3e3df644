// The replay's device side: one 512-frame device block of the replay stage
// with the output scope attached, read once the render-ahead worker has it
// ready, reported beside the block's own duration at 48000 Hz (10,667 µs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "orrin/service/cli/output_scope.hpp"
#include "orrin/service/performance/services.hpp"
#include "orrin/service/playback/replay/source_owner.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace {

using namespace orrin;
using namespace orrin::service;

constexpr std::uint32_t kRate = 48000;

// Eight held notes of one modular track over the whole take.
std::shared_ptr<const synth::PerformanceProject> held_chord(std::uint64_t frames) {
    auto program = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, nullptr);
    synth::SceneDescription d;
    d.tracks = {
        synth::SceneTrack{synth::InstrumentSpec{synth::ModularInstrumentSpec{*program}, 8}, std::nullopt, 1.0f}};
    auto scene = synth::SavedScene::capture(kRate, std::move(d), {});
    std::vector<synth::RecordedCommand> commands;
    for (std::uint8_t key = 48; key < 72; key += 3) {
        commands.push_back({synth::command::Note{0, synth::note_command::NoteOn{key, 0.0f, 0.5f}}, 0, commands.size()});
    }
    synth::TakeMetadata m;
    m.end_frame = frames;
    m.next_sequence = m.command_count = commands.size();
    m.closed = true;
    return std::make_shared<const synth::PerformanceProject>(*synth::PerformanceProject::create(
        std::move(*scene), *synth::Take::validate(m, std::move(commands)), std::nullopt));
}

void BM_ReplayStageBlock(benchmark::State& state) {
    ReplayOpenRequest request;
    request.project = held_chord(kRate * 600);
    auto owner = ReplaySourceOwner::open(request, kRate, std::nullopt, 0, replay_services());
    if (!owner) {
        state.SkipWithError(owner.error().c_str());
        return;
    }
    auto scoped = attach_output_scope((*owner)->take_renderer(), kRate);
    std::vector<float> left(kReplayBlockFrames), right(kReplayBlockFrames);
    std::uint64_t read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        while ((*owner)->status().output_stats->counters[0] < read + kReplayBlockFrames) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.ResumeTiming();
        scoped->stage->render_chunk(left, right, std::nullopt);
        read += kReplayBlockFrames;
        benchmark::DoNotOptimize(left.data());
    }
    // Elapsed time over the played blocks' duration: the share of each block's period.
    state.counters["block_fraction"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block_duration_us(kRate) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["underrun_frames"] = static_cast<double>((*owner)->status().output_stats->counters[2]);
    ReplaySourceOwner::stop(std::move(*owner));
}
BENCHMARK(BM_ReplayStageBlock)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
