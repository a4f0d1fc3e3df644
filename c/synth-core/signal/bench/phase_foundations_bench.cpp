// Per-sample preparation of the phase integrator: trajectory checks with the
// channel polynomials, and the re-centring of one degree-19 channel through
// the packed row Horner against the scalar per-order loop.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/synth/phase_reconstruction/channels.hpp"
#include "orrin/synth/phase_reconstruction/solve/amplitude.hpp"
#include "orrin/synth/phase_reconstruction/taylor/batch.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"

namespace {

using namespace orrin::synth;

// One slow sine s drives every field of a knot. The phase step 0.01 and the frequency 480 carry
// the same factor 1 + 0.05·s, so their ratio stays 48000 at every knot and phase and frequency
// agree; change one and the other must follow.
PhaseTrajectory modulated() {
    PhaseTrajectory t;
    double phase = 0.0;
    for (std::size_t k = 0; k < kTrajectoryKnots; ++k) {
        const double s = std::sin(0.03 * static_cast<double>(k));
        // The phase is advanced before it is stored, so the first knot, where s is 0, holds 0.01
        // and not 0.
        phase += 0.01 * (1.0 + 0.05 * s);
        t.knots[k] = {phase, 0.3 * s, 0.5 + 0.25 * s, 0.5 + 0.4 * s, 480.0 * (1.0 + 0.05 * s)};
    }
    return t;
}

void BM_PrepareTrajectoryAndChannels(benchmark::State& state) {
    // Built once before the loop, so the sines of the test signal are not timed.
    const PhaseTrajectory t = modulated();
    for (auto _ : state) {
        const auto p = prepare_trajectory(t);
        benchmark::DoNotOptimize(prepare_channels(*p));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TaylorShift(benchmark::State& state) {
    const bool packed = state.range(0) != 0;
    const PhaseTrajectory trajectory = modulated();  // the prepared trajectory refers to it
    const auto p = prepare_trajectory(trajectory);
    const auto ch = prepare_channels(*p);
    FullChannelTable table{};
    const ChannelView view(ch->channels[0].coefficients(), table, TableShape::Full, ch->channels[0].degree);
    const Enclosure x{0.1, 0.1 + 1.0 / 64.0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.taylor_shift(packed, x));
    }
    // Asking for the packed path on a machine whose packed level is 0 gets a label of its own, so
    // that its time is not read as a packed result.
    state.SetLabel(packed ? (orrin::dsp::packed_level() != 0 ? "packed" : "packed (scalar machine)") : "scalar");
    state.SetItemsProcessed(state.iterations());
}

// A source of 64 harmonics falling off as 1 / k.
struct BenchSource {
    std::vector<orrin::dsp::HarmonicCoefficient> harmonics;
    orrin::dsp::HarmonicTable table;
    HarmonicSource record;

    // The record points at this object's own table, so a copied BenchSource would still refer to
    // the one it was copied from. The benchmarks therefore keep one instance in place and use its
    // record by address.
    BenchSource() : harmonics(64), table(*orrin::dsp::HarmonicTable::build(64, 64 * 384, std::nullopt)) {
        // Index k holds harmonic k + 1: the first pair is {0.3, 0.1}, the last {0.0046875,
        // 0.0015625}.
        for (std::size_t k = 0; k < harmonics.size(); ++k) harmonics[k] = {0.3 / double(k + 1), 0.1 / double(k + 1)};
        record.coefficients = harmonics;
        record.factors = &table;
        record.phase_scale = table.two_pi();
        // tgamma(j + 1) is j!, so order j gets 1e6 · 402^j / j!: 1e6 for order 0, 4.02e8 for order
        // 1 and about 8.08e10 for order 2.
        for (std::size_t j = 0; j < kTaylorOrders; ++j)
            record.bounds[j] = 1e6 * std::pow(402.0, double(j)) / std::tgamma(j + 1.0);
    }
};

void BM_TaylorBatch(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the table is then built once, outside the timed loop.
    static const BenchSource source;
    const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
    // All four slots share one record, and n, from 1 to 4, is passed beside them. An item is one
    // call whatever n is, so items/s counts batches, not sources.
    const std::array<const HarmonicSource*, 4> sources{&source.record, &source.record, &source.record, &source.record};
    double phase = 0.1;
    for (auto _ : state) {
        // The start moves by 1e-3 and the interval is 1e-4 wide, so successive calls get disjoint
        // intervals and never repeat the previous input.
        phase += 1e-3;
        benchmark::DoNotOptimize(build_taylor_batch(sources, n, phase, phase + 1e-4));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SolveAmplitude(benchmark::State& state) {
    static const BenchSource source;
    const PhaseTrajectory trajectory = modulated();  // the prepared trajectory refers to it
    const auto p = prepare_trajectory(trajectory);
    const auto polynomials = prepare_channels(*p);
    std::array<FullChannelTable, 4> tables{};
    WholeCellRows whole;
    ControlChannels set;
    for (std::size_t c = 0; c < 4; ++c) {
        set.views[c] = ChannelView(polynomials->channels[c].coefficients(), tables[c], TableShape::Full,
                                   polynomials->channels[c].degree);
    }
    set.errors = polynomials->errors;
    // The set keeps a plain pointer to this local, which must therefore outlive every use of the
    // set below.
    set.whole_cell = &whole;
    std::array<Enclosure, 8> lanes{};
    // Every lane holds the same interval of zero width, the single point 0.125.
    lanes.fill({0.125, 0.125});
    const auto cell = build_cell_controls(set, 7, lanes, 0.0, 0.5);
    const std::array<AmplitudeFactor, 1> factors{AmplitudeFactor{{0.5, 0.5}, {0.5, 0.5}, 1}};
    for (auto _ : state) {
        // A new cache for every solve: one kept across iterations could hand later solves the work
        // of the first. The cell itself is built once above and is not timed.
        PhaseCauchyCache cache(*cell);
        benchmark::DoNotOptimize(solve_amplitude(set, *cell, source.record, factors, 1, cache));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PrepareTrajectoryAndChannels);
BENCHMARK(BM_TaylorBatch)->DenseRange(1, 4);
BENCHMARK(BM_SolveAmplitude);
BENCHMARK(BM_TaylorShift)->Arg(0)->Arg(1);

}  // namespace
