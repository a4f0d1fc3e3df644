// Fast affine cell moments: the moments of cell_affine_moments computed in
// plain binary64 at the midpoints of the inputs, each widened by one a-priori
// bound G that covers the rounding of that arithmetic and the input widths.
// The caller tries this first and falls back to cell_affine_moments when the
// result is absent. Pure, no allocation, safe on the audio thread.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/periodic/moment_tree/transform/bernstein.hpp"

#include <optional>

namespace orrin::dsp {

struct TablePiece;

// A: bound of |P| on [0, 1]; L: bound of |P'| there (a moment tree's value and
// slope bounds).
struct FastMomentBounds {
    double value = 0.0;
    double slope = 0.0;
};

std::optional<BernsteinMoments> cell_affine_moments_fast(FastMomentBounds bounds, const TablePiece& cell,
                                                         RoundedInterval u0, RoundedInterval u1, RoundedInterval t0,
                                                         RoundedInterval t1) noexcept;

// m = 0.5 b + 0.5 a clamped into [a, b], r = max(up(m - a), up(b - m)) with an
// exactly zero difference kept at 0. A reversed input stops the process.
MidRad point_mid_rad(RoundedInterval x) noexcept;

// up(up(r + 2^-53) + 2^-51); the first sum is exactly 2^-53 for r = 0.
double radius_with_rounding(double r) noexcept;

// G = F (V + Dt (A + V)) + eps A + 128 * 2^-1074, with
// V = 2^-49 A + 32 * 2^-1074 + L rho_u and Dt = 14 rho_t + tau + (1 + Dt) 2^-47,
// every operation rounded upward.
double fast_moment_error_bound(double value_bound, double slope_bound, double rho_u, double rho_t, double epsilon,
                               double span) noexcept;

}  // namespace orrin::dsp
