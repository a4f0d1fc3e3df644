// Certified bound on the Taylor tail of one harmonic along a phase trajectory:
//   F(z) = A exp(i 2 pi n q(z)) w_1(z) ... w_m(z),
// truncated after N terms, on the disc |z| <= x. Cauchy's estimate on a disc
// of radius rho > x, with |F| <= A prod w_k(rho) exp(2 pi n S(rho)) there and
// S(rho) = sum_{j>=1} |Q_j| rho^j. Refusal is an absent bound; callers fall
// back to other methods. No allocation; the plan and the power cache are
// borrowed exclusively for the call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orrin/dsp/cauchy/cache/phase_plan.hpp"
#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/periodic/cell_taylor/bounds.hpp"

namespace orrin::dsp {

struct CauchyBoundContext {
    // Memo of the trajectory; when present, `phase` must be its polynomial.
    PhasePlan* plan = nullptr;
    // The harmonic under which the plan's exponential memo is stored (set to n).
    std::uint64_t plan_harmonic = 0;
    // N, the number of Taylor terms kept: 1 .. 64.
    std::uint64_t order = 24;
    // Used only when N = 24.
    RadiusPowerCache* power_cache = nullptr;
};

inline constexpr std::uint64_t kMaxHarmonicNumber = std::uint64_t{1} << 53;

// B >= |F(z) - sum_{m<N} F_m z^m| for every |z| <= x and every choice of
// coefficients inside the given intervals; finite and non-negative. Needs
// A >= 0 and x >= 0 finite, a phase of 1 .. 20 coefficients, 0 .. 3 weights
// of 1 .. 20 coefficients each (no weight means a factor of 1), n <= 2^53 and
// x < 2^30 unless the tail is trivially empty.
std::optional<double> harmonic_remainder_bound(double amplitude, double radius, std::span<const RoundedInterval> phase,
                                               std::span<const std::span<const RoundedInterval>> weights,
                                               std::uint64_t harmonic, CauchyBoundContext& context) noexcept;

}  // namespace orrin::dsp
