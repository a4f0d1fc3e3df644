// The true-peak limiter's reconstruction check per frame (32 sums of 129
// products over a full window) beside a plain dot-product loop of the same
// number of multiply-adds.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "orrin/fx/loudness/reconstruction.hpp"

namespace orrin::fx {
namespace {

std::array<LimiterFrame, kLimiterHistory> window() {
    std::array<LimiterFrame, kLimiterHistory> frames{};
    for (std::size_t j = 0; j < frames.size(); ++j) {
        const auto x = static_cast<float>(std::sin(0.37 * static_cast<double>(j)));
        frames[j] = {x, -0.5f * x, 0.3f * x, -0.15f * x};
    }
    return frames;
}

void BM_LimiterReconstructionSums(benchmark::State& state) {
    const ReconstructionKernel& kernel = ensure_reconstruction_kernel();
    std::array<LimiterFrame, kLimiterHistory> frames = window();
    std::size_t older = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(frames);
        benchmark::DoNotOptimize(reconstruction_sums(frames, kernel, older));
        older = older == 128 ? 1 : older + 1;
    }
    state.counters["multiply_adds"] = 32.0 * 129.0;
}
BENCHMARK(BM_LimiterReconstructionSums);

// The same 4128 products as one running sum per stream and phase, with no split.
void BM_PlainDotProductOfTheSameSize(benchmark::State& state) {
    const ReconstructionKernel& kernel = ensure_reconstruction_kernel();
    std::array<LimiterFrame, kLimiterHistory> frames = window();
    for (auto _ : state) {
        benchmark::DoNotOptimize(frames);
        std::array<std::array<float, kReconstructionPhases>, 4> sums{};
        for (std::size_t j = 0; j < kLimiterHistory; ++j) {
            for (std::size_t s = 0; s < 4; ++s) {
                for (std::size_t k = 0; k < kReconstructionPhases; ++k) sums[s][k] += frames[j][s] * kernel[j][k];
            }
        }
        benchmark::DoNotOptimize(sums);
    }
    state.counters["multiply_adds"] = 32.0 * 129.0;
}
BENCHMARK(BM_PlainDotProductOfTheSameSize);

}  // namespace
}  // namespace orrin::fx
