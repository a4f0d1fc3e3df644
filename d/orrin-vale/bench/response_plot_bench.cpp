// The module response plots: each plotted kind computed on a cache miss (the
// comb at its largest, 513 + 2000 frequencies, beside the same magnitudes
// evaluated alone), a cache hit (its allocations counted), and every module of
// the 28 factory patches in one pass through a fresh cache.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/synth/comb/resonator_response.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/workbench/graph/paint/response_plot.hpp"

namespace {

using namespace orrin;
using synth::NodeKind;
using synth::ParameterCode;

// The plot calls take the compiled patch and its design together, so the two travel as a pair and
// must come from the same patch.
struct Compiled {
    synth::Patch design;
    synth::compile::CompiledPatchHandle compiled;
};

// Module 1 of the kind into the output.
Compiled one_module(const NodeKind& kind, std::vector<std::pair<synth::ParameterId, float>> values) {
    synth::Patch p;
    p.name = "plot";
    synth::NodeSpec source;
    // The benchmarks ask for module 1 by number, so this id must stay in step with them.
    source.id = synth::NodeId{1};
    source.kind = kind;
    for (const auto& [parameter, value] : values)
        source.parameters.set(parameter, synth::MappingValue::binary32(value));
    synth::NodeSpec out;
    out.id = synth::NodeId{2};
    out.kind = NodeKind(synth::NodeKindCode::Output);
    p.nodes = {source, out};
    // Joins index 0 of the source to index 0 of the output module, which p.output names as well.
    p.cables.push_back({synth::Endpoint{synth::NodeId{1}, 0}, synth::Endpoint{synth::NodeId{2}, 0}});
    p.output = synth::NodeId{2};
    // Compiled before the return moves p away; the other order would compile an emptied patch.
    auto compiled = synth::compile::compile_patch(p, nullptr, nullptr);
    return {std::move(p), std::move(compiled).value()};
}

std::vector<std::pair<synth::ParameterId, float>> sixty_four_segments() {
    std::vector<std::pair<synth::ParameterId, float>> values;
    for (std::uint8_t i = 0; i < 64; ++i) {
        values.push_back({{ParameterCode::SegmentTime, i}, 20.0f + i});
        values.push_back({{ParameterCode::SegmentValue, i}, (i % 2) ? 0.2f : 0.9f});
        // Cycles through nine curves from -4 to 4: i = 0 gives -4, i = 8 gives 4 and i = 9 starts
        // again at -4.
        values.push_back({{ParameterCode::SegmentCurve, i}, static_cast<float>(i % 9) - 4.0f});
    }
    return values;
}

// The comb tuned to its 20 Hz floor: 400 harmonic groups below 8000 Hz.
Compiled deepest_comb() {
    // The ratio is taken against 440 Hz: 440 * (20 / 440) = 20 Hz. With 8000 / 20 = 400 groups,
    // the 2000 harmonic points come to five per group.
    return one_module(NodeKind::comb_resonator(20, synth::CombMode::DecayPositive),
                      {{ParameterCode::Ratio, 20.0f / 440.0f}});
}

Compiled plotted(int which) {
    // The numbers must match the order of kNames and the range registered for BM_ResponsePlotMiss.
    switch (which) {
        case 0:
            return one_module(NodeKind::oscillator(synth::OscillatorWaveform::Pulse), {{ParameterCode::Ratio, 3.0f}});
        case 1: return one_module(NodeKind(synth::NodeKindCode::MultiWaveOscillator), {});
        case 2: return one_module(NodeKind::lfo(synth::LfoShape::Triangle), {});
        case 3: return one_module(NodeKind(synth::NodeKindCode::ContourEnvelope), {});
        case 4:
            return one_module(NodeKind(synth::NodeKindCode::Wavefolder),
                              {{ParameterCode::Drive, 32.0f}, {ParameterCode::Threshold, 0.013f}});
        case 5: return deepest_comb();
        // The 64 here has to agree with the number of segments sixty_four_segments fills in.
        default: return one_module(NodeKind::function_generator(64, synth::FunctionMode::Gated), sixty_four_segments());
    }
}

const char* const kNames[] = {
    "pulse oscillator",          "multi-wave",     "triangle LFO", "contour", "wavefolder, fold every 0.013",
    "comb 2000 harmonic points", "64-segment MSEG"};

void BM_ResponsePlotMiss(benchmark::State& state) {
    // Built and compiled before the loop, so only the plot is timed.
    const Compiled m = plotted(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    std::size_t points = 0;
    for (auto _ : state) {
        // Calls the plot function directly instead of going through ResponsePlotCache, so each
        // iteration computes the plot anew.
        const auto plot = vale::workbench::module_response_plot(m.compiled, 1, m.design, 48000);
        // A module without a plot reports 0 points. Otherwise only the first curve is counted.
        points = plot ? plot->curves.front().size() : 0;
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
}

// Peer: the comb's magnitudes at the same frequencies, nothing else.
void BM_PeerCombMagnitudesAlone(benchmark::State& state) {
    const auto layout = synth::CombMemoryLayout::create(48000.0, 20).value();
    const synth::CombSettings raw{20.0, 0.8, 0.25, 1000.0, 1.0, 1.0, 1.0};
    const auto design = synth::resonator_response::design(layout, synth::CombMode::DecayPositive, raw);
    // Uses the plot's own frequency helper with the same 8000 Hz top, once and untimed, so the
    // loop holds nothing but the magnitudes.
    const auto frequencies = vale::workbench::loop_response_frequencies(8000.0, design.frequency);
    for (auto _ : state) {
        double sum = 0.0;
        for (const double f : frequencies) sum += synth::resonator_response::magnitude(design, raw, f);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["points"] = static_cast<double>(frequencies.size());
}

void BM_ResponsePlotCacheHit(benchmark::State& state) {
    const Compiled m = deepest_comb();
    vale::workbench::ResponsePlotCache cache;
    // The first get fills the cache before counting starts; the loop repeats the same arguments
    // and so measures hits only.
    benchmark::DoNotOptimize(cache.get(m.compiled, 1, m.design, 48000));
    const std::uint64_t before = bench_allocations();
    for (auto _ : state) benchmark::DoNotOptimize(cache.get(m.compiled, 1, m.design, 48000));
    state.counters["allocations/hit"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
}

void BM_FactoryPatchesPlots(benchmark::State& state) {
    std::vector<Compiled> patches;
    for (const auto& factory : synth::presets::factory_patches()) {
        synth::Patch design = factory.build();
        // Compile first, then move the design into the list, as the compile still reads it.
        auto compiled = synth::compile::compile_patch(design, nullptr, nullptr).value();
        patches.push_back({std::move(design), std::move(compiled)});
    }
    std::size_t plots = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter shows the plots of one pass and not a running total.
        plots = 0;
        for (const Compiled& p : patches) {
            // A new cache for each patch on each pass, so no plot is reused from another patch or
            // an earlier pass. Creating and destroying it is timed too.
            vale::workbench::ResponsePlotCache cache;
            for (const synth::NodeSpec& node : p.design.nodes) {
                // A null result means the module has no plot; the comparison adds 1 or 0.
                plots += cache.get(p.compiled, node.id.value, p.design, 48000) != nullptr;
            }
        }
        benchmark::DoNotOptimize(plots);
    }
    state.counters["plots"] = static_cast<double>(plots);
}

}  // namespace

// DenseRange includes both ends, giving the seven arguments 0 to 6. A new kind needs a case, a
// name and a larger end together: plotted() would send an unknown number to its default, but
// kNames would be read past its end.
BENCHMARK(BM_ResponsePlotMiss)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerCombMagnitudesAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResponsePlotCacheHit);
BENCHMARK(BM_FactoryPatchesPlots)->Unit(benchmark::kMicrosecond);
