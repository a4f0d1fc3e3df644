/*
 * Provides the two-harmonic forms built from single steps and picks the kernel set for the
 * processor's tier.
 */
#include "periodic/taylor/kernels.hpp"

#include "orrin/base/cpu/features.hpp"

namespace orrin::dsp::taylor_detail {

void pair_steps_scalar(const PairStep* steps, const RoundedInterval* row0, const RoundedInterval* row1,
                       PairSums& sums) noexcept {
    pair_step_scalar(steps[0], row0, sums);
    pair_step_scalar(steps[1], row1, sums);
}

void pair_steps_avx2(const PairStep* steps, const RoundedInterval* row0, const RoundedInterval* row1,
                     PairSums& sums) noexcept {
    pair_step_avx2(steps[0], row0, sums);
    pair_step_avx2(steps[1], row1, sums);
}

const TaylorKernels kScalarTaylorKernels{pair_step_scalar, pair_steps_scalar};

const TaylorKernels& taylor_kernels() noexcept {
    static constexpr TaylorKernels kAvx2{pair_step_avx2, pair_steps_avx2};
    // A leftover single harmonic fills only four lanes, so this tier keeps the AVX2 single step.
    static constexpr TaylorKernels kAvx512f{pair_step_avx2, pair_steps_avx512f};
    static constexpr TierTable<TaylorKernels> kTiers{kScalarTaylorKernels, kScalarTaylorKernels, kAvx2, kAvx512f};
    // The first call makes the choice; later calls return the same reference.
    static const TaylorKernels& chosen = kTiers.of(cpu_tier());
    return chosen;
}

}  // namespace orrin::dsp::taylor_detail
