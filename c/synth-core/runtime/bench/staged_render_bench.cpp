// The modular instrument's staged, checkpoint and offline paths on a small
// patch (saw, filter, envelope) at 48 kHz in 256-frame blocks:
// - staged blocks against plain blocks with 1, 16 and 64 voices sounding
//   (the staged row's extra time is the frame-by-frame overhead);
// - one frame checkpoint of 64 voices with 0, 3, 16 and 64 sounding;
// - offline blocks of 64 voices on 1, 2, 4, 8 and 16 workers;
// - voice-samples per second of factory patches (grain cloud, spectral,
//   additive and the x4 base patch), 8 voices each.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/checkpoint/frame.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/offline/pool.hpp"

namespace {

using namespace orrin::synth;

// Times whole-block work of the modular instrument. Most runs take the shared program from
// small_program, have playing build a 64-voice instrument with held notes, and then repeat one
// operation on it; the factory patches compile their own program and use 8 voices. Building,
// compiling and striking notes happen before the loop, so they stay out of the measured time.
// Rates come from counters that divide the frames or voice-samples produced by the elapsed time.
constexpr std::size_t kBlock = 256;

// The static local compiles the patch on the first call and keeps the result for the life of the
// process, so repeated calls of a benchmark share one program. A failed compile is kept too, and
// callers get a null pointer they must check.
compile::CompiledPatchHandle* small_program() {
    static auto program = [] {
        Patch patch = presets::warm_poly();
        // Overrides the preset's own quality, so the rows built on this program all render at X1.
        patch.quality = RenderQuality::X1;
        return compile::compile_patch(patch, nullptr, nullptr);
    }();
    return program ? &*program : nullptr;
}

// Always builds 64 voices and strikes only the first few, so rows differ in sounding voices and
// not in capacity. Keys rise from 30 without repeats: 64 voices use 30 to 93.
std::unique_ptr<ModularInstrument> playing(const compile::CompiledPatchHandle& program, std::size_t voices) {
    auto in = ModularInstrument::build(program, 64, 48000.0f);
    for (std::size_t v = 0; v < voices; ++v) in->note_on(static_cast<std::uint8_t>(30 + v), 0.0f, 0.8f);
    return in;
}

void BM_StagedBlock(benchmark::State& state) {
    const auto* program = small_program();
    if (program == nullptr) return state.SkipWithError("the base patch does not compile");
    const auto voices = static_cast<std::size_t>(state.range(0));
    const bool staged = state.range(1) != 0;
    auto in = playing(*program, voices);
    // Called ahead of the loop so that whatever preparation it does is not counted in the first
    // staged block.
    if (staged) in->cold_twin_ready();
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state) {
        if (staged) {
            benchmark::DoNotOptimize(in->render_staged_block(left, right));
        } else {
            in->render(left, right);
        }
        // Makes the compiler assume memory was read and written, so the writes to left and right
        // cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBlock), benchmark::Counter::kIsRate);
}
// The product gives six rows, each voice count once plain and once staged, so the pairs can be
// compared directly.
BENCHMARK(BM_StagedBlock)->ArgsProduct({{1, 16, 64}, {0, 1}})->ArgNames({"voices", "staged"});

void BM_FrameCheckpoint(benchmark::State& state) {
    const auto* program = small_program();
    if (program == nullptr) return state.SkipWithError("the base patch does not compile");
    auto live = playing(*program, static_cast<std::size_t>(state.range(0)));
    // The twin is built from the same program and recipe as the live voices and takes the
    // resources of live voice 0, which exists even with no note sounding because the instrument
    // has 64 voices.
    ModularVoices twin = ModularVoices::build(*program, live->recipe(), live->voices().voice(0).resources);
    std::array<std::uint8_t, voice_checkpoint::kFrameVoiceSlots> flags{};
    for (auto _ : state) {
        // Nothing renders between passes, so each one stores the same live state and the figure
        // holds the checkpoint alone.
        benchmark::DoNotOptimize(voice_checkpoint::store_frame(twin, live->voices(), flags, false));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameCheckpoint)->Arg(0)->Arg(3)->Arg(16)->Arg(64)->ArgName("sounding");

void BM_OfflineWorkers(benchmark::State& state) {
    const auto* program = small_program();
    if (program == nullptr) return state.SkipWithError("the base patch does not compile");
    auto pool = build_render_pool(static_cast<std::size_t>(state.range(0)));
    if (!pool) return state.SkipWithError("no worker pool");
    auto in = playing(*program, 64);
    in->attach_offline_workers(*pool);
    // Four blocks, or 1024 frames, go into each offline call, and the rate below takes its frame
    // count from the buffer size.
    std::vector<float> left(4 * kBlock), right(4 * kBlock);
    for (auto _ : state) {
        in->render_offline(left, right);
        benchmark::ClobberMemory();
    }
    state.counters["voice_samples_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * left.size() * 64), benchmark::Counter::kIsRate);
}
// Wall time is needed here: by default the rate would divide by the CPU time of the calling
// thread, which leaves out the time spent in worker threads.
BENCHMARK(BM_OfflineWorkers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->ArgName("workers")->UseRealTime();

// The builder arrives as a function pointer and the quality separately, so one body serves each
// captured patch and the preset's own quality is replaced.
void BM_FactoryPatch(benchmark::State& state, Patch (*build)(), RenderQuality quality) {
    Patch patch = build();
    patch.quality = quality;
    auto program = compile::compile_patch(patch, nullptr, nullptr);
    if (!program) return state.SkipWithError("the factory patch does not compile");
    auto in = ModularInstrument::build(*program, 8, 48000.0f);
    // Keys sit three apart, 48 to 69, giving eight different notes for the eight voices built
    // above. The factor 8 in the counter must change together with both.
    for (std::uint8_t v = 0; v < 8; ++v) in->note_on(static_cast<std::uint8_t>(48 + 3 * v), 0.0f, 0.8f);
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state) {
        in->render(left, right);
        benchmark::ClobberMemory();
    }
    state.counters["voice_samples_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBlock * 8), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_FactoryPatch, grain_cloud, presets::stereo_grain_cloud, RenderQuality::X1);
BENCHMARK_CAPTURE(BM_FactoryPatch, spectral, presets::spectral_voice, RenderQuality::X1);
BENCHMARK_CAPTURE(BM_FactoryPatch, additive, presets::additive_glass, RenderQuality::X1);
BENCHMARK_CAPTURE(BM_FactoryPatch, base_x4, presets::warm_poly, RenderQuality::X4);

}  // namespace
