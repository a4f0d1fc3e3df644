// One stereo sample through a latency delay line: a load and a store in
// whole-sample mode, the 64-tap double-precision filter in fractional mode.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "orrin/synth/latency/delay.hpp"

namespace {

using orrin::synth::LatencyDelay;

void run(benchmark::State& state, float target) {
    auto line = LatencyDelay::create(nullptr, 0.0f, target);
    if (!line) {
        state.SkipWithError("line refused");
        return;
    }
    std::uint32_t noise = 1;
    for (auto _ : state) {
        noise = noise * 1664525u + 1013904223u;
        const float x = static_cast<float>(static_cast<std::int32_t>(noise)) * 4.6566129e-10f;
        benchmark::DoNotOptimize(line->process(x, -x));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["ns_per_stereo_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LatencyDelayWhole(benchmark::State& state) { run(state, 480.0f); }
void BM_LatencyDelayFractional(benchmark::State& state) { run(state, 480.25f); }

BENCHMARK(BM_LatencyDelayWhole);
BENCHMARK(BM_LatencyDelayFractional);

}  // namespace
