// The ladder's per-sample loop solvers and stage guards. Internal: the design
// calls them, the tests drive them with states that the public interface
// cannot reach.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "orrin/base/cpu/features.hpp"
#include "orrin/filter/ladder/core.hpp"
#include "sanitize.hpp"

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

// The stages and memos of at most kLadderLanes designs, lane i design i, a
// field's lanes adjacent: the side-by-side kernels read and write them here
// instead of in the designs, so a run of samples moves them in and out once.
// Lanes past the designs hold a loop at rest.
struct alignas(64) LadderLaneState {
    double s[4][kLadderLanes];
    double y[4][kLadderLanes];
    // The memo's y1 .. y4 and tanh of them.
    double memo_y[4][kLadderLanes];
    double memo_tanh[4][kLadderLanes];
    std::array<bool, kLadderLanes> memo_valid;
    // Whether a kernel has solved since the load (its memos are legacy ones).
    bool solved;
};

void load_lane_state(std::span<LadderDesign* const> designs, LadderLaneState& state) noexcept;
void store_lane_state(const LadderLaneState& state, std::span<LadderDesign* const> designs) noexcept;

// One legacy sample of each of several distinct saturating designs whose
// stages and memos are in `state`, solved and concluded side by side:
// *responses[i], designs[i]'s counters and lane i of the state get what
// designs[i]->process(inputs[i]) gives its response and design; the spans are
// as long as each other.
using LadderStepLanes = void (*)(std::span<LadderDesign* const> designs, std::span<const float> inputs,
                                 LadderLaneState& state, std::span<LadderResponse* const> responses) noexcept;

struct LadderKernels {
    CpuTier tier = CpuTier::baseline;
    LadderNewtonSolve newton = nullptr;
    LadderNewtonLanes newton_lanes = nullptr;
    LadderStepLanes step_lanes = nullptr;
};

// One entry set per tier; a tier's entry runs only on processors with it.
const TierTable<LadderKernels>& ladder_kernel_tiers() noexcept;
// The machine's entries, chosen once per process.
const LadderKernels& ladder_kernels() noexcept;

// LadderDesign::process_each and process_run through the given tier's entries.
void ladder_process_each(const LadderKernels& kernels, std::span<LadderDesign* const> designs,
                         std::span<const float> inputs, std::span<LadderResponse> responses) noexcept;
void ladder_process_run(const LadderKernels& kernels, std::span<LadderDesign* const> designs, std::size_t samples,
                        const LadderRunCalls& calls) noexcept;

// The parts of a design the loop solvers and the side-by-side kernels read
// and write.
struct LadderAccess {
    // The loop input: the sanitised sample times the input gain.
    static double loop_input(const LadderDesign& d, double input) noexcept {
        return sanitize_signal(input) * d.input_gain_;
    }
    static LadderLoop loop(const LadderDesign& d) noexcept { return {d.g_, d.k_, d.parameters_.saturation, d.s_}; }
    static const std::array<double, 4>& outputs(const LadderDesign& d) noexcept { return d.y_; }
    static LadderMemo& memo(LadderDesign& d) noexcept { return d.memo_; }
    // The fields the side-by-side kernels read, adjacent in the design in this
    // order (see lane_fields), so the vector tiers load them a block at a time.
    static constexpr std::size_t kSaturationField = 0, kGField = 3, kKField = 4, kInputGainField = 5, kStateFields = 6;
    // saturation, compensation, the rate, g, k, the input gain, s1 .. s4, y1 .. y4.
    static const double* lane_fields(const LadderDesign& d) noexcept {
        static_assert(offsetof(LadderDesign, g_) == offsetof(LadderDesign, parameters_) +
                                                        offsetof(LadderParameters, saturation) +
                                                        kGField * sizeof(double));
        static_assert(offsetof(LadderDesign, k_) == offsetof(LadderDesign, g_) + sizeof(double));
        static_assert(offsetof(LadderDesign, input_gain_) == offsetof(LadderDesign, k_) + sizeof(double) &&
                      kInputGainField == kKField + 1);
        static_assert(offsetof(LadderDesign, s_) == offsetof(LadderDesign, input_gain_) + sizeof(double));
        static_assert(offsetof(LadderDesign, y_) == offsetof(LadderDesign, s_) + sizeof d.s_);
        return field_at(d, offsetof(LadderDesign, parameters_) + offsetof(LadderParameters, saturation));
    }
    // s1 .. s4 then y1 .. y4.
    static double* stage_fields(LadderDesign& d) noexcept {
        return const_cast<double*>(field_at(d, offsetof(LadderDesign, s_)));
    }
    // The memo's y1 .. y4 then its tanh of them.
    static double* memo_fields(LadderDesign& d) noexcept {
        static_assert(offsetof(LadderMemo, tanh) == offsetof(LadderMemo, y) + sizeof(LadderMemo::y));
        return const_cast<double*>(field_at(d, offsetof(LadderDesign, memo_) + offsetof(LadderMemo, y)));
    }
    // A legacy conclusion made elsewhere, apart from the stages: the solve's
    // counters and `guard_events` stage guards.
    static void record(LadderDesign& d, double residual, std::uint8_t iterations, bool converged,
                       unsigned guard_events) noexcept {
        constexpr std::uint64_t kMaximum = std::numeric_limits<std::uint64_t>::max();
        record_quiet(d, residual, iterations);
        if (!converged && d.unconverged_ != kMaximum) ++d.unconverged_;
        d.guards_ = d.guards_ > kMaximum - guard_events ? kMaximum : d.guards_ + guard_events;
    }
    // record() of a converged solve without guard events.
    static void record_quiet(LadderDesign& d, double residual, std::uint8_t iterations) noexcept {
        d.residual_ = residual;
        d.iterations_ = iterations;
    }

private:
    static const double* field_at(const LadderDesign& d, std::size_t offset) noexcept {
        return reinterpret_cast<const double*>(reinterpret_cast<const unsigned char*>(&d) + offset);
    }
};

// Stage values below this magnitude flush to 0 on the legacy path.
inline constexpr double kLadderTiny = 1e-30;

inline void count_saturating(std::uint64_t& counter) noexcept {
    if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
}

// Store the solved stage value y and the next integrator state s = 2y - s,
// replacing non-finite values by 0 and clamping runaway ones; guard events are
// counted (saturating). Inline: it runs four times a sample.
inline void ladder_stage_update(double& y, double& s, std::uint64_t& guards, LadderNumerics numerics) noexcept {
    const double next = 2.0 * y - s;
    if (numerics == LadderNumerics::Binary64) {
        if (!std::isfinite(y)) {
            count_saturating(guards);
            y = 0.0;
        } else {
            if (!std::isfinite(next) || std::fabs(next) > kSignalLimit || std::fabs(y) > kSignalLimit) {
                count_saturating(guards);
            }
            y = std::clamp(y, -kSignalLimit, kSignalLimit);
        }
        s = std::isfinite(next) ? std::clamp(next, -kSignalLimit, kSignalLimit) : 0.0;
        return;
    }
    if (!std::isfinite(y) || !std::isfinite(next) || std::fabs(y) > kSignalLimit || std::fabs(next) > kSignalLimit) {
        count_saturating(guards);
    }
    y = (!std::isfinite(y) || std::fabs(y) < kLadderTiny) ? 0.0 : std::clamp(y, -kSignalLimit, kSignalLimit);
    s = (!std::isfinite(next) || std::fabs(next) < kLadderTiny) ? 0.0 : std::clamp(next, -kSignalLimit, kSignalLimit);
}

}  // namespace orrin::filter::detail
