// The graph return decimator's tap sums over a run of outputs, one output per
// lane: each lane does the scalar sum's operations in its order, so every tier
// gives the bits of ReturnDecimator::process. The outputs of a run do not feed
// each other (no feedback), which is what lets them run side by side; each
// stage's chain of adds stays as long as the scalar one. The table is chosen
// once per process.
#pragma once

#include <cstddef>

#include "orrin/base/cpu/features.hpp"

namespace orrin::synth {

// A stage's input, deinterleaved into its pairs: seconds[q] and firsts[q] are
// the second and the first value of pair q − h, where h is the stage's
// history (23 pairs for the half-band stage, 39 for the final one), so a run
// reads both arrays with unit stride. Both must be readable up to 8 values
// past the run's last pair (those lanes are computed and dropped).
struct ReturnTapRun {
    const double* taps = nullptr;  // the stage's coefficients, in tap order
    const double* seconds = nullptr;
    const double* firsts = nullptr;
    double* out = nullptr;
    std::size_t count = 0;
};
using ReturnTapKernel = void (*)(const ReturnTapRun& run) noexcept;

struct ReturnKernels {
    CpuTier tier = CpuTier::baseline;
    // out[n] = 0.5·firsts[12 + n] + Σ_{i<24} taps[i]·seconds[23 + n − i]: the
    // half-band output after pair n.
    ReturnTapKernel halfband = nullptr;
    // out[n] = Σ_{k<79} taps[k]·(k even ? seconds : firsts)[39 + n − ⌊k/2⌋]:
    // the final output after pair n.
    ReturnTapKernel final_stage = nullptr;
};

// One entry set per tier; a tier's entry runs only on processors with it.
const TierTable<ReturnKernels>& return_kernel_tiers() noexcept;
// The widest tier of this processor, chosen on the first call.
const ReturnKernels& return_kernels() noexcept;

}  // namespace orrin::synth
