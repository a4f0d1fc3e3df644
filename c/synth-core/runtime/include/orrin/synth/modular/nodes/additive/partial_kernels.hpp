// One frame of a partial bank's phases in lanes of partials: each lane does
// the scalar partial's operations in the same order, so every tier gives the
// scalar bits. The table is chosen once per process.
#pragma once

#include <cstddef>

#include "orrin/base/cpu/features.hpp"

namespace orrin::synth {

// For i < n: step[i] = f0·ratio[i] / rate, the cycles partial i moves per
// sample, and fade[i] = partial_fade(step[i]).
struct PartialStepFrame {
    const double* ratio = nullptr;
    double* step = nullptr;
    double* fade = nullptr;
    std::size_t n = 0;
    double f0 = 0.0;
    double rate = 0.0;
};
using PartialStepKernel = void (*)(const PartialStepFrame& frame) noexcept;

// For i < n: angle[i] = ratio[i]·pm + 2π·(phase[i] + offset[i]) from the
// phase before the advance, then phase[i] = wrap_phase(phase[i] + step[i]).
struct PartialPhaseFrame {
    const double* ratio = nullptr;
    const double* offset = nullptr;
    const double* step = nullptr;
    double* phase = nullptr;
    double* angle = nullptr;
    std::size_t n = 0;
    double pm = 0.0;
};
using PartialPhaseKernel = void (*)(const PartialPhaseFrame& frame) noexcept;

struct PartialKernels {
    CpuTier tier = CpuTier::baseline;
    PartialStepKernel steps = nullptr;
    PartialPhaseKernel phases = nullptr;
};

// One entry set per tier; a tier's entry runs only on processors with it.
const TierTable<PartialKernels>& partial_kernel_tiers() noexcept;
// The widest tier of this processor, chosen on the first call.
const PartialKernels& partial_kernels() noexcept;

}  // namespace orrin::synth
