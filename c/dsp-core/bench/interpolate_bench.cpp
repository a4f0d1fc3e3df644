// Catmull-Rom table reads, ns per sample.
#include "orrin/dsp/interpolate/catmull_rom.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void BM_CatmullRomRead(benchmark::State& state) {
    std::vector<float> table(4096);
    // A smooth sine keeps the table values ordinary and bounded.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = std::sin(0.01f * float(i));
    constexpr std::size_t kBlock = 256;
    double position = 0.0;
    for (auto _ : state) {
        for (std::size_t n = 0; n < kBlock; ++n) {
            benchmark::DoNotOptimize(orrin::dsp::catmull_rom_sample(table, position));
            // The fractional step changes the interpolation fraction from read to read.
            // Subtracting the length keeps that fraction on wrapping: 4096.5 becomes 0.5.
            position += 1.37;
            if (position >= 4096.0) position -= 4096.0;
        }
    }
    // An inverted rate is elapsed time divided by the count, here 256 samples per iteration.
    state.counters["time_per_sample"] = benchmark::Counter(double(kBlock) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CatmullRomRead);

}  // namespace
