// One node evaluation's overlay work (apply then restore) for dense runs of
// 3 to 32 targets, with each kernel the processor has, side by side.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "orrin/base/cpu/features.hpp"
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"

namespace {

using namespace orrin::synth;

// Each iteration times one apply followed by one restore. Setting up the plan, the layout and the
// overlay happens before the loop and stays out of the figure.
void overlay_apply_restore(benchmark::State& state) {
    using namespace modulation_kernels;
    // The first benchmark argument is an index into this array: 0 is scalar, 1 is AVX2 and 2 is
    // AVX-512.
    const RunKernel kernel = std::array{run_scalar, run_avx2, run_avx512}[static_cast<std::size_t>(state.range(0))];
    const auto k = static_cast<std::size_t>(state.range(1));
    const orrin::CpuFeatures cpu = orrin::cpu_features();
    // The processor test comes before the kernel is forced, because running an instruction set the
    // processor lacks would fault. The scalar kernel has no condition.
    if ((kernel == run_avx2 && !cpu.avx2) || (kernel == run_avx512 && !cpu.avx512f)) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    const std::vector<ParameterDescriptor> rows(k, ParameterDescriptor{"row", -1.0f, 1.0f, 0.0f, 0.0f, ParameterId(),
                                                                       ParameterUnit::Plain, ParameterScale::Linear});
    compile::ModulationTable plan;
    compile::DenseTargetRun run{{}, 0};
    // Targets alternate between the two expressions below, so k = 3 gives the list 0, 1, 0.
    for (std::size_t i = 0; i < k; ++i) run.expressions.push_back(i % 2);
    plan.dense_runs = {run};
    plan.expressions = {{{compile::SignalTerm{MappingValue::binary32(0.5f), MappingValue::binary32(0.0f), 0}}},
                        {{compile::SignalTerm{MappingValue::binary32(-0.25f), MappingValue::binary32(0.1f), 1}}}};
    ModulationLayout layout;
    layout.kind = ModulationLayout::Kind::Binary32;
    layout.binary32_bases = k;
    layout.ranges = k;
    // Each registered size is above 2, so scratch is 2 in all of them.
    layout.scratch = k > 2 ? 2 : 0;
    auto overlay = ModulationOverlay::build(plan, rows, layout, 48000.0f);
    overlay->force_kernel(kernel);
    std::vector<float> parameters(k, 0.2f);
    const std::vector<float> signals{0.3f, 0.7f};
    for (auto _ : state) {
        // Apply changes the same vector that restore then works on, so the two calls must stay
        // paired and in this order.
        overlay->apply_binary32(plan, parameters, signals);
        benchmark::DoNotOptimize(parameters.data());
        overlay->restore_binary32(plan, parameters);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(overlay_apply_restore)->ArgsProduct({{0, 1, 2}, {3, 4, 8, 16, 32}});
