// Cost of compiling a maximal patch (128 nodes, 512 cables, 2048 modulation
// routes, 8 macros with 512 routes) without and with a budget, and of the
// asset claim of four moment-source wavetables prepared fresh and reused.
#include <benchmark/benchmark.h>

#include "orrin/synth/modular/compile/compile.hpp"

namespace {

using namespace orrin;
using namespace orrin::synth;

MappingValue f32(float v) { return MappingValue::binary32(v); }

// The totals are one output, one oscillator and 126 filters for 128 nodes, and 511 looped cables
// plus the one into the output for 512.
Patch maximal_patch() {
    Patch p;
    p.schema_version = 46;
    NodeSpec out;
    out.id = NodeId{200};
    out.kind = NodeKind(NodeKindCode::Output);
    p.nodes.push_back(out);
    p.output = out.id;
    NodeSpec osc;
    osc.id = NodeId{0};
    osc.kind = NodeKind::oscillator(OscillatorWaveform::Saw);
    p.nodes.push_back(osc);
    for (std::uint32_t i = 1; i <= 126; ++i) {
        NodeSpec filter;
        filter.id = NodeId{i};
        filter.kind = NodeKind::filter(FilterMode::Lowpass);
        p.nodes.push_back(filter);
    }
    for (std::uint32_t k = 0; k < 511; ++k) {
        // Each cable runs from a lower id to a higher one, so the graph has no cycle, and the step
        // grows by one every 100 cables, so no pair repeats. For k = 510 the cable goes from 10 to
        // 16.
        const std::uint32_t from = k % 100;
        p.cables.push_back(
            Cable{Endpoint{NodeId{from}, 0}, Endpoint{NodeId{from + 1 + k / 100}, 0}, f32(0.5f), f32(0.0f)});
    }
    p.cables.push_back(Cable{Endpoint{NodeId{126}, 0}, Endpoint{out.id, 0}, f32(1.0f), f32(0.0f)});
    const ParameterId cutoff(ParameterCode::Cutoff);
    for (std::uint32_t k = 0; k < 2048; ++k) {
        // The target stays within ids 1 to 126, which are the filters, the nodes given a cutoff to
        // modulate. The value k differs per route, so no two routes are identical.
        p.modulations.push_back(ParameterModulation{Endpoint{NodeId{0}, 0}, ParameterKey{NodeId{1 + k % 126}, cutoff},
                                                    f32(static_cast<float>(k)), f32(0.0f)});
    }
    for (std::uint32_t m = 0; m < 8; ++m) {
        MacroSpec macro{.id = m, .name = "macro", .value = f32(0.5f), .routes = {}};
        for (std::uint32_t r = 0; r < 64; ++r) {
            // The index m * 64 + r runs on from one macro to the next, and since 64 is below 126
            // no macro targets the same filter twice.
            macro.routes.push_back(MacroRoute{ParameterKey{NodeId{1 + (m * 64 + r) % 126}, cutoff}, f32(10.0f)});
        }
        p.macros.push_back(std::move(macro));
    }
    return p;
}

void compile_maximal_patch(benchmark::State& state) {
    const Patch patch = maximal_patch();
    const bool budgeted = state.range(0) != 0;
    // One budget serves all iterations. Each program is destroyed at the end of its pass and gives
    // back its share, so the budget does not fill up as the loop runs.
    dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    for (auto _ : state) {
        auto program = compile::compile_patch(patch, nullptr, budgeted ? &budget : nullptr);
        if (!program) state.SkipWithError(program.error().message().c_str());
        benchmark::DoNotOptimize(program);
    }
}

Patch moment_wavetables() {
    Patch p;
    p.schema_version = 46;
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Four frames of 2048 samples, constant within a table but different between tables.
        p.wavetables.push_back(
            WavetableSpec{i, std::vector(4, std::vector<float>(2048, 0.25f * static_cast<float>(i)))});
        NodeSpec table;
        table.id = NodeId{i};
        table.kind = NodeKind::wavetable(i);
        // A wavetable gets a reconstruction mixture only when a node with this law reads it, so
        // this setting brings the mixture work into the measurement.
        table.phase_source_law = PhaseSourceLaw::Moment20;
        p.nodes.push_back(table);
    }
    return p;
}

void claim_moment_wavetables(benchmark::State& state) {
    const Patch patch = moment_wavetables();
    const bool reuse = state.range(0) != 0;
    // The earlier claim is made outside the timed loop and outlives it, as the reusing runs point
    // into it.
    auto first_plan = compile::prepare_patch_sources(patch, nullptr);
    const auto earlier = compile::claim_assets(*first_plan, patch, nullptr);
    for (auto _ : state) {
        const compile::ClaimedAssets* prepared = reuse ? &*earlier : nullptr;
        auto plan = compile::prepare_patch_sources(patch, prepared);
        // With no lease passed, this call builds whatever cannot be reused, without accounting.
        // The sources are therefore built here, after the previous call has checked them and
        // gathered their definitions.
        auto claimed = compile::claim_assets(*plan, patch, prepared);
        benchmark::DoNotOptimize(claimed);
    }
}

}  // namespace

BENCHMARK(compile_maximal_patch)->Arg(0)->Arg(1)->ArgName("budget");
BENCHMARK(claim_moment_wavetables)->Arg(0)->Arg(1)->ArgName("reuse");
