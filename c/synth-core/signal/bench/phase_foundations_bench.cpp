// Per-sample preparation of the phase integrator: trajectory checks with the
// channel polynomials, and the re-centring of one degree-19 channel through
// the packed row Horner against the scalar per-order loop.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/synth/phase_reconstruction/channels.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"

namespace {

using namespace orrin::synth;

PhaseTrajectory modulated() {
    PhaseTrajectory t;
    double phase = 0.0;
    for (std::size_t k = 0; k < kTrajectoryKnots; ++k) {
        const double s = std::sin(0.03 * static_cast<double>(k));
        phase += 0.01 * (1.0 + 0.05 * s);
        t.knots[k] = {phase, 0.3 * s, 0.5 + 0.25 * s, 0.5 + 0.4 * s, 480.0 * (1.0 + 0.05 * s)};
    }
    return t;
}

void BM_PrepareTrajectoryAndChannels(benchmark::State& state) {
    const PhaseTrajectory t = modulated();
    for (auto _ : state) {
        const auto p = prepare_trajectory(t);
        benchmark::DoNotOptimize(prepare_channels(*p));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TaylorShift(benchmark::State& state) {
    const bool packed = state.range(0) != 0;
    const auto p = prepare_trajectory(modulated());
    const auto ch = prepare_channels(*p);
    FullChannelTable table{};
    const ChannelView view(ch->channels[0].coefficients(), table, TableShape::Full, ch->channels[0].degree);
    const Enclosure x{0.1, 0.1 + 1.0 / 64.0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.taylor_shift(packed, x));
    }
    state.SetLabel(packed ? (orrin::dsp::packed_level() != 0 ? "packed" : "packed (scalar machine)") : "scalar");
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PrepareTrajectoryAndChannels);
BENCHMARK(BM_TaylorShift)->Arg(0)->Arg(1);

}  // namespace
