// The per-harmonic step of the Taylor batch, on two sources at once, and its
// tiers. Each source keeps two chains of terms (even and odd orders), so a
// pair of sources fills four lanes: lane 0 and 1 the first source's even and
// odd chain, lanes 2 and 3 the second's. Step i carries every chain from
// orders 2i - 2, 2i - 1 to 2i, 2i + 1 and adds the terms to their orders'
// sums, harmonic after harmonic in the scalar order, so every tier gives the
// scalar bits. The vector units call no inline function besides intrinsics
// and the packed lane helpers.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/periodic/taylor/derivatives.hpp"

#include <cstddef>

namespace orrin::dsp::taylor_detail {

inline constexpr std::size_t kPairSteps = (kTaylorTerms + 1) / 2;  // the last odd lane is never read

// Sums of orders 2i (lanes 0, 2) and 2i + 1 (lanes 1, 3) at step i, ends apart.
struct PairSums {
    alignas(32) double lower[kPairSteps][4];
    alignas(32) double upper[kPairSteps][4];
};

// One harmonic: `start` the lanes' order-0 and order-1 terms (ends apart),
// `row` its 24 factors, `live` which lanes take part (the others' sums stay).
struct PairStep {
    alignas(32) double start_lower[4];
    alignas(32) double start_upper[4];
    bool live[4];
};

void pair_step_scalar(const PairStep& step, const RoundedInterval* row, PairSums& sums) noexcept;
// Only on processors with AVX2.
void pair_step_avx2(const PairStep& step, const RoundedInterval* row, PairSums& sums) noexcept;

// Two consecutive harmonics of the same pair, steps[0] with row0 and then
// steps[1] with row1: the sums the two single steps give, bit for bit.
void pair_steps_scalar(const PairStep* steps, const RoundedInterval* row0, const RoundedInterval* row1,
                       PairSums& sums) noexcept;
void pair_steps_avx2(const PairStep* steps, const RoundedInterval* row0, const RoundedInterval* row1,
                     PairSums& sums) noexcept;
// Only on processors with AVX-512F.
void pair_steps_avx512f(const PairStep* steps, const RoundedInterval* row0, const RoundedInterval* row1,
                        PairSums& sums) noexcept;

struct TaylorKernels {
    decltype(&pair_step_scalar) pair_step;
    decltype(&pair_steps_scalar) pair_steps;
};

extern const TaylorKernels kScalarTaylorKernels;

// The widest kernels this processor runs, chosen once per process.
const TaylorKernels& taylor_kernels() noexcept;

}  // namespace orrin::dsp::taylor_detail
