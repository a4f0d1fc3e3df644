#include <benchmark/benchmark.h>

#include <cstdlib>

#include "orrin/service/timed_input/oracle.hpp"

namespace {

// One whole oracle run at 48 kHz (engine preparation, the native run through
// the MIDI session and live graph, the direct reference and the project) for
// the quality code 0, 1 or 2 (X1, X2, X4).
void BM_TimedInputOracle(benchmark::State& state) {
    const auto quality = static_cast<std::uint8_t>(state.range(0));
    for (auto _ : state) {
        auto result = orrin::service::run_timed_input_oracle(48000, quality);
        if (!result) std::abort();
        benchmark::DoNotOptimize(result->native_pcm.data());
    }
}
BENCHMARK(BM_TimedInputOracle)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
