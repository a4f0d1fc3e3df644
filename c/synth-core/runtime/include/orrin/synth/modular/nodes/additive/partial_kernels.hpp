// One frame of a partial bank's phases in lanes of partials, and the sums of
// several frames in lanes of samples: each lane does the scalar operations in
// the same order, so every tier gives the scalar bits. The table is chosen
// once per process.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The phase frames of several samples in turn (pm[s] the phase modulation of
// sample s), each partial's angles one after the other: for s < samples,
// angle[i·samples + s] is the angle the phase frame gives partial i.
struct PartialPhaseRun {
    const double* ratio = nullptr;
    const double* offset = nullptr;
    const double* step = nullptr;
    double* phase = nullptr;
    const double* pm = nullptr;
    double* angle = nullptr;
    std::size_t n = 0;
    std::size_t samples = 0;
};
using PartialPhaseRunKernel = void (*)(const PartialPhaseRun& run) noexcept;

// Several samples' sums in lanes of samples: for s < samples, sum[s] starts
// at +0 and adds, for k < count in order with i = sounding[k],
// factor[i]·(sin(angle[i·samples + s])·level[i]·fade[i]), the sine that of
// math::sin: each lane the node's scalar sum, operation for operation.
struct PartialSumFrame {
    const double* angle = nullptr;  // `samples` angles per partial
    const std::uint8_t* sounding = nullptr;
    const float* factor = nullptr;
    const double* level = nullptr;
    const double* fade = nullptr;
    double* sum = nullptr;
    std::size_t count = 0;
    std::size_t samples = 0;
};
using PartialSumKernel = void (*)(const PartialSumFrame& frame) noexcept;

struct PartialKernels {
    CpuTier tier = CpuTier::baseline;
    PartialStepKernel steps = nullptr;
    PartialPhaseKernel phases = nullptr;
    PartialPhaseRunKernel phase_runs = nullptr;
    PartialSumKernel sums = nullptr;
};

// One entry set per tier; a tier's entry runs only on processors with it.
const TierTable<PartialKernels>& partial_kernel_tiers() noexcept;
// The widest tier of this processor, chosen on the first call.
const PartialKernels& partial_kernels() noexcept;

}  // namespace orrin::synth
