// The musical clock acceptance run at 48000 Hz: the editor's frames, the
// native blocks and about 141,000 one-frame oracle renders. The counter
// "x_realtime" is the run's time as a multiple of the audio it renders
// (2.88 s at 48000 Hz); below 1 the run is faster than the audio.
#include <benchmark/benchmark.h>

#include "orrin/vale/acceptance/acceptance_clock.hpp"

namespace {

namespace app = orrin::vale::app;

void BM_MusicalClockFixture48000(benchmark::State& state) {
    double audio_seconds = 0.0;
    for (auto _ : state) {
        auto run = app::musical_clock_fixture_script(48000, orrin::synth::RenderQuality::X1);
        if (!run) {
            state.SkipWithError(run.error().c_str());
            return;
        }
        audio_seconds += static_cast<double>(run->pcm.size() / 2) / 48000.0;
        benchmark::DoNotOptimize(run->pcm.data());
    }
    // Seconds of run per second of audio, from the iteration rate.
    state.counters["x_realtime"] =
        benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MusicalClockFixture48000)->Unit(benchmark::kMillisecond);

}  // namespace
