// The oversampled oscillator path per output sample per voice (interpolation,
// sine read, amplitude, phase return) in each kernel mode, and the moment
// sources' decimator step with its undo log against copying both states. Items
// are output samples: items/s is voice-samples per second per core (64 voices at
// 48 kHz need 3.07 M/s; one voice at 384 kHz needs 0.384 M/s).
#include <benchmark/benchmark.h>

#include "orrin/base/cpu/features.hpp"
#include "orrin/synth/phase_reconstruction/decimator/bounds/target.hpp"
#include "orrin/synth/phase_reconstruction/decimator/step.hpp"
#include "orrin/synth/phase_reconstruction/interpolation/kernel.hpp"
#include "orrin/synth/phase_reconstruction/sine/kernel/packed.hpp"

#include <memory>

namespace {

using namespace orrin::synth;
using orrin::dsp::RoundedInterval;

bool mode_runs(std::uint8_t mode) {
    const orrin::CpuFeatures f = orrin::cpu_features();
    return mode == 0 || (mode == 1 && f.avx) || (mode == 2 && f.avx512f && f.avx2);
}

void BM_OscillatorPath(benchmark::State& state) {
    const auto mode = static_cast<std::uint8_t>(state.range(0));
    const bool modulated = state.range(1) != 0;
    if (!mode_runs(mode)) {
        state.SkipWithError("kernel mode not supported by this processor");
        return;
    }
    InterpolationWeights weights = build_interpolation_weights();
    SineTable table = build_sine_table();
    DecimatorLaw law = build_decimator_law();
    weights.mode = table.mode = law.mode = mode;
    auto decimator = std::make_unique<DecimatorState<double>>();
    ControlWindow window{};
    SubsampleBlock sub{};
    std::array<double, 32> phases{};
    std::array<double, 32> values{};
    const double step = 440.0 / 48000.0;
    double phase = 0.0;
    std::uint64_t n = 0;
    for (auto _ : state) {
        // Slide the window by one frame: phase, vibrato-like offset, amplitude.
        for (std::size_t i = 0; i + 3 < window.size(); ++i) window[i] = window[i + 3];
        phase += step;
        ++n;
        window[57] = phase;
        window[58] = modulated ? 0.3 * static_cast<double>(n % 97) / 97.0 : 0.0;
        window[59] = modulated ? 0.5 + 0.25 * static_cast<double>(n % 31) / 31.0 : 0.5;
        integrate_block_panels(weights, window, !modulated, sub, step);
        for (std::size_t k = 0; k < 32; ++k) phases[k] = sub[32 + k] / 6.283185307179586 + sub[k];
        run_integration_kernel(values, table.mode, table, phases);
        for (std::size_t k = 0; k < 32; ++k) values[k] = values[k] * sub[64 + k];
        benchmark::DoNotOptimize(integrate_segment(*decimator, law, values));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_OscillatorPath)->ArgsProduct({{0, 1, 2}, {0, 1}})->ArgNames({"mode", "modulated"});

std::array<double, 32> test_values() {
    std::array<double, 32> v{};
    for (std::size_t k = 0; k < 32; ++k) v[k] = 0.5 * static_cast<double>(k % 5) - 1.0;
    return v;
}

std::array<RoundedInterval, 32> test_enclosures(const std::array<double, 32>& v) {
    std::array<RoundedInterval, 32> e{};
    for (std::size_t k = 0; k < 32; ++k) e[k] = {v[k] - 1e-12, v[k] + 1e-12};
    return e;
}

// The step with its undo log of the overwritten entries.
void BM_DecimatorStepUndoLog(benchmark::State& state) {
    const DecimatorLaw law = build_decimator_law();
    auto point = std::make_unique<DecimatorState<double>>();
    auto bound = std::make_unique<DecimatorState<RoundedInterval>>();
    const auto v = test_values();
    const auto e = test_enclosures(v);
    for (auto _ : state) benchmark::DoNotOptimize(decimator_step(*point, *bound, law, v, e));
    state.SetItemsProcessed(state.iterations());
}

// The step run on copies of both states, stored back on success.
void BM_DecimatorStepCopying(benchmark::State& state) {
    const DecimatorLaw law = build_decimator_law();
    auto point = std::make_unique<DecimatorState<double>>();
    auto bound = std::make_unique<DecimatorState<RoundedInterval>>();
    auto point_copy = std::make_unique<DecimatorState<double>>();
    auto bound_copy = std::make_unique<DecimatorState<RoundedInterval>>();
    const auto v = test_values();
    const auto e = test_enclosures(v);
    for (auto _ : state) {
        *point_copy = *point;
        const auto value = integrate_segment_checked(*point_copy, law, v);
        if (value) {
            *bound_copy = *bound;
            const auto enclosure = Decimator::advance(*bound_copy, law, e);
            if (enclosure) {
                *point = *point_copy;
                *bound = *bound_copy;
                benchmark::DoNotOptimize(*enclosure);
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DecimatorStepUndoLog);
BENCHMARK(BM_DecimatorStepCopying);

}  // namespace
