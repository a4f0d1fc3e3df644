// Per-cell moment costs: the interval paths (scalar and packed), the fast
// bounded path, and a moment-tree block re-based onto a span.
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/dsp/periodic/affine_moments/cell.hpp"
#include "orrin/dsp/periodic/affine_moments/fast.hpp"
#include "orrin/dsp/periodic/entry/table.hpp"
#include "orrin/dsp/periodic/moment_tree/tree.hpp"

#include <benchmark/benchmark.h>

namespace {

using orrin::dsp::RoundedInterval;

// All three benchmarks below measure this one cell, so a change here moves all their figures
// together.
constexpr orrin::dsp::CellCoefficients kCell{0.5, -1, 2, 0.25, 0.1, -3, 1, 0.75};

// Arg 0: 0 scalar, 1 packed; arg 1: 0 partial crossing (quadrature), 1 whole sample.
void BM_CellAffineMoments(benchmark::State& state) {
    const bool packed = state.range(0) != 0;
    // SkipWithError does not leave the function, so the return is needed to keep the packed path
    // from running on a processor without it. The scalar runs never take this branch.
    if (packed && orrin::dsp::packed_level() == 0) {
        state.SkipWithError("processor lacks AVX2");
        return;
    }
    const bool whole = state.range(1) != 0;
    // Built once, ahead of the timed loop, so the table's construction is not counted.
    const auto table = orrin::dsp::AffineMomentTable::build();
    // The whole-sample case runs from [0, 0] to [1, 1]; the partial case runs from 0.2 to 0.7.
    // Both ends of each interval are equal, so no input width enters the measurement.
    const RoundedInterval t0 = whole ? RoundedInterval::zero() : RoundedInterval{0.2, 0.2};
    const RoundedInterval t1 = whole ? RoundedInterval::point(1) : RoundedInterval{0.7, 0.7};
    for (auto _ : state) {
        benchmark::DoNotOptimize(orrin::dsp::cell_affine_moments(table, kCell, packed, RoundedInterval{0.1, 0.1},
                                                                 RoundedInterval{0.9, 0.9}, t0, t1));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CellAffineMoments)->ArgsProduct({{0, 1}, {0, 1}});

void BM_CellAffineMomentsFast(benchmark::State& state) {
    orrin::dsp::TablePiece piece;
    // Cell and interval arguments match the partial case of BM_CellAffineMoments, so the two
    // timings can be compared directly.
    piece.c = kCell;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orrin::dsp::cell_affine_moments_fast(
            {8.6, 40.0}, piece, RoundedInterval{0.1, 0.1}, RoundedInterval{0.9, 0.9}, RoundedInterval{0.2, 0.2},
            RoundedInterval{0.7, 0.7}));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CellAffineMomentsFast);

void BM_SpanMoments(benchmark::State& state) {
    const auto matrix = orrin::dsp::MomentMatrix::build();
    // The node is copied out before timing starts, so the loop measures only span_moments
    // re-basing it onto 0.2 to 0.7.
    const auto node = *orrin::dsp::cell_moments(kCell, matrix);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            orrin::dsp::MomentTree::span_moments(node, false, RoundedInterval{0.2, 0.2}, RoundedInterval{0.7, 0.7}));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpanMoments);

}  // namespace
