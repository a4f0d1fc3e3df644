/*
 * Hands out one set of partial kernels for the running CPU's tier, looked up on the first call and
 * kept for later ones.
 */
#include "lanes.hpp"

namespace orrin::synth {

using namespace partial_kernel_detail;

const TierTable<PartialKernels>& partial_kernel_tiers() noexcept {
    static constexpr PartialKernels kScalar = kernels_of<lanes::Scalar>(CpuTier::baseline);
    // Two neighbouring tiers share the AVX set.
    static constexpr TierTable<PartialKernels> kTiers{kScalar, kPartialKernelsAvx, kPartialKernelsAvx,
                                                      kPartialKernelsAvx512f};
    return kTiers;
}

const PartialKernels& partial_kernels() noexcept {
    static const PartialKernels& chosen = partial_kernel_tiers().of(cpu_tier());
    return chosen;
}

}  // namespace orrin::synth
