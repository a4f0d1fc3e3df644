// Grain-cloud samples per second with 16 and 64 live grains, and the
// eight-lane prepared-sample read against eight single reads, side by side.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "orrin/synth/sample/grain/voices/cloud.hpp"

namespace {

using namespace orrin::synth;

// Two seconds of stereo noise at 48 kHz. The fixed seed gives each benchmark the same data.
PreparedSampleHandle bench_sample() {
    std::mt19937 g(3);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> l(96000), r(96000);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = d(g);
        r[i] = d(g);
    }
    return PreparedSample::create(SampleData::from_channels(l, r, 48000).value(), SampleEdge::Clamp,
                                  SampleReduction::OrderedF64)
        .value();
}

void BM_GrainCloud(benchmark::State& state) {
    const auto grains = static_cast<std::uint64_t>(state.range(0));
    GrainCloud cloud(bench_sample(), GrainStorage::allocate(GrainStorageLayout::create(grains).value()), std::nullopt,
                     5, 48000.0);
    GrainWindowSettings s;
    s.rate = 1000.0f;  // a birth every 48 samples
    s.grain_size = 2000.0f;
    s.grain_position_spread = 0.8f;
    s.grain_pitch_spread = 1200.0f;
    s.grain_pan_spread = 1.0f;
    // Fills the cloud before timing starts. For 16 grains this is 16 × 48 + 1 = 769 steps, sixteen
    // birth intervals and one step more; for 64 it is 3073.
    for (std::uint64_t i = 0; i < grains * 48 + 1; ++i) cloud.step(s, true, false, 1.0);
    for (auto _ : state) {
        const GrainCloudFrame f = cloud.step(s, true, false, 1.0);
        benchmark::DoNotOptimize(f.left);
    }
    // One grain may be missing when the loop ends: with 64 grains, 63 passes and 62 reports an
    // error.
    if (cloud.active_count() + 1 < grains) state.SkipWithError("the cloud did not stay full");
    state.counters["samples_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

struct Requests {
    std::vector<std::array<double, 8>> positions, rates;
};

// Drawn before the timed loops so that random generation is not measured, and from a fixed seed so
// that both read benchmarks get the same requests. Positions stop at 95000, short of the sample's
// 96000 frames.
Requests requests() {
    std::mt19937 g(9);
    std::uniform_real_distribution<double> pos(0.0, 95000.0), rate(0.25, 6.0);
    Requests r;
    for (int i = 0; i < 256; ++i) {
        std::array<double, 8> p, q;
        for (std::size_t j = 0; j < 8; ++j) {
            p[j] = pos(g);
            q[j] = rate(g);
        }
        r.positions.push_back(p);
        r.rates.push_back(q);
    }
    return r;
}

void BM_Read8(benchmark::State& state) {
    const PreparedSampleHandle sample = bench_sample();
    const Requests r = requests();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sample->read8(r.positions[i], r.rates[i]));
        // The mask wraps the index at 256, the number of request sets, and relies on that being a
        // power of two.
        i = (i + 1) & 255;
    }
    // Eight reads per iteration, counted as in the single-read benchmark, so items per second
    // compare directly.
    state.SetItemsProcessed(state.iterations() * 8);
}

void BM_EightSingleReads(benchmark::State& state) {
    const PreparedSampleHandle sample = bench_sample();
    const Requests r = requests();
    std::size_t i = 0;
    for (auto _ : state) {
        // Each result is kept separately, or the compiler could drop reads whose values go unused.
        for (std::size_t j = 0; j < 8; ++j) benchmark::DoNotOptimize(sample->read(r.positions[i][j], r.rates[i][j]));
        i = (i + 1) & 255;
    }
    state.SetItemsProcessed(state.iterations() * 8);
}

BENCHMARK(BM_GrainCloud)->Arg(16)->Arg(64);
BENCHMARK(BM_Read8);
BENCHMARK(BM_EightSingleReads);

}  // namespace
