// Oversampler decimation in ns per output sample at factors 2 and 4 (79
// taps), and the 4x shaper round trip per input sample, alone and for two
// channels side by side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "orrin/filter/oversample/engine.hpp"

namespace {

using namespace orrin::filter;

// Frames per iteration: output samples for the decimator, input samples or stereo pairs for the
// round trips.
constexpr std::size_t kFrames = 1024;

void per_output(benchmark::State& state) {
    state.counters["per_output_sample"] = benchmark::Counter(static_cast<double>(kFrames * state.iterations()),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OversamplerDownsample(benchmark::State& state, std::uint8_t mode) {
    Oversampler o(mode, kKaiserLowpassTaps);
    const std::size_t factor = o.factor();
    // Each output consumes factor inputs, so the stream holds 2048 samples at factor 2 and 4096 at
    // factor 4, and the last subspan ends exactly at its end.
    std::vector<float> stream(kFrames * factor);
    for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<float>(std::sin(0.003 * double(i)));
    for (auto _ : state) {
        for (std::size_t f = 0; f < kFrames; ++f) {
            benchmark::DoNotOptimize(o.downsample(std::span<const float>(stream).subspan(f * factor, factor)));
        }
    }
    per_output(state);
}
// The last argument is the mode, not the factor: mode 1 decimates by 2 and mode 2 by 4.
BENCHMARK_CAPTURE(BM_OversamplerDownsample, factor2, 1);
BENCHMARK_CAPTURE(BM_OversamplerDownsample, factor4, 2);

void BM_QuadOversamplerRoundTrip(benchmark::State& state) {
    QuadOversampler o;
    std::vector<float> in(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) in[i] = static_cast<float>(std::sin(0.01 * double(i)));
    for (auto _ : state) {
        // The shaper maps any finite input into -1..1, for example 1 to about 0.707, and its
        // square root and division are part of the measured time.
        for (const float x : in)
            benchmark::DoNotOptimize(o.process(x, [](float v) { return v / std::sqrt(1.0f + v * v); }));
    }
    per_output(state);
}
BENCHMARK(BM_QuadOversamplerRoundTrip);

// Two channels side by side, per stereo pair of input samples.
void BM_QuadOversamplerPair(benchmark::State& state) {
    QuadOversampler a;
    // Each channel needs its own oversampler, because the filter history must not mix between
    // them.
    QuadOversampler b;
    std::vector<float> in(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) in[i] = static_cast<float>(std::sin(0.01 * double(i)));
    for (auto _ : state) {
        for (const float x : in) {
            // The second lane gets the negated input. The shaper also receives an index, which it
            // ignores here since both channels share one curve.
            benchmark::DoNotOptimize(QuadOversampler::process_lanes<2>(
                {&a, &b}, {x, -x}, [](std::size_t, float v) { return v / std::sqrt(1.0f + v * v); }));
        }
    }
    // A pair counts as one frame, so compare this figure with twice that of
    // BM_QuadOversamplerRoundTrip.
    per_output(state);
}
BENCHMARK(BM_QuadOversamplerPair);

}  // namespace
