// Samples per second on one core for each oscillator arithmetic (frequency
// law plus one waveform sample), the LFO in both timings and the envelope
// node in both laws, side by side in one run.
#include <benchmark/benchmark.h>

#include "orrin/synth/modular/nodes/adapters/envelope.hpp"
#include "orrin/synth/modular/nodes/laws/tuning.hpp"
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"
#include "orrin/synth/oscillator/blep.hpp"

namespace {

using namespace orrin::synth;

// Measures one oscillator, LFO or envelope sample per loop iteration, so the items-per-second
// figure reads directly as samples per second. The oscillator runs share one pattern: a slowly
// moving transposition goes through a tuning law and its cache, the result sets the frequency, and
// one sample is taken and scaled by this level. They differ in where binary32 ends and binary64
// begins. DoNotOptimize takes each result, because a value nobody reads could be removed along
// with the work that made it.
constexpr float kLevel = 0.8f;

// The binary32 baseline: law, oscillator and level all work in float, so the other oscillator rows
// can be read against it.
void BM_OscillatorOriginal(benchmark::State& state) {
    BlepOscillator o(48000.0f);
    PitchCache cache;
    float transpose = 0.0f;
    for (auto _ : state) {
        transpose = transpose > 12.0f ? 0.0f : transpose + 0.001f;  // a moving pitch recomputes the factor
        o.set_frequency(tuning_law(cache, 220.0f, transpose, 0.0f, 1.0f, 0.0f, 0.0f));
        benchmark::DoNotOptimize(o.tick() * kLevel);
    }
    state.SetItemsProcessed(state.iterations());
}

// Arithmetic picks the precision boundary at compile time, so the timed loop carries no branch for
// it. With 1 the law runs in binary32, with 2 it runs in binary64 on float controls, and with any
// other value everything stays in binary64 up to the scaled sample.
template <int Arithmetic>
void precise(benchmark::State& state) {
    PreciseOscillator o(48000.0);
    o.set_waveform(PreciseOscillator::kSaw);
    PitchCache cache32;
    TuningCache64 cache64;
    double transpose = 0.0;
    for (auto _ : state) {
        // Steps by 0.001 and falls back to 0 once past 12, so a sweep takes about 12000 samples
        // and the cache gets a new transposition at each one.
        transpose = transpose > 12.0 ? 0.0 : transpose + 0.001;
        if constexpr (Arithmetic == 1) {
            o.set_frequency(tuning_law(cache32, 220.0f, float(transpose), 0.0f, 1.0f, 0.0f, 0.0f));
            benchmark::DoNotOptimize(float(o.next_sample()) * kLevel);
        } else if constexpr (Arithmetic == 2) {
            // The transposition is rounded to float before the binary64 law sees it, which is what
            // separates this case from the fully binary64 one below.
            o.set_frequency(tuning_law_binary64(cache64, 220.0f, float(transpose), 0.0f, 1.0f, 0.0f, 0.0f));
            benchmark::DoNotOptimize(float(o.next_sample()) * kLevel);
        } else {
            o.set_frequency(tuning_law_binary64(cache64, 220.0, transpose, 0.0, 1.0, 0.0, 0.0));
            benchmark::DoNotOptimize(o.next_sample() * double(kLevel));
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OscillatorAccurateTiming(benchmark::State& state) { precise<1>(state); }
void BM_OscillatorPrecisePitch(benchmark::State& state) { precise<2>(state); }
void BM_OscillatorNative64(benchmark::State& state) { precise<3>(state); }

void BM_Lfo(benchmark::State& state) {
    // The benchmark argument becomes the timing flag: 0 gives false, 1 gives true.
    LfoState lfo(0, state.range(0) != 0, 48000.0f, 5.0f);
    for (auto _ : state) benchmark::DoNotOptimize(lfo.next_value());
    state.SetItemsProcessed(state.iterations());
}

void BM_Envelope(benchmark::State& state) {
    const auto law = state.range(0) != 0 ? EnvelopeLaw::Binary64 : EnvelopeLaw::LegacyF32;
    EnvelopeNodeParameters p;
    p.sustain = 0.5f;
    EnvelopeNodeState s = envelope_node_new(law, p, 48000.0);
    std::uint32_t n = 0;
    for (auto _ : state) {
        // Bit 13 of the counter drives the last argument: it is 1 while n is 1 to 8191, 0 from
        // 8192 to 16383, then 1 again. Each half lasts 8192 samples, about 171 ms at 48 kHz, so
        // the run covers both input levels. Wrapping at 2^32 keeps the pattern, as 16384 divides
        // it.
        benchmark::DoNotOptimize(envelope_node_advance(s, p, false, (++n & 8192) ? 0.0f : 1.0f));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_OscillatorOriginal);
BENCHMARK(BM_OscillatorAccurateTiming);
BENCHMARK(BM_OscillatorPrecisePitch);
BENCHMARK(BM_OscillatorNative64);
BENCHMARK(BM_Lfo)->ArgName("accurate")->Arg(0)->Arg(1);
BENCHMARK(BM_Envelope)->ArgName("binary64")->Arg(0)->Arg(1);

}  // namespace
