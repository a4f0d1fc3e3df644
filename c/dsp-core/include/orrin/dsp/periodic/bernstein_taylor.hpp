// Taylor coefficients of the degree-7 Bernstein polynomials about a point:
// B_r,7(e + s) = C(7, r) (e + s)^r (1 - e - s)^(7 - r) in powers of s, as
// outward-rounded intervals. Pure, allocation-free.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::dsp {

// Absent when r > 7 or e is not finite or outside [0, 1].
std::optional<std::array<RoundedInterval, 8>> bernstein_taylor_coefficients(std::size_t r, double e) noexcept;

}  // namespace orrin::dsp
