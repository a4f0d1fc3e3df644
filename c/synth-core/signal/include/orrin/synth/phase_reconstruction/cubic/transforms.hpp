// Cubic polynomial transforms of the phase kernels: re-centring a cubic and the
// weighted pair the compiler's kernel plans evaluate.
#pragma once

#include <array>
#include <utility>

namespace orrin::synth {

// c0 + c1 t + c2 t^2 + c3 t^3.
using Cubic = std::array<double, 4>;

// The same cubic in u where t = e + a u.
Cubic shift_scale_cubic(const Cubic& c, double e, double a) noexcept;

// (y, x) with x = (c2 w3 + c0 w2) w1 and y = ((c3 w6 + c1 w5) w4 + x) * 2 w0.
std::pair<double, double> weighted_cubic_pair(const Cubic& c, const std::array<double, 7>& w) noexcept;

}  // namespace orrin::synth
