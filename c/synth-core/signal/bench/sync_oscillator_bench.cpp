// Samples per second of a single-wave sync oscillator (saw) for each sync
// mode and filter; the leader wraps every 110 samples or so.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "orrin/synth/sync/laws/filter.hpp"

namespace {

using namespace orrin::synth;

void sync_oscillator_samples(benchmark::State& state) {
    const auto mode = static_cast<std::uint8_t>(state.range(0));
    const auto filter = static_cast<SyncFilter>(state.range(1));
    SyncWaveLaw law = sync_law::make_wave_law(48000.0f, filter, SyncShape::saw, 0.0, 0.0);
    const SyncRenderParams params{0.5, 0.0, {0.25, 0.5, mode}};
    const SyncDrive drive{SyncSource::leader, 0.0, 437.0, 1713.0};
    for (auto _ : state) benchmark::DoNotOptimize(sync_law::render_sample(law, params, drive).output);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Args: mode (0 free, 1 hard, 2 reverse, 3 soft), filter (0 triangle, 1 cubic).
BENCHMARK(sync_oscillator_samples)->ArgNames({"mode", "cubic"})->ArgsProduct({{0, 1, 2, 3}, {0, 1}});
