/*
 * Gathers the per-tier kernel sets into one table and picks the entry for the running processor.
 */
#include "ladder/newton_lanes.hpp"

#include "orrin/base/assert.hpp"

namespace orrin::filter::detail {

const TierTable<LadderKernels>& ladder_kernel_tiers() noexcept {
    static constexpr LadderKernels kScalar = ladder_kernels_of<lanes::Scalar>(CpuTier::baseline);
    static constexpr TierTable<LadderKernels> kTiers{kScalar, kLadderKernelsAvx, kLadderKernelsAvx2,
                                                     kLadderKernelsAvx512f};
    return kTiers;
}

LadderSolution solve_ladder_newton(const LadderLoop& loop, double x, const std::array<double, 4>& start,
                                   LadderNumerics numerics, LadderMemo* memo) noexcept {
    // Initialised on the first call, thread-safely, and kept for the life of the process; holding
    // the function pointer itself spares later calls the tier lookup. Since tiers agree bit for
    // bit, the choice affects speed only.
    static const LadderNewtonSolve chosen = ladder_kernel_tiers().of(cpu_tier()).newton;
    return chosen(loop, x, start, numerics, memo);
}

const LadderKernels& ladder_kernels() noexcept {
    static const LadderKernels& chosen = ladder_kernel_tiers().of(cpu_tier());
    return chosen;
}

}  // namespace orrin::filter::detail
