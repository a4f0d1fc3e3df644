// The panel route of the phase integrator: all 32 cells of one output sample
// of a modulated two-frame mixture at the moment sources' settings, with the
// work counters per sample, and the whole moment source step around it. Arg 0: the phase follows the frequency; arg 1:
// two extra cycles per sample, so that panels are halved.
#include <benchmark/benchmark.h>

#include "../tests/phase_mixture_fixture.hpp"
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/synth/phase_reconstruction/panel/partition.hpp"
#include "orrin/synth/phase_reconstruction/source/moments/source.hpp"

#include <memory>

namespace {

using namespace orrin::synth;

void BM_IntegrateCells(benchmark::State& state) {
    const std::uint8_t mode = orrin::dsp::packed_level() != 0 ? 1 : 0;
    PartitionFixture f(mode, 0.5, state.range(0) == 0 ? 0.0 : 2.0);
    const MixtureControls controls = f.controls(PhaseMixtureSettings::moment_source(mode));
    PhaseMixtureWork total;
    for (auto _ : state) {
        // Every sample brings new channels: their lazily filled tables start empty.
        f.tables = {};
        f.whole_cell = {};
        PhaseMixtureWork work;
        benchmark::DoNotOptimize(integrate_cells(controls, f.trajectory, work));
        total.candidate_panels += work.candidate_panels;
        total.stable_panels += work.stable_panels;
        total.component_attempts += work.component_attempts;
        total.reader_polynomial_admitted_panels += work.reader_polynomial_admitted_panels;
        total.taylor_completion_attempts += work.taylor_completion_attempts;
        total.derivative_anchor_shifts += work.derivative_anchor_shifts;
        total.reader_hull_calls += work.reader_hull_calls;
    }
    const auto per_sample = [&](std::uint32_t v) {
        return benchmark::Counter(static_cast<double>(v), benchmark::Counter::kAvgIterations);
    };
    state.counters["panels"] = per_sample(total.candidate_panels);
    state.counters["stable"] = per_sample(total.stable_panels);
    state.counters["components"] = per_sample(total.component_attempts);
    state.counters["polynomial_reads"] = per_sample(total.reader_polynomial_admitted_panels);
    state.counters["completions"] = per_sample(total.taylor_completion_attempts);
    state.counters["anchor_shifts"] = per_sample(total.derivative_anchor_shifts);
    state.counters["hull_calls"] = per_sample(total.reader_hull_calls);
    state.SetItemsProcessed(state.iterations());
}

// The whole moment source per output sample on the panel route: integration,
// prefilter, alignment and the decimator step; voices per core at 48 kHz as a
// counter.
void BM_MomentSourceStep(benchmark::State& state) {
    const std::uint8_t mode = orrin::dsp::packed_level() != 0 ? 1 : 0;
    const PartitionFixture f(mode);
    const PhaseMixtureSettings settings = PhaseMixtureSettings::moment_source(mode);
    const MixtureContext context{&*f.geometry, f.controls(settings).tables, settings};
    const PrefilterLaw prefilter = PrefilterLaw::create();
    const DecimatorLaw decimator = build_decimator_law();
    auto source = std::make_unique<MomentSourceState>();
    source->alignment.emplace();
    std::array<PhaseTrajectory, 64> trajectories{};
    for (std::size_t n = 0; n < trajectories.size(); ++n) trajectories[n] = f.trajectory_at(n);
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(moment_source_step(*source, context, prefilter, decimator, trajectories[n]));
        n = (n + 1) % trajectories.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["voices_at_48k"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 48000.0, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_IntegrateCells)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MomentSourceStep)->Unit(benchmark::kMicrosecond);
