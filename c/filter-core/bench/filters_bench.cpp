// Per-sample cost of each filter; every benchmark reports ns per sample.
#include "orrin/filter/bank/filter_bank.hpp"
#include "orrin/filter/biquad/equalizer.hpp"
#include "orrin/filter/dynamics/expander.hpp"
#include "orrin/filter/ladder/core.hpp"
#include "orrin/filter/ladder/response.hpp"
#include "orrin/filter/svf/design.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>

namespace {

using namespace orrin::filter;

// Samples filtered per benchmark iteration. report multiplies by it, so a loop that handles
// another number of samples per iteration needs its own counter, as BM_LadderEach has.
constexpr std::size_t kBlock = 256;

// A 220 Hz saw at 48 kHz, loud enough to drive the ladder into saturation.
std::array<float, kBlock> test_block() {
    std::array<float, kBlock> block{};
    // The phase runs from 0 up to 1 and maps to -1 up to 1. One period is about 218.2 samples, so
    // the block wraps once, at n = 219, and ends near -0.66; the next pass over it jumps back to
    // -1 while the filter state carries on.
    for (std::size_t n = 0; n < kBlock; ++n) block[n] = 2.0f * std::fmod(220.0f * float(n) / 48000.0f, 1.0f) - 1.0f;
    return block;
}

void report(benchmark::State& state) {
    // A rate divides the count by the elapsed time and the inversion turns that into time per
    // sample: 1000 iterations in 2.56 ms are 256000 samples, so 10 ns each. Call it after the
    // timing loop, when the iteration count is complete.
    state.counters["time_per_sample"] = benchmark::Counter(double(kBlock) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Svf32(benchmark::State& state) {
    const auto block = test_block();
    SvfDesign svf = SvfDesign::create(48000.0f);
    // Designed outside the timed loop, so the figure covers tick alone.
    svf.set_cutoff_resonance(1200.0f, 0.7f);
    for (auto _ : state) {
        for (const float x : block) benchmark::DoNotOptimize(svf.tick(x));
    }
    report(state);
}
BENCHMARK(BM_Svf32);

void BM_Svf32ModulatedCutoff(benchmark::State& state) {
    const auto block = test_block();
    SvfDesign svf = SvfDesign::create(48000.0f);
    for (auto _ : state) {
        for (std::size_t n = 0; n < kBlock; ++n) {
            // The cutoff climbs from 500 to 1520 Hz in 4 Hz steps and then falls back, so
            // consecutive calls never repeat a cutoff and each sample pays for a redesign.
            svf.set_cutoff_resonance(500.0f + 4.0f * float(n), 0.7f);
            benchmark::DoNotOptimize(svf.tick(block[n]));
        }
    }
    report(state);
}
BENCHMARK(BM_Svf32ModulatedCutoff);

void BM_Svf64Bell(benchmark::State& state) {
    const auto block = test_block();
    SvfDesign64 svf = SvfDesign64::create(48000.0f);
    const double weight = svf.set_bell(2000.0, 1.5, 6.0);
    for (auto _ : state) {
        for (const float x : block) {
            const SvfOutputs64 out = svf.tick(x);
            // The bell is the input plus a weighted band output, so this mix is timed along with
            // the tick.
            benchmark::DoNotOptimize(x + weight * svf.k * out.band);
        }
    }
    report(state);
}
BENCHMARK(BM_Svf64Bell);

void BM_BiquadStereo(benchmark::State& state) {
    const auto block = test_block();
    BiquadSection section({2000.0, 6.0, 1.0, EqualizerMode::Peak}, 48000.0f);
    for (auto _ : state) {
        for (const float x : block) {
            // process works in place, so both channels need fresh copies for each sample.
            double left = x, right = -x;
            section.process(left, right);
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    }
    report(state);
}
BENCHMARK(BM_BiquadStereo);

// First arg: 0 legacy numerics, 1 binary64; second: 0 closed form
// (saturation 0), 1 Newton (full saturation).
void BM_Ladder(benchmark::State& state) {
    const auto block = test_block();
    const bool binary64 = state.range(0) == 1;
    const bool newton = state.range(1) == 1;
    LadderDesign ladder(48000.0f);
    // The saturation must be exactly 0 to reach the closed form. Both numerics get their
    // parameters through the binary64 setter, so they differ only in the process call and the
    // slope mix after it.
    ladder.set_binary64(1500.0, 0.8, 12.0, newton ? 1.0 : 0.0, 0.0);
    for (auto _ : state) {
        for (const float x : block) {
            if (binary64) {
                benchmark::DoNotOptimize(
                    ladder_slope_response_binary64(ladder.process_binary64(x), kLadderLowPassRow, 18.0));
            } else {
                benchmark::DoNotOptimize(ladder_slope_response(ladder.process(x), kLadderLowPassRow, 18.0f));
            }
        }
    }
    state.SetLabel(std::string(binary64 ? "binary64 " : "legacy ") + (newton ? "newton" : "closed form"));
    report(state);
}
BENCHMARK(BM_Ladder)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});

// Eight saturating legacy designs of different cutoffs, one sample each per
// step: arg 0 one process call per design, 1 one process_each call for all.
// time_per_sample is per design-sample.
void BM_LadderEach(benchmark::State& state) {
    const auto block = test_block();
    const bool each = state.range(0) == 1;
    std::array<LadderDesign, kLadderLanes> ladders{
        LadderDesign(48000.0f), LadderDesign(48000.0f), LadderDesign(48000.0f), LadderDesign(48000.0f),
        LadderDesign(48000.0f), LadderDesign(48000.0f), LadderDesign(48000.0f), LadderDesign(48000.0f)};
    std::array<LadderDesign*, kLadderLanes> batch{};
    for (std::size_t v = 0; v < kLadderLanes; ++v) {
        // Cutoffs run from 300 to 2400 Hz, so the eight solves work on different coefficients.
        ladders[v].set(300.0f * float(v + 1), 0.8f, 12.0f, 1.0f, 0.0f);
        batch[v] = &ladders[v];
    }
    std::array<float, kLadderLanes> inputs{};
    std::array<LadderResponse, kLadderLanes> responses{};
    for (auto _ : state) {
        for (const float x : block) {
            inputs.fill(x);
            if (each) {
                LadderDesign::process_each(batch, inputs, responses);
            } else {
                // Both ways give the same response bits, so the two arguments differ in time only.
                for (std::size_t v = 0; v < kLadderLanes; ++v) responses[v] = ladders[v].process(inputs[v]);
            }
            benchmark::DoNotOptimize(responses);
        }
    }
    state.SetLabel(each ? "process_each" : "process one at a time");
    // An iteration covers 256 x 8 = 2048 design-samples, which report would count as 256.
    state.counters["time_per_sample"] = benchmark::Counter(double(kBlock * kLadderLanes) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LadderEach)->Arg(0)->Arg(1);

void BM_FilterBank(benchmark::State& state) {
    const auto block = test_block();
    FilterBank bank(48000.0f);
    for (auto _ : state) {
        // The bank keeps its default parameters. One call yields all fourteen section outputs, so
        // the time is for the whole bank per input sample.
        for (const float x : block) benchmark::DoNotOptimize(bank.process(x));
    }
    report(state);
}
BENCHMARK(BM_FilterBank);

// Three detectors per stereo sample, as the expander runs them.
void BM_ExpanderGainStep(benchmark::State& state) {
    const auto block = test_block();
    ExpanderSettings settings;
    settings.attack_coefficient = 0.2;
    settings.release_coefficient = 0.01;
    // The hold outlasts the 256-sample block. With the default thresholds the gate closes at -44
    // dB, and only one sample per block is below that: n = 109, at about -61.6 dB.
    settings.hold_steps = 480;
    std::array<ExpanderChannelState, 3> detectors{};
    for (auto _ : state) {
        for (const float x : block) {
            // The floor keeps log10 away from zero and limits the level to -240 dB. This
            // conversion is timed too, once for the three detectors.
            const double level = 20.0 * std::log10(std::max(double(std::fabs(x)), 1e-12));
            for (ExpanderChannelState& d : detectors) expander_gain_step(d, settings, level);
            benchmark::DoNotOptimize(detectors);
        }
    }
    report(state);
}
BENCHMARK(BM_ExpanderGainStep);

}  // namespace
