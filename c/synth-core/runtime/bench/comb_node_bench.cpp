// Samples per second on one core for the comb resonator node kernel (its own
// file: the comb's mode enumeration and the node kinds' one are both named
// CombMode in this namespace).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "orrin/synth/modular/nodes/comb/node.hpp"

namespace {

using namespace orrin::synth;

constexpr float kRate = 48000.0f;

float sweep(std::uint32_t i) noexcept { return std::sin(0.0013f * float(i & 0xFFFF)); }

void BM_CombNode(benchmark::State& state) {
    const std::array<float, 9> p{1.0f, 0.0f, 0.0f, 1000.0f, 0.25f, 1.0f, 1.0f, 0.7f, 1.0f};
    CombState s = *comb_new(kRate, 20, CombMode::DecayPositive, p);
    std::array<float, 10> out{};
    std::uint32_t i = 0;
    for (auto _ : state) {
        const std::array<float, 9> in{sweep(++i), 220.0f, 0, 0, 0, 0, 0, 0, 0};
        comb_step(s, in, p, out, kRate);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_CombNode);
