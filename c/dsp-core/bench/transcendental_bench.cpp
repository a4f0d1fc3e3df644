// The transcendental kernels' arrays per tier: items per second are elements
// per second.
#include "orrin/dsp/kernels/transcendental.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace {

using orrin::CpuTier;
using orrin::dsp::TranscendentalKernels;

constexpr std::size_t kLength = 512;

// Arg 0: 0 for rows of 64 slowly moving angles (an LFO's frames: every
// vector in one quadrant but where a row crosses one), 1 for random angles
// in [0, 4 pi) (quadrants mixed within vectors).
std::vector<double> angles(std::int64_t pattern) {
    std::vector<double> x(kLength);
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t i = 0; i < kLength; ++i) {
        x[i] = pattern == 0 ? 2.0 * std::numbers::pi * (double(i / 64) * 0.3 + double(i % 64) * 1e-5)
                            : 4.0 * std::numbers::pi * unit(random);
    }
    return x;
}

// Arg 1: the tier (0 baseline, 1 AVX, 3 AVX-512F).
const TranscendentalKernels* tier_or_skip(benchmark::State& state) {
    const auto tier = static_cast<CpuTier>(state.range(1));
    if (tier > orrin::cpu_tier()) {
        state.SkipWithError("processor lacks the tier");
        return nullptr;
    }
    return &orrin::dsp::transcendental_tiers().of(tier);
}

// Arg 2: 0 the sine array, 1 the cosine array, 2 both from one reduction.
void BM_SineCosineArrays(benchmark::State& state) {
    const TranscendentalKernels* k = tier_or_skip(state);
    if (k == nullptr) return;
    const std::vector<double> x = angles(state.range(0));
    std::vector<double> s(kLength), c(kLength);
    const std::int64_t kernel = state.range(2);
    for (auto _ : state) {
        if (kernel == 2) {
            k->sine_cosine(x.data(), s.data(), c.data(), kLength);
        } else {
            (kernel == 0 ? k->sine : k->cosine)(x.data(), s.data(), kLength);
        }
        benchmark::DoNotOptimize(s.data());
        benchmark::DoNotOptimize(c.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLength));
}

void tiers_and_patterns(benchmark::internal::Benchmark* b) {
    b->ArgNames({"pattern", "tier", "kernel"});
    for (const std::int64_t kernel : {0, 1, 2}) {
        for (const std::int64_t tier : {0, 1, 3}) {
            for (const std::int64_t pattern : {0, 1}) b->Args({pattern, tier, kernel});
        }
    }
}

}  // namespace

BENCHMARK(BM_SineCosineArrays)->Apply(tiers_and_patterns);
