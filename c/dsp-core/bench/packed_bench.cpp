// Scalar versus packed interval polynomial steps: items per second are lane
// steps per second.
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/dsp/enclosure/packed/horner/evaluate.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using orrin::dsp::RoundedInterval;

// Gives each lane its own narrow, positive, ordered interval: lane 0 gets [0.125, 0.125 + 1e-9]
// and lane 7 gets [1, 1 + 1e-9].
std::vector<RoundedInterval> coefficients(std::size_t lanes) {
    std::vector<RoundedInterval> c(lanes);
    for (std::size_t i = 0; i < lanes; ++i) {
        c[i] = {0.125 * double(i + 1), 0.125 * double(i + 1) + 1e-9};
    }
    return c;
}

// Returns true when the benchmark has been marked as skipped, and the caller must then return
// before its timed loop. Level 0 never skips, so the scalar rows run on every processor.
bool skip_without_vectors(benchmark::State& state, std::uint8_t level) {
    if (level != 0 && orrin::dsp::packed_level() == 0) {
        state.SkipWithError("processor lacks AVX2");
        return true;
    }
    return false;
}

// Arg 0: lanes; arg 1: packed level (0 scalar, 1 vector).
void BM_HornerStep(benchmark::State& state) {
    const auto lanes = static_cast<std::size_t>(state.range(0));
    const auto level = static_cast<std::uint8_t>(state.range(1));
    if (skip_without_vectors(state, level)) return;
    const auto c = coefficients(lanes);
    // The accumulators carry over from one iteration to the next and are never reset. With x near
    // 0.5, a Horner recurrence acc * x + c settles instead of growing: lane 0 tends to about 0.125
    // / (1 - 0.5) = 0.25, so long runs stay in the ordinary finite range.
    std::vector<RoundedInterval> acc(lanes, {0.0, 0.0});
    const RoundedInterval x{0.49, 0.51};
    for (auto _ : state) {
        orrin::dsp::horner_step(level, c, acc, x);
        benchmark::DoNotOptimize(acc.data());
    }
    // Counting lanes as well as iterations makes the rates for 8, 16 and 24 lanes comparable: 1000
    // iterations over 16 lanes count as 16000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lanes));
}

void BM_AccumulateScaled(benchmark::State& state) {
    const auto lanes = static_cast<std::size_t>(state.range(0));
    const auto level = static_cast<std::uint8_t>(state.range(1));
    if (skip_without_vectors(state, level)) return;
    const auto c = coefficients(lanes);
    std::vector<RoundedInterval> acc(lanes, {1.0, 1.0});
    // A tiny multiplier that straddles zero: for lane 7, whose coefficient is about 1, the product
    // spans roughly [-1e-12, 1e-12], which is small beside the starting value of 1.
    const RoundedInterval x{-1e-12, 1e-12};
    for (auto _ : state) {
        orrin::dsp::accumulate_scaled_intervals(level, c, acc, x);
        benchmark::DoNotOptimize(acc.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lanes));
}

void BM_AccumulateSymmetric(benchmark::State& state) {
    const auto lanes = static_cast<std::size_t>(state.range(0));
    const auto level = static_cast<std::uint8_t>(state.range(1));
    if (skip_without_vectors(state, level)) return;
    const auto p = coefficients(lanes);
    // Equal in value to p but held in its own buffer, so the kernel reads two separate arrays.
    const auto q = coefficients(lanes);
    std::vector<RoundedInterval> acc(lanes, {1.0, 1.0});
    for (auto _ : state) {
        orrin::dsp::accumulate_symmetric(level, p, q, acc, 1e-12);
        benchmark::DoNotOptimize(acc.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lanes));
}

void lanes_by_level(benchmark::internal::Benchmark* b) {
    for (int lanes : {8, 16, 24}) {
        for (int level : {0, 1}) {
            // The order must match the benchmarks, which read range(0) as lanes and range(1) as
            // level. The loops register six pairs, with scalar and packed next to each other for
            // each lane count.
            b->Args({lanes, level});
        }
    }
    b->ArgNames({"lanes", "packed"});
}

BENCHMARK(BM_HornerStep)->Apply(lanes_by_level);
BENCHMARK(BM_AccumulateScaled)->Apply(lanes_by_level);
BENCHMARK(BM_AccumulateSymmetric)->Apply(lanes_by_level);

}  // namespace
