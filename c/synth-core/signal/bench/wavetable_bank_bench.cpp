// Wavetable banks: one read at a frequency that selects a single level (50 Hz)
// and one that crossfades two (100 Hz), also keeping the level choice between
// reads, on an 8-frame 2048-sample bank at 48000 Hz, and the preparation of
// the largest patch load, 16 one-frame 4096-sample banks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "orrin/synth/wavetable/bank.hpp"

namespace {

using orrin::synth::WavetableBank;
using orrin::synth::WavetableSpec;

// Each frame is a rising ramp from -1 to just below 1 (0.9990 at 2048 samples), lifted by 0.01 per
// frame so that the frames differ: frame 7 starts at -0.93.
WavetableSpec saw(std::uint32_t id, std::size_t frames, std::size_t size) {
    WavetableSpec spec{id, {}};
    for (std::size_t f = 0; f < frames; ++f) {
        std::vector<float> frame(size);
        for (std::size_t n = 0; n < size; ++n) {
            frame[n] = static_cast<float>(n) / static_cast<float>(size) * 2.0f - 1.0f + 0.01f * static_cast<float>(f);
        }
        spec.frames.push_back(std::move(frame));
    }
    return spec;
}

void read_at(benchmark::State& state, float frequency, bool keep_choice = false) {
    const WavetableBank bank = WavetableBank::build(saw(1, 8, 2048));
    double phase = 0.0;
    const double step = frequency / 48000.0;
    float position = 0.0f;
    // Lives outside the loop so that a read can find the choice left by the one before; it is
    // passed only when keep_choice is set.
    orrin::synth::WavetableLevelChoice choice;
    for (auto _ : state) {
        benchmark::DoNotOptimize(keep_choice ? bank.read(phase, position, frequency, 48000.0f, choice)
                                             : bank.read(phase, position, frequency, 48000.0f));
        phase += step;
        // One subtraction is enough because the step is far below 1: at 100 Hz it is about 0.0021.
        if (phase >= 1.0) phase -= 1.0;
        // The position climbs through 0..1 in about 10,000 reads and then restarts at 0, so the
        // reads also fall between frames and not just on them.
        position = position >= 1.0f ? 0.0f : position + 1e-4f;
    }
    // The inverted rate is in seconds per read: a 20 ns read is stored as 2e-8, which the console
    // shows with the suffix n.
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WavetableReadSingleLevel(benchmark::State& state) { read_at(state, 50.0f); }
void BM_WavetableReadCrossfade(benchmark::State& state) { read_at(state, 100.0f); }
// Same frequency as the plain crossfade run, so the difference between the two is the effect of
// keeping the level choice.
void BM_WavetableReadCrossfadeKeptLevel(benchmark::State& state) { read_at(state, 100.0f, true); }

void BM_WavetablePrepareSixteenLargeBanks(benchmark::State& state) {
    std::vector<WavetableSpec> specs;
    // The specs get distinct ids 0 to 15 and are made once, outside the timing.
    for (std::uint32_t id = 0; id < 16; ++id) specs.push_back(saw(id, 1, 4096));
    for (auto _ : state) {
        // The banks are destroyed at the end of each iteration, so freeing them is part of the
        // measured time.
        auto banks = orrin::synth::build_wavetable_banks(specs);
        benchmark::DoNotOptimize(banks);
    }
}

BENCHMARK(BM_WavetableReadSingleLevel);
BENCHMARK(BM_WavetableReadCrossfade);
BENCHMARK(BM_WavetableReadCrossfadeKeptLevel);
BENCHMARK(BM_WavetablePrepareSixteenLargeBanks)->Unit(benchmark::kMillisecond);

}  // namespace
