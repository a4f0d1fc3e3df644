#include "periodic/taylor/kernels.hpp"

#include "orrin/base/cpu/features.hpp"

namespace orrin::dsp::taylor_detail {

const TaylorKernels kScalarTaylorKernels{pair_step_scalar};

const TaylorKernels& taylor_kernels() noexcept {
    static constexpr TaylorKernels kAvx2{pair_step_avx2};
    static constexpr TierTable<TaylorKernels> kTiers{kScalarTaylorKernels, kScalarTaylorKernels, kAvx2, kAvx2};
    static const TaylorKernels& chosen = kTiers.of(cpu_tier());
    return chosen;
}

}  // namespace orrin::dsp::taylor_detail
