// Throughput of one set of four cubic-weighted sine integrals of a hard-sync
// piece, the per-sample kernel of the sync laws, and of steady noise samples.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "orrin/synth/noise/random.hpp"
#include "orrin/synth/sync/laws/wave_integral.hpp"

namespace {

using namespace orrin::synth;

void BM_CubicSine(benchmark::State& state) {
    const CubicSet set = CubicSet::b_spline();
    double phase = 0.0;
    for (auto _ : state) {
        // Pieces of a few lengths so both the series and the closed forms run.
        phase += 0.0137;
        const double t1 = 0.05 + (phase - static_cast<double>(static_cast<std::int64_t>(phase)));
        benchmark::DoNotOptimize(wave_integral::cubic_sine(set, 0.0, t1, phase, 3.7));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CubicSine);

// A pink source whose settings never change: the random step and the shaper.
void BM_NoiseSamples(benchmark::State& state) {
    const NoiseSpectrum pink{-3.0103f, 20.0f, 20000.0f, 1000.0f};
    NoiseSource source{RandomState::seed(7), NoiseShaper(8, pink, false, 48000.0f)};
    for (auto _ : state) benchmark::DoNotOptimize(source.next());
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_NoiseSamples);

}  // namespace
