// Building the integrator's tables (harmonic certificates and records, moment
// trees, the five constants) of a built reconstruction: one frame of the
// largest size, and a small two-frame wavetable.
#include <benchmark/benchmark.h>

#include "orrin/synth/wavetable/reconstruction/mixture/plan.hpp"

#include <cmath>

namespace {

using namespace orrin::synth;

// The first argument is the number of samples per frame, the second the number of frames.
void BM_ReconstructionTablesBuild(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    WavetableSpec spec;
    spec.id = 1;
    for (std::int64_t f = 0; f < state.range(1); ++f) {
        std::vector<float> frame(size);
        for (std::size_t i = 0; i < size; ++i) {
            const double x = static_cast<double>(i) / static_cast<double>(size);
            // The added harmonic depends on the frame: the 2nd in frame 0, the 3rd in frame 1, so
            // the two-frame run holds two different spectra.
            frame[i] = static_cast<float>(std::sin(6.283185307179586 * x) +
                                          0.3 * std::sin(6.283185307179586 * static_cast<double>(f + 2) * x));
        }
        spec.frames.push_back(std::move(frame));
    }
    const auto plan = ReconstructionStorage::plan(spec);
    if (!plan) {
        state.SkipWithError("plan refused");
        return;
    }
    // Built once before the loop: each iteration derives its tables from the same storage, and the
    // cost of the storage stays out of the result.
    const ReconstructionStorageHandle storage = ReconstructionStorage::build(*plan, std::nullopt);
    for (auto _ : state) {
        auto t = build_reconstruction_tables(storage);
        if (!t) state.SkipWithError("tables refused");
        benchmark::DoNotOptimize(t);
    }
    // Levels times frames: with one frame this is the level count itself, with two frames twice
    // that.
    state.counters["sources"] = static_cast<double>(plan->level_count * static_cast<std::uint64_t>(state.range(1)));
}

BENCHMARK(BM_ReconstructionTablesBuild)->Args({256, 2})->Args({4096, 1})->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
