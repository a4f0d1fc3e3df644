// Samples per second on one core for the wavefolder, slew (binary32 and
// binary64), noise and filter bank node kernels, side by side in one run.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "orrin/synth/modular/nodes/adapters/bank.hpp"
#include "orrin/synth/modular/nodes/adapters/noise.hpp"
#include "orrin/synth/modular/nodes/adapters/slew_node.hpp"
#include "orrin/synth/modular/nodes/wavefolder/node.hpp"

namespace {

using namespace orrin::synth;

// A slow sine test signal between -2.5 and 2.5. One cycle takes about 4833 samples, roughly 10 Hz
// at 48 kHz. The mask restarts it every 65536 samples, which keeps the argument small enough for
// float precision; as that is not a whole number of cycles, the signal jumps there from about
// -0.91 to 0.
float sweep(std::uint32_t i) noexcept { return 2.5f * std::sin(0.0013f * float(i & 0xFFFF)); }

// The sine from sweep is computed inside the loop, so its cost is part of the figure, as it is in
// the slew and filter bank runs.
void BM_Wavefolder(benchmark::State& state) {
    WavefolderState s;
    const std::array<float, 7> p{2.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    std::array<float, 4> out{};
    std::uint32_t i = 0;
    for (auto _ : state) {
        const std::array<float, 6> in{sweep(++i), 0, 0, 0, 0, 0};
        wavefolder_step(s, in, p, out, 48000.0f);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Slew(benchmark::State& state) {
    const std::array<float, 6> p{120.0f, 250.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    // The state is built from the same p and rate that each step is given.
    SlewNodeState s = slew_node_new(SlewLawMode::TimeConstants, p, 48000.0f);
    std::array<float, 5> out{};
    std::uint32_t i = 0;
    for (auto _ : state) {
        const std::array<float, 6> in{sweep(++i), 0, 0, 0, 0, 0};
        slew_node_step(s, in, p, out, 48000.0f);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SlewBinary64(benchmark::State& state) {
    // The numbers equal those of BM_Slew, so the two rows compare float with double. The input is
    // still computed as float and then widened.
    const std::array<double, 6> p{120.0, 250.0, 0.0, 0.0, 1.0, 0.0};
    SlewNodeState s = slew_node_new(SlewLawMode::TimeConstants, p, 48000.0f);
    std::array<double, 5> out{};
    std::uint32_t i = 0;
    for (auto _ : state) {
        const std::array<double, 6> in{double(sweep(++i)), 0, 0, 0, 0, 0};
        slew_node_step(s, in, p, out, 48000.0f);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Noise(benchmark::State& state) {
    const std::array<float, 8> p{1.0f, -3.0103f, 20.0f, 20000.0f, 1000.0f, 1.0f, 0.0f, 0.0f};
    ColoredNoiseState s = noise_node_new(state.range(0) != 0, 8, 1, p, 48000.0f);
    std::array<float, 3> out{};
    // The input never changes, so it is built once outside the loop.
    const std::array<float, 6> in{0, 0, 0, 0, 0, 1};
    for (auto _ : state) {
        noise_node_step(s, in, p, out, 48000.0f);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FilterBank(benchmark::State& state) {
    std::array<float, 34> p{};
    p[1] = 7.0f;
    p[2] = 1.0f;
    p[3] = 100.0f;
    p[4] = 7500.0f;
    p[6] = 1.0f;
    // Entries 8 to 21 are set to 1, and the 12 centres follow at 22 to 33, which fills the array
    // exactly.
    for (std::size_t k = 8; k < 22; ++k) p[k] = 1.0f;
    // Every second centre doubles, as in 125, 250, 500 and 175, 350, 700, so neighbours lie about
    // half an octave apart.
    const float centres[12] = {125, 175, 250, 350, 500, 700, 1000, 1400, 2000, 2800, 4000, 5600};
    for (std::size_t k = 0; k < 12; ++k) p[22 + k] = centres[k];
    FilterBankNodeState s(48000.0f);
    NoteContext note;
    note.note = 60.0f;
    std::array<float, 15> out{};
    std::uint32_t i = 0;
    for (auto _ : state) {
        std::array<float, 18> in{};
        in[0] = sweep(++i);
        filter_bank_step(s, in, p, note, out, 48000.0f);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Wavefolder);
BENCHMARK(BM_Slew);
BENCHMARK(BM_SlewBinary64);
// The argument is the first flag of noise_node_new: 0 passes false and 1 passes true.
BENCHMARK(BM_Noise)->ArgName("physical")->Arg(0)->Arg(1);
BENCHMARK(BM_FilterBank);

}  // namespace
