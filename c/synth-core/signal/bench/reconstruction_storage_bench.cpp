// Building the reconstruction storage of the largest wavetable a patch may hold
// (16 frames of 4096 samples: 11 levels of periodic tables per frame).
#include <benchmark/benchmark.h>

#include "orrin/synth/wavetable/reconstruction/storage/plan.hpp"

#include <cmath>

namespace {

using namespace orrin::synth;

void BM_ReconstructionStorageBuild(benchmark::State& state) {
    WavetableSpec spec;
    spec.id = 1;
    for (int f = 0; f < 16; ++f) {
        std::vector<float> frame(4096);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            const double x = static_cast<double>(i) / 4096.0;
            // Frame f is a fundamental plus 0.3 of harmonic f + 2, from the 2nd in frame 0 to the
            // 17th in frame 15, so no two frames are alike.
            frame[i] =
                static_cast<float>(std::sin(6.283185307179586 * x) + 0.3 * std::sin(6.283185307179586 * (f + 2) * x));
        }
        spec.frames.push_back(std::move(frame));
    }
    const auto plan = ReconstructionStorage::plan(spec);
    if (!plan) {
        // SkipWithError only marks the run as failed and does not leave the function, so the
        // return is needed before the plan is dereferenced.
        state.SkipWithError("plan refused");
        return;
    }
    for (auto _ : state) {
        // The handle lives for one iteration, so letting go of the storage is timed along with
        // building it.
        const ReconstructionStorageHandle storage = ReconstructionStorage::build(*plan, std::nullopt);
        benchmark::DoNotOptimize(storage->levels().size());
    }
    state.counters["planned_bytes"] = static_cast<double>(plan->total_bytes);
}

// A fixed count of two replaces the library's search for a long enough run.
BENCHMARK(BM_ReconstructionStorageBuild)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
