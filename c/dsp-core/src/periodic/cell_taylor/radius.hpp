// Shared pieces of the Cauchy tail bounds: the start radius, the candidate
// radii, t^N with the power cache, and Horner sums over coefficient magnitudes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/periodic/cell_taylor/bounds.hpp"

namespace orrin::dsp::detail {

inline constexpr double kMaxRadius = 1073741824.0;  // 2^30

// The smallest power of two above x (1 when x < 1); absent when x >= 2^30.
std::optional<double> start_radius(double x) noexcept;

struct CandidateRadii {
    std::array<double, 5> radii{};
    std::size_t count = 0;
};

// R, max(R, r/2), r, min(2r, 2^30), min(4r, 2^30), each radius once.
CandidateRadii candidate_radii(double start, double found) noexcept;

// k when rho is exactly 2^k with 0 <= k <= 30.
std::optional<unsigned> power_of_two_exponent(double rho) noexcept;

// [1, 1] multiplied `order` times by t, taken from the cache when the order is
// 24 and the cache can serve x at rho.
RoundedInterval tail_power(RoundedInterval t, std::uint64_t order, RadiusPowerCache* cache, double x,
                           double rho) noexcept;

// sum_j c_j rho^j over non-negative point coefficients as an interval: Horner
// from the top with the point rho, skipping the scale while the sum is zero.
RoundedInterval magnitude_horner(std::span<const double> c, double rho) noexcept;

// magnitude_horner at up to eight radii at once, out[i] at rho[i], with the
// same bits; the radii side by side on processors that have the lanes.
void magnitude_horners(std::span<const double> c, std::span<const double> rho, std::span<RoundedInterval> out) noexcept;

// Plain binary64 value and rho times the derivative of sum_j c_j rho^j.
struct ValueAndGrowth {
    double value = 0.0;
    double scaled_derivative = 0.0;
};
ValueAndGrowth plain_horner(std::span<const double> c, double rho) noexcept;

// plain_horner at up to eight radii at once, with the same bits, but for the
// sign of a NaN.
void plain_horners(std::span<const double> c, std::span<const double> rho, std::span<double> value,
                   std::span<double> scaled_derivative) noexcept;

// Magnitudes of the interval coefficients, zero beyond the input.
template <std::size_t N>
std::array<double, N> magnitudes_of(std::span<const RoundedInterval> p) noexcept {
    std::array<double, N> m{};
    for (std::size_t j = 0; j < p.size() && j < N; ++j) m[j] = p[j].magnitude();
    return m;
}

// Index of the last entry that is not exactly [0, 0]; 0 when there is none.
std::size_t degree_of(std::span<const RoundedInterval> p) noexcept;

bool all_exactly_zero(std::span<const RoundedInterval> p) noexcept;
bool all_ends_finite(std::span<const RoundedInterval> p) noexcept;

}  // namespace orrin::dsp::detail
