/*
 * Two neighbouring tiers share the AVX kernels. The entry for the tier cpu_tier() gives is looked
 * up on the first call, and later calls return that same reference.
 */
#include "lanes.hpp"

namespace orrin::synth {

using namespace return_kernel_detail;

const TierTable<ReturnKernels>& return_kernel_tiers() noexcept {
    static constexpr ReturnKernels kScalar = kernels_of<lanes::Scalar>(CpuTier::baseline);
    static constexpr TierTable<ReturnKernels> kTiers{kScalar, kReturnKernelsAvx, kReturnKernelsAvx,
                                                     kReturnKernelsAvx512f};
    return kTiers;
}

const ReturnKernels& return_kernels() noexcept {
    static const ReturnKernels& chosen = return_kernel_tiers().of(cpu_tier());
    return chosen;
}

}  // namespace orrin::synth
