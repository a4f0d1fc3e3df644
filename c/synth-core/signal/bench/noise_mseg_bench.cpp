// Per-sample cost of a physical-noise voice whose unity frequency moves every
// sample (so each retune runs its coefficient kernel), side by side for the
// scalar, AVX and AVX-512F kernels; and multi-segment envelope ticks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "orrin/base/cpu/features.hpp"
#include "orrin/synth/envelope/mseg.hpp"
#include "orrin/synth/noise/random.hpp"

namespace {

using namespace orrin::synth;

void noise_retune_process(benchmark::State& state, noise::RetuneKernel kernel, orrin::CpuTier tier) {
    const auto stages = static_cast<std::uint8_t>(state.range(0));
    if (tier > orrin::cpu_tier()) {
        state.SkipWithError("processor lacks the kernel's tier");
        return;
    }
    NoiseSpectrum spectrum{-3.0103f, 20.0f, 20000.0f, 1000.0f};
    NoiseShaper shaper(PhysicalSections(stages, spectrum, 48000.0f, kernel));
    RandomState random = RandomState::seed(1);
    std::uint32_t n = 0;
    for (auto _ : state) {
        spectrum.unity_hz = (++n & 1) != 0 ? 1000.0f : 1001.0f;
        shaper.retune(spectrum);
        benchmark::DoNotOptimize(noise_white_sample(random, shaper));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NoiseScalar(benchmark::State& state) {
    noise_retune_process(state, noise::retune_sections, orrin::CpuTier::baseline);
}
void BM_NoiseAvx(benchmark::State& state) {
    noise_retune_process(state, noise::retune_sections_avx, orrin::CpuTier::avx);
}
void BM_NoiseAvx512f(benchmark::State& state) {
    noise_retune_process(state, noise::retune_sections_avx512, orrin::CpuTier::avx512f);
}

BENCHMARK(BM_NoiseScalar)->Arg(4)->Arg(8)->Arg(32);
BENCHMARK(BM_NoiseAvx)->Arg(4)->Arg(8)->Arg(32);
BENCHMARK(BM_NoiseAvx512f)->Arg(4)->Arg(8)->Arg(32);

// A looping eight-segment envelope with curved, straight and jump segments.
void BM_MsegTick(benchmark::State& state) {
    std::vector<MsegSegment> segments;
    for (int i = 0; i < 8; ++i) {
        const double curves[] = {0.0, 3.0, -2.0, 0.002};
        segments.push_back({i == 5 ? 0.0 : 2.0 + i, (i % 2) != 0 ? 1.0 : -0.5, curves[i % 4]});
    }
    MsegSettings settings;
    settings.loop_mode = 2;
    settings.loop_end = 7;
    MsegEngine engine(true, segments, settings, 48000.0);
    for (auto _ : state) benchmark::DoNotOptimize(engine.tick(true, false, false, false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MsegTick);

}  // namespace
