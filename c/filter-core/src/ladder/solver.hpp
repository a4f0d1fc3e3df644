// The ladder's per-sample loop solvers and stage guards. Internal: the design
// calls them, the tests drive them with states that the public interface
// cannot reach.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/base/cpu/features.hpp"
#include "orrin/filter/ladder/core.hpp"

namespace orrin::filter::detail {

struct LadderLoop {
    double g = 0.0;
    double k = 0.0;
    double saturation = 0.0;
    std::array<double, 4> s{};
};

struct LadderSolution {
    std::array<double, 4> y{};
    // Largest |F_i| at y.
    double residual = 0.0;
    std::uint8_t iterations = 0;
    // Whether a fresh evaluation at y meets the path's tolerance.
    bool converged = false;
};

enum class LadderNumerics : std::uint8_t { Legacy, Binary64 };

// Closed form; only valid when saturation is exactly 0.
LadderSolution solve_ladder_linear(const LadderLoop& loop, double x, LadderNumerics numerics) noexcept;
// `memo` (may be null) carries the nonlinearity's values at the returned y to
// the next solve, which starts there unless the stage update moved it.
LadderSolution solve_ladder_newton(const LadderLoop& loop, double x, const std::array<double, 4>& start,
                                   LadderNumerics numerics, LadderMemo* memo = nullptr) noexcept;

// The Newton solve built for one instruction-set tier; every tier gives the
// same bits. solve_ladder_newton calls the machine's, chosen once per process.
using LadderNewtonSolve = LadderSolution (*)(const LadderLoop& loop, double x, const std::array<double, 4>& start,
                                             LadderNumerics numerics, LadderMemo* memo) noexcept;

// One loop of a side-by-side solve, from `start`.
struct LadderProblem {
    LadderLoop loop;
    double x = 0.0;
    std::array<double, 4> start{};
};

// Legacy solves of several loops (saturation not 0 in any), each solution and
// memo (entries may be null) with the bits the tier's newton gives that loop
// alone; the spans are as long as each other.
using LadderNewtonLanes = void (*)(std::span<const LadderProblem> problems, std::span<LadderMemo* const> memos,
                                   std::span<LadderSolution> solutions) noexcept;

struct LadderKernels {
    CpuTier tier = CpuTier::baseline;
    LadderNewtonSolve newton = nullptr;
    LadderNewtonLanes newton_lanes = nullptr;
};

// The machine's newton_lanes, at most kLadderLanes problems.
void solve_ladder_newton_lanes(std::span<const LadderProblem> problems, std::span<LadderMemo* const> memos,
                               std::span<LadderSolution> solutions) noexcept;

// One entry set per tier; a tier's entry runs only on processors with it.
const TierTable<LadderKernels>& ladder_kernel_tiers() noexcept;

// Store the solved stage value y and the next integrator state s = 2y - s,
// replacing non-finite values by 0 and clamping runaway ones; guard events are
// counted (saturating).
void ladder_stage_update(double& y, double& s, std::uint64_t& guards, LadderNumerics numerics) noexcept;

}  // namespace orrin::filter::detail
