// The stereo crossover's run, one table entry per processor tier: its five
// sections in four stages a frame apart. Each tier does the frame split's
// operations on each value in the same order, so every tier gives its bits;
// the AVX tier only encodes them with three operands. The table is chosen
// once per process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "orrin/base/cpu/features.hpp"
#include "orrin/fx/multiband/crossover.hpp"

namespace orrin::fx {

// crossover_split_run over `frames` frames (the section states in `c`).
using CrossoverRunKernel = void (*)(StereoCrossover& c, const WideFrame* in, StereoBands* out,
                                    std::size_t frames) noexcept;

struct CrossoverKernels {
    CpuTier tier = CpuTier::baseline;
    CrossoverRunKernel run = nullptr;
};

const TierTable<CrossoverKernels>& crossover_kernel_tiers() noexcept;
// The widest tier of this processor, chosen on the first call.
const CrossoverKernels& crossover_kernels() noexcept;

namespace crossover_detail {

extern const CrossoverKernels kCrossoverKernelsAvx;

namespace {

using Pair = StereoCrossover::Pair;
using PairBits = std::int64_t __attribute__((vector_size(16)));

// filter::flush_subnormal64 in each lane: +0 for a subnormal, anything else
// (-0 and NaN too) unchanged; written here so that no inline function of
// another unit is compiled into a tier's object.
inline Pair flush_pair(Pair v) noexcept {
    const PairBits bits = reinterpret_cast<PairBits>(v);
    const Pair magnitude = reinterpret_cast<Pair>(bits & std::numeric_limits<std::int64_t>::max());
    const PairBits subnormal = (magnitude < std::numeric_limits<double>::min()) & (magnitude != 0.0);
    return reinterpret_cast<Pair>(bits & ~subnormal);
}

template <class T>
struct SectionOutputs {
    T band;
    T low;
};

// The binary64 state-variable tick, the new integrators flushed by `flush`.
template <class T, class Flush>
[[gnu::always_inline]] inline SectionOutputs<T> section_tick(const filter::SvfDesign64& d, T& ic1, T& ic2, T x,
                                                             Flush flush) noexcept {
    const T v = x - ic2;
    const T band = d.a1 * ic1 + d.a2 * v;
    const T low = ic2 + d.a2 * ic1 + d.a3 * v;
    ic1 = flush(2.0 * band - ic1);
    ic2 = flush(2.0 * low - ic2);
    return {band, low};
}

template <class T>
[[gnu::always_inline]] inline T section_all_pass(const filter::SvfDesign64& section, T v, T band) noexcept {
    return v - 2.0 * section.k * band;
}

// The frame split in four stages a frame apart, so that one step's sections
// are independent and only each section's own recurrence is serial: section
// 0 takes frame i, section 1 frame i - 1, sections 2 and 4 frame i - 2,
// section 3 frame i - 3. Each value sees the frame split's operations.
inline void split_run(StereoCrossover& c, const WideFrame* in, StereoBands* out, std::size_t n) noexcept {
    const std::array<filter::SvfDesign64, 5>& d = c.sections;
    std::array<Pair, 5> ic1 = c.ic1;
    std::array<Pair, 5> ic2 = c.ic2;
    const auto flush = [](Pair v) { return flush_pair(v); };
    Pair low0{};      // section 0's low-pass, for section 1
    Pair pass0{};     // section 0's all-pass
    Pair low1{};      // the first split's low band
    Pair high1{};     // and its high band
    Pair band_low{};  // the low band
    Pair low2{};      // section 2's low-pass, for section 3
    Pair pass2{};     // section 2's all-pass
    // The stages run last to first, each reading what the one before left a step earlier.
    const auto step = [&](std::size_t i, bool first, bool second, bool third, bool fourth)
        __attribute__((always_inline)) {
        if (fourth) {
            const Pair mid = section_tick(d[3], ic1[3], ic2[3], low2, flush).low;
            const Pair high = pass2 - mid;
            out[i - 3] = {{band_low[0], mid[0], high[0]}, {band_low[1], mid[1], high[1]}};
        }
        if (third) {
            const SectionOutputs<Pair> two = section_tick(d[2], ic1[2], ic2[2], high1, flush);
            low2 = two.low;
            pass2 = section_all_pass(d[2], high1, two.band);
            band_low = section_all_pass(d[4], low1, section_tick(d[4], ic1[4], ic2[4], low1, flush).band);
        }
        if (second) {
            low1 = section_tick(d[1], ic1[1], ic2[1], low0, flush).low;
            high1 = pass0 - low1;
        }
        if (first) {
            const Pair x = {static_cast<float>(in[i].left), static_cast<float>(in[i].right)};
            const SectionOutputs<Pair> zero = section_tick(d[0], ic1[0], ic2[0], x, flush);
            low0 = zero.low;
            pass0 = section_all_pass(d[0], x, zero.band);
        }
    };
    std::size_t i = 0;
    for (; i < n && i < 3; ++i) step(i, true, i >= 1, i >= 2, false);
    for (; i < n; ++i) step(i, true, true, true, true);
    for (; i < n + 3; ++i) step(i, false, i >= 1 && i - 1 < n, i >= 2 && i - 2 < n, i >= 3);
    c.ic1 = ic1;
    c.ic2 = ic2;
}

}  // namespace
}  // namespace crossover_detail
}  // namespace orrin::fx
