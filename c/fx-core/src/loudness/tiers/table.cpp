/*
 * Maps processor tiers to the true-peak sum kernels and keeps the one choice that later calls
 * reuse.
 */
#include "loudness/reconstruction_kernels.hpp"

namespace orrin::fx {

const TierTable<ReconstructionKernels>& reconstruction_kernel_tiers() noexcept {
    using reconstruction_detail::kReconstructionKernelsAvx;
    static constexpr ReconstructionKernels kBaseline = {CpuTier::baseline, &reconstruction_detail::window_sums,
                                                        &reconstruction_detail::window_sums_frames,
                                                        reconstruction_detail::kCentreSums};
    // Three tiers share the AVX entry, so they run identical code. The table must refer to that
    // entry rather than copy it, since its value isn't a constant expression here.
    static constexpr TierTable<ReconstructionKernels> kTiers{kBaseline, kReconstructionKernelsAvx,
                                                             kReconstructionKernelsAvx, kReconstructionKernelsAvx};
    return kTiers;
}

const ReconstructionKernels& reconstruction_kernels() noexcept {
    static const ReconstructionKernels& chosen = reconstruction_kernel_tiers().of(cpu_tier());
    return chosen;
}

}  // namespace orrin::fx
