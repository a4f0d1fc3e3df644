// Samples per second on one core of the sequential switch, the 32-lane hold
// bank, the control sequencer, the 16-segment function generator and the
// soft-synced multi-wave oscillator steps.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "orrin/synth/modular/nodes/adapters/multi_wave.hpp"
#include "orrin/synth/modular/nodes/adapters/wide_value.hpp"
#include "orrin/synth/modular/nodes/mseg/node.hpp"
#include "orrin/synth/modular/nodes/sequencer/stepping.hpp"

namespace {

using namespace orrin::synth;

// Times single steps of value and source nodes, one sample per iteration, which is why the
// iteration count alone gives the rate here. Each benchmark lays out flat parameter, input and
// output arrays by hand, builds the node state from them, and then steps that state in place. The
// array sizes follow from the lane or segment count, so a count must be changed together with its
// arrays.
void rate_counter(benchmark::State& state) {
    state.counters["samples_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SwitchStep(benchmark::State& state) {
    std::vector<double> params = {16, 0, 2, 0.5, 0.1, 1, 1, 0};
    // Eight leading values are followed by one value of 1.0 for each of the 16 lanes, 24 in all.
    params.resize(8 + 16, 1.0);
    const bool connected[4] = {true, true, false, false};
    ValueNodeState node =
        value_node_new({NodeKindCode::SequentialSwitch, 16}, std::span<const double>(params), connected);
    std::vector<double> in(4 + 16, 0.25), out(4 + 16);
    in[2] = 1.0;
    std::size_t i = 0;
    for (auto _ : state) {
        // The first input flips every 8 steps: i from 0 to 7 gives 0, 8 to 15 gives 1. It
        // therefore rises once in 16 samples, 3000 times per second of 48 kHz audio.
        in[0] = double((i++ >> 3) & 1);
        value_node_step(node, in, std::span<const double>(params), out, 48000.0f);
        benchmark::DoNotOptimize(out.data());
    }
    rate_counter(state);
}

void BM_HoldBank32Step(benchmark::State& state) {
    // One shared value comes first, then six per lane, 193 in total. Lane j starts at 1 + 6j, so
    // the last lane, 31, starts at 187 and ends at 192.
    std::vector<double> params(1 + 6 * 32, 0.0);
    for (std::size_t j = 0; j < 32; ++j) {
        params[1 + 6 * j] = double(j % 5);
        params[2 + 6 * j] = 0.5;
        params[4 + 6 * j] = 1.0;
    }
    // make_unique sets every flag to false. A plain bool array is used because std::vector<bool>
    // packs its bits and cannot back a span of bool.
    const auto connected = std::make_unique<bool[]>(3 + 3 * 32);
    ValueNodeState node = value_node_new({NodeKindCode::SampleHoldBank, 32}, std::span<const double>(params),
                                         std::span<const bool>(connected.get(), 3 + 3 * 32));
    std::vector<double> in(3 + 3 * 32, 0.3), out(2 + 4 * 32);
    in[2] = 1.0;
    std::size_t i = 0;
    for (auto _ : state) {
        // Flips every 4 steps, twice as often as in the switch benchmark, so a full cycle takes 8
        // samples.
        in[0] = double((i++ >> 2) & 1);
        value_node_step(node, in, std::span<const double>(params), out, 48000.0f);
        benchmark::DoNotOptimize(out.data());
    }
    rate_counter(state);
}

void BM_SequencerStep(benchmark::State& state) {
    std::vector<StepRecord> records(32);
    // One of the 32 records gets the skip mode, so the pattern is not made of default records
    // alone.
    records[5].mode = kStepSkip;
    SequencerState s = sequencer_new(SequencerSettings{.rate = 400.0f, .count = 32, .direction = 2}, 48000.0f);
    for (auto _ : state) benchmark::DoNotOptimize(sequencer_step(s, records, SequencerInputs{}));
    rate_counter(state);
}

void BM_FunctionGeneratorStep(benchmark::State& state) {
    // 16 curved segments looping always, so the function never settles.
    std::vector<double> p = {0.0, 1.0, 2.0, 0.0, 15.0, 0.0, 16.0, 1.0, 1.0, 0.0};
    // Appends three values per segment after the ten leading ones, 58 in total. The first runs
    // from 5 to 20, the second alternates between 1 and -1, and the third cycles from -4 to 4,
    // being 0 for i = 4 and i = 13.
    for (int i = 0; i < 16; ++i) {
        p.insert(p.end(), {5.0 + i, (i % 2) ? -1.0 : 1.0, double(i % 9) - 4.0});
    }
    NativeFunctionState s = function_generator_new_binary64(16, FunctionMode::Gated, p, 48000.0f);
    // Started once before timing; the loop then holds the first input at 1 and never starts it
    // again.
    function_generator_start(s);
    std::vector<double> in = {1.0, 0.0, 0.0, 0.0, 0.0}, out(kFunctionOutputs);
    for (auto _ : state) {
        function_generator_step(s, in, p, out, 48000.0f);
        benchmark::DoNotOptimize(out.data());
    }
    rate_counter(state);
}

void BM_MultiWaveStep(benchmark::State& state) {
    std::array<float, 15> p{2.5f, 0, 0, 1, 0.5f, 0, 1, 1, 0, 0, 0, 3, 0, 0.5f, 0};
    std::array<float, 12> in{};
    std::array<float, 11> out{};
    in[0] = 110.0f;
    // The state is built from the same parameter array that each step reads, and the loop leaves
    // parameters and inputs unchanged.
    MultiWaveState s = multi_wave_new(48000.0, SyncFilter::Cubic, p, false);
    for (auto _ : state) {
        multi_wave_step(s, in, p, out, 48000.0f);
        benchmark::DoNotOptimize(out.data());
    }
    rate_counter(state);
}

BENCHMARK(BM_SwitchStep);
BENCHMARK(BM_MultiWaveStep);
BENCHMARK(BM_FunctionGeneratorStep);
BENCHMARK(BM_HoldBank32Step);
BENCHMARK(BM_SequencerStep);

}  // namespace
