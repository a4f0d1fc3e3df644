// The warped cosine both tremolos shape their LFO with.
#pragma once

#include <cmath>
#include <numbers>

#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::fx::tremolo {

// For a phase `a` in [0, 1): a cosine whose first half takes the share
// `symmetry` of the cycle, blended by `shape` toward the squarer 7w / (6|w| + 1).
inline double warped_cosine(double a, double symmetry, double shape) noexcept {
    const double p = symmetry;
    const double x = a < p ? 0.5 * a / p : 0.5 + 0.5 * (a - p) / (1.0 - p);
    const double w = math::cos(2.0 * std::numbers::pi * x);
    // At shape 0 the blend adds a zero to w, which is never 0 (no double is a
    // zero of the cosine): w itself, without the division.
    if (shape == 0.0 && w == w) return w;
    return w + shape * (7.0 * w / (6.0 * std::abs(w) + 1.0) - w);
}

}  // namespace orrin::fx::tremolo
