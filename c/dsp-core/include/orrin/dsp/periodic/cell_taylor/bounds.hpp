// Taylor coefficients of a degree-7 cell polynomial over a sub-range of its
// cell, and a certified bound on the order-24 Taylor tail of the integrand
//   F(z) = p(xi + q(z)) * w_1(z) * ... * w_m(z)
// on the disc |z| <= x, by Cauchy's estimate on a larger disc whose radius a
// short doubling search chooses. Refusal is an absent bound, never an error.
// No allocation, no locks; the power cache is the caller's and is lent
// exclusively to each call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::dsp {

inline constexpr std::size_t kCellTaylorTerms = 8;
inline constexpr std::size_t kTrajectoryTerms = 20;
inline constexpr std::size_t kRadiusPowerSlots = 31;

using CellTaylorCoefficients = std::array<RoundedInterval, kCellTaylorTerms>;
using TrajectoryPolynomial = std::array<RoundedInterval, kTrajectoryTerms>;

// Memo of (x / 2^k)^24 for k = 0 .. 30 for one radius x. The key is set by the
// first call that can use the cache and never changes; calls with another x
// bypass it. Slots are filled on first use and never cleared.
struct RadiusPowerCache {
    std::optional<double> key;
    std::array<std::optional<RoundedInterval>, kRadiusPowerSlots> powers{};
};

struct CellRemainderBound {
    std::optional<double> bound;    // finite and >= 0 when present
    std::uint32_t evaluations = 0;  // rigorous radius evaluations made (0 .. 5)
    friend bool operator==(const CellRemainderBound&, const CellRemainderBound&) = default;
};

// T_j enclosing p^(j)(xi) / j! for every xi in [lower, upper], where p has the
// monomial coefficients c on the cell coordinate. Absent unless all inputs are
// finite, 0 <= lower <= upper <= 1, and every result end is finite.
std::optional<CellTaylorCoefficients> cell_taylor_coefficients(const std::array<double, kCellTaylorTerms>& c,
                                                               double lower, double upper) noexcept;

// B with |F(z) - sum_{m<24} F_m z^m| <= B for all |z| <= x and every choice of
// coefficients inside the given intervals. `displacement` must have an exact
// [0, 0] constant term; there must be 1 to 3 weights; 0 < x < 2^30.
CellRemainderBound cell_taylor_remainder_bound(const CellTaylorCoefficients& taylor,
                                               const TrajectoryPolynomial& displacement,
                                               std::span<const TrajectoryPolynomial> weights, RadiusPowerCache* cache,
                                               double radius) noexcept;

}  // namespace orrin::dsp
