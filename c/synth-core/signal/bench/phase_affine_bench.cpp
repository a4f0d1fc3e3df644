// The moment source per output sample on the affine route (integrate,
// prefilter, align, decimator step) for a steady tone: arg 0 read by the
// affine reader, arg 1 by the harmonic carrier (no reader views). The worst
// cases at the limits: the reader sweeping close to 128 table cells per cell
// through four components, and the carrier summing the richest level's 127
// harmonics of two frames. Voices per core at 48 kHz as a counter.
#include <benchmark/benchmark.h>

#include "../tests/affine_fixture.hpp"
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/synth/phase_reconstruction/source/moments/source.hpp"

#include <memory>

namespace {

using namespace orrin::synth;

void run(benchmark::State& state, const AffineFixture& f, bool views, double increment, double frequency) {
    const std::uint8_t mode = orrin::dsp::packed_level() != 0 ? 1 : 0;
    const PhaseMixtureSettings settings = PhaseMixtureSettings::moment_source(mode);
    MixtureContext context = f.context(settings);
    if (!views) context.tables.views = {};
    const PrefilterLaw prefilter = PrefilterLaw::create();
    const DecimatorLaw decimator = build_decimator_law();
    auto source = std::make_unique<MomentSourceState>();
    source->alignment.emplace();
    double phase = 0.3;
    std::uint64_t pieces = 0, harmonics = 0, failures = 0;
    for (auto _ : state) {
        const PhaseTrajectory t = AffineFixture::steady(increment, phase, 0.8, 0.25, frequency);
        const auto out = moment_source_step(*source, context, prefilter, decimator, t);
        benchmark::DoNotOptimize(out);
        failures += out ? 0 : 1;
        pieces += source->work.reader_cell_pieces + source->work.reader_moment_cells;
        harmonics += source->work.affine_harmonics;
        phase += increment;
        if (phase > 1e6) phase = 0.3;
    }
    const auto per_sample = [&](std::uint64_t v) {
        return benchmark::Counter(static_cast<double>(v), benchmark::Counter::kAvgIterations);
    };
    state.counters["table_cells"] = per_sample(pieces);
    state.counters["harmonics"] = per_sample(harmonics);
    state.counters["failures"] = per_sample(failures);
    state.SetItemsProcessed(state.iterations());
    state.counters["voices_at_48k"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 48000.0, benchmark::Counter::kIsRate);
}

void BM_AffineSteadyTone(benchmark::State& state) {
    const AffineFixture f;
    run(state, f, state.range(0) == 0, 440.0 / 48000.0, 440.0);
}

void BM_AffineWorstCase(benchmark::State& state) {
    const AffineFixture f;
    if (state.range(0) == 0) {
        // 440 Hz blends levels 2 and 3; the larger table sets the sweep.
        const std::size_t level = f.geometry->level_for(440.0);
        const double n = static_cast<double>(f.tables.view(level, 0)->size());
        run(state, f, true, 120.0 * 32.0 / n, 440.0);
    } else {
        run(state, f, false, 60.0 / 48000.0, 60.0);
    }
}

}  // namespace

BENCHMARK(BM_AffineSteadyTone)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AffineWorstCase)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
