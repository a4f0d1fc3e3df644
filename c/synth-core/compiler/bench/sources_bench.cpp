// Planning the sources of a patch that holds the most a patch may (16
// wavetables of 4096 samples, four of them moment-read, 16 spectra of 256
// partials, 16 samples of 131072 points): fresh, and again unchanged after the
// first plan was admitted. Planning builds nothing either way; the unchanged
// re-plan adds only the bitwise asset definition comparisons to the checks (both about
// 2.5 ms here, mostly validating and comparing the 2M sample points).
#include <benchmark/benchmark.h>

#include <cmath>

#include "orrin/synth/modular/compile/assets/sources.hpp"

namespace {

using namespace orrin;
using namespace orrin::synth;

Patch largest_source_patch() {
    Patch p;
    for (std::uint32_t id = 0; id < 16; ++id) {
        std::vector<float> frame(4096);
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<float>(std::sin(0.0015 * (i * (id + 1))));
        p.wavetables.push_back(WavetableSpec{id, {std::move(frame)}});
        p.spectra.push_back(SpectrumSpec{id, std::vector(4, std::vector(64, SpectralPartial{1.0f, 0.25f, 0.0f}))});
        SampleSpec sample;
        sample.id = id;
        sample.pcm.assign(131072, 0.125f);
        p.samples.push_back(std::move(sample));
        if (id < 4) {
            NodeSpec node;
            node.id = NodeId{id};
            node.kind = NodeKind::wavetable(id);
            node.phase_source_law = PhaseSourceLaw::Moment20;
            p.nodes.push_back(node);
        }
    }
    return p;
}

void plan_largest_sources(benchmark::State& state) {
    const Patch patch = largest_source_patch();
    const dsp::SynthesisBudget budget({std::uint64_t{1} << 32, 1'000'000});
    std::optional<compile::PreviousSources> previous;
    if (state.range(0) != 0) {
        auto plan = compile::plan_sources(patch, nullptr, budget);
        auto lease = budget.reserve(plan->total.bytes, plan->total.allocations);
        previous = compile::admit_source_plan(patch, *plan, budget, std::move(*lease)).value();
    }
    for (auto _ : state) {
        auto plan = compile::plan_sources(patch, previous ? &*previous : nullptr, budget);
        benchmark::DoNotOptimize(plan);
    }
}

}  // namespace

BENCHMARK(plan_largest_sources)->Arg(0)->Arg(1)->ArgName("unchanged")->Unit(benchmark::kMicrosecond);
