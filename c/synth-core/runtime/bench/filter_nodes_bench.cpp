// Samples per second on one core for the filter, state-variable (binary32
// and binary64) and binary64 ladder node kernels, and the
// binary64 state-variable filter's cost against the binary32 one, measured
// side by side in the same loop.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>

#include "orrin/synth/modular/nodes/filter/precise.hpp"
#include "orrin/synth/modular/nodes/filter/state_variable.hpp"

namespace {

using namespace orrin::synth;

constexpr float kRate = 48000.0f;
// Both parameter sets hold the same settings in the two widths, so the binary32 and binary64 runs
// differ in arithmetic and not in the work asked for.
const std::array<float, 8> kSvfParameters{1000.0f, 0.7071f, 1.0f, 1.0f, 0.5f, 0.25f, 3.0f, -3.0f};
const std::array<double, 8> kWideSvfParameters{1000.0, 0.7071, 1.0, 1.0, 0.5, 0.25, 3.0, -3.0};

// A sine of about 9.9 Hz at 48 kHz. The mask restarts the phase every 65536 samples, which keeps
// the argument below about 85.2 radians and the integer exactly representable as a float.
float sweep(std::uint32_t i) noexcept { return std::sin(0.0013f * float(i & 0xFFFF)); }

void BM_FilterNode(benchmark::State& state) {
    FilterNodeState s(kRate, FilterMode::Lowpass);
    const std::array<float, 3> p{1200.0f, 0.4f, 1.0f};
    NoteContext note;
    note.note = 64.0f;
    std::uint32_t i = 0;
    for (auto _ : state) {
        // The state carries over from one iteration to the next and the input keeps moving, so the
        // kernel is timed on a running signal. One iteration is one sample, hence the item count
        // below.
        const std::array<float, 3> in{sweep(++i), 0, 0};
        benchmark::DoNotOptimize(filter_node_step(s, in, p, note, kRate));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SvfNode(benchmark::State& state) {
    SvfNodeState s(kRate);
    NoteContext note;
    note.note = 64.0f;
    std::array<float, 7> out{};
    std::uint32_t i = 0;
    for (auto _ : state) {
        const std::array<float, 4> in{sweep(++i), 0, 0, 0};
        svf_node_step(s, in, kSvfParameters, note, out, kRate);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SvfNodeBinary64(benchmark::State& state) {
    NativeSvfNodeState s(kRate);
    WideNoteContext note;
    note.note = 64.0;
    std::array<double, 7> out{};
    std::uint32_t i = 0;
    for (auto _ : state) {
        // The sweep is computed in binary32 and then widened, so this kernel receives the same
        // input values as the binary32 one.
        const std::array<double, 4> in{sweep(++i), 0, 0, 0};
        svf_node_step(s, in, kWideSvfParameters, note, out, kRate);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

// Both forms run blocks of the same input in turn; the counter is the
// binary64 form's time over the binary32 form's.
void BM_SvfBinary64OverBinary32(benchmark::State& state) {
    // Each form has its own state and advances it by 256 samples per iteration, so neither
    // disturbs the other's filter memory.
    SvfNodeState narrow(kRate);
    NativeSvfNodeState wide(kRate);
    NoteContext note;
    WideNoteContext wide_note;
    std::array<float, 7> out{};
    std::array<double, 7> wide_out{};
    std::chrono::nanoseconds narrow_time{}, wide_time{};
    std::uint32_t i = 0;
    for (auto _ : state) {
        // The clock is read around whole blocks of 256 samples to keep its own cost small in the
        // result. Alternating the blocks spreads slow changes in machine speed over both forms.
        const auto t0 = std::chrono::steady_clock::now();
        for (std::uint32_t k = 0; k < 256; ++k) {
            const std::array<float, 4> in{sweep(i + k), 0, 0, 0};
            svf_node_step(narrow, in, kSvfParameters, note, out, kRate);
            benchmark::DoNotOptimize(out[0]);
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (std::uint32_t k = 0; k < 256; ++k) {
            const std::array<double, 4> in{sweep(i + k), 0, 0, 0};
            svf_node_step(wide, in, kWideSvfParameters, wide_note, wide_out, kRate);
            benchmark::DoNotOptimize(wide_out[0]);
        }
        const auto t2 = std::chrono::steady_clock::now();
        narrow_time += t1 - t0;
        wide_time += t2 - t1;
        // The index moves on only after both loops, which is what gives them identical input. When
        // it wraps at 2^32 the masked sweep carries on unbroken, since 2^32 is a multiple of
        // 65536.
        i += 256;
    }
    // The ratio is taken from the summed times, not averaged per block: 3 ms against 2 ms gives
    // 1.5. The guard avoids dividing by zero when the clock recorded no time.
    state.counters["binary64/binary32"] =
        narrow_time.count() > 0 ? double(wide_time.count()) / double(narrow_time.count()) : 0.0;
    // Each iteration runs 256 binary32 and 256 binary64 samples, so the items per second mix both
    // forms; the counter above is the figure that compares them.
    state.SetItemsProcessed(state.iterations() * 512);
}

void BM_LadderNodeBinary64(benchmark::State& state) {
    NativeLadderNodeState s(kRate, LadderMode::Lowpass);
    const std::array<double, 8> p{1200.0, 0.8, 1.0, 6.0, 1.0, 0.5, 15.0, 0.0};
    WideNoteContext note;
    note.note = 64.0;
    std::array<double, 8> out{};
    std::uint32_t i = 0;
    for (auto _ : state) {
        const std::array<double, 4> in{sweep(++i), 0, 0, 0};
        ladder_node_step_binary64(s, in, p, note, out, kRate);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_FilterNode);
BENCHMARK(BM_SvfNode);
BENCHMARK(BM_SvfNodeBinary64);
BENCHMARK(BM_SvfBinary64OverBinary32);
BENCHMARK(BM_LadderNodeBinary64);
