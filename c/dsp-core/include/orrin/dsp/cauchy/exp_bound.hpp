// Certified upper bound of exp(u) for a non-negative exponent: the growth
// factor of a harmonic on a disc in the harmonic Cauchy bounds.
#pragma once

#include <optional>

namespace orrin::dsp {

// A value e >= exp(u) for the exact exponential of the binary64 input, computed
// by argument halving, a degree-12 Taylor sum with a geometric tail bound and
// repeated squaring, every step rounded upward. Exactly 1.0 for u = +0 and -0.
// Absent (no certificate) for a negative, NaN or infinite u, for u > 1024, and
// when the bound overflows (u above about 709.78). Pure; no allocation.
std::optional<double> exp_upper_bound(double u) noexcept;

}  // namespace orrin::dsp
