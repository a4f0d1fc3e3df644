#include "ladder/newton_lanes.hpp"

#include "orrin/base/assert.hpp"

namespace orrin::filter::detail {

const TierTable<LadderKernels>& ladder_kernel_tiers() noexcept {
    static constexpr LadderKernels kScalar = ladder_kernels_of<lanes::Scalar>(CpuTier::baseline);
    static constexpr TierTable<LadderKernels> kTiers{kScalar, kLadderKernelsAvx, kLadderKernelsAvx,
                                                     kLadderKernelsAvx512f};
    return kTiers;
}

LadderSolution solve_ladder_newton(const LadderLoop& loop, double x, const std::array<double, 4>& start,
                                   LadderNumerics numerics, LadderMemo* memo) noexcept {
    static const LadderNewtonSolve chosen = ladder_kernel_tiers().of(cpu_tier()).newton;
    return chosen(loop, x, start, numerics, memo);
}

const LadderKernels& ladder_kernels() noexcept {
    static const LadderKernels& chosen = ladder_kernel_tiers().of(cpu_tier());
    return chosen;
}

void solve_ladder_newton_lanes(std::span<const LadderProblem> problems, std::span<LadderMemo* const> memos,
                               std::span<LadderSolution> solutions) noexcept {
    check(problems.size() <= kLadderLanes && memos.size() == problems.size() && solutions.size() == problems.size(),
          "index out of bounds");
    static const LadderNewtonLanes chosen = ladder_kernel_tiers().of(cpu_tier()).newton_lanes;
    chosen(problems, memos, solutions);
}

}  // namespace orrin::filter::detail
