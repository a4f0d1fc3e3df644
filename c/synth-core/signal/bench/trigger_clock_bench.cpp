// Exact millisecond-to-sample conversions per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "orrin/synth/trigger_delay/clock/fraction.hpp"

namespace {

void BM_TriggerClockSamples(benchmark::State& state) {
    const orrin::synth::TriggerClock clock(44100.0f);
    std::vector<float> times(1024);
    // The times rise in steps of 60000 / 1024, from 0.001 to about 59941.4.
    for (std::size_t i = 0; i < times.size(); ++i) times[i] = float(i) * 58.59375f + 0.001f;
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index and relies on the table holding 1024 entries, a power of two.
        // As that count is even, an entry meets the same second argument on every pass: 12.25 at
        // even indices, -3.5 at odd ones.
        benchmark::DoNotOptimize(clock.samples(times[i & 1023], (i & 1) ? -3.5f : 12.25f));
        ++i;
    }
    state.counters["conversions_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TriggerClockSamples);

}  // namespace
