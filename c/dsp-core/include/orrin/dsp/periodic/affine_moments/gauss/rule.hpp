// The 8-point Gauss-Legendre rule on [0, 1] as stored interval bounds, its node
// maps onto an affine cell crossing, and the quadrature path of the affine cell
// moments in scalar and node-parallel form.
//
// The integrand P(u(x)) B_k(t(x)) has degree at most 14 in the rule variable
// x; the 8-point rule is exact to degree 15, so the quadrature is exact and
// every result encloses the true moments.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/periodic/affine_moments/interval/arithmetic.hpp"
#include "orrin/dsp/periodic/moment_tree/transform/bernstein.hpp"

#include <optional>

namespace orrin::dsp {

struct GaussRule8 {
    IntervalRow8 nodes{};    // enclose (1 + xi_i) / 2, ascending
    IntervalRow8 weights{};  // enclose w_i / 2; they sum to 1

    // The stored bounds, each validated (an invalid pair stops the process).
    static GaussRule8 stored() noexcept;
};

// Node i of the rule mapped onto a crossing that enters at u0, t0 and moves
// by du, dt: u_i = clamp01(u0 + du x_i), t_i = clamp01(t0 + dt x_i),
// s_i = clamp01(1 - t_i).
struct GaussNodeMaps {
    IntervalRow8 u{};
    IntervalRow8 t{};
    IntervalRow8 s{};
};
GaussNodeMaps gauss_node_maps(const IntervalRow8& nodes, RoundedInterval u0, RoundedInterval du, RoundedInterval t0,
                              RoundedInterval dt) noexcept;

// What the packed quadrature of a crossing computes before it reads the cell:
// the mapped nodes u_i and, per node, the eight factors C(7, k) t_i^k s_i^(7-k),
// ends apart. Cells crossed the same way share one frame.
struct GaussFrame {
    alignas(32) double u_lower[8];
    alignas(32) double u_upper[8];
    alignas(32) double basis_lower[8][8];  // [node][k]
    alignas(32) double basis_upper[8][8];
    double dt_lower;
    double dt_upper;
    bool plain_basis;  // no factor exactly zero, no lower end negative
};

// Builds the frame of a crossing; false below the AVX2 tier or for an input
// that is not finite and ordered.
bool gauss_frame(const GaussRule8& rule, RoundedInterval u0, RoundedInterval du, RoundedInterval t0, RoundedInterval dt,
                 GaussFrame& frame) noexcept;

// quadrature_moments_packed over a frame that gauss_frame built from the same
// rule and crossing: the same intervals bit for bit, with the frame's work
// done once for every cell that shares it.
std::optional<BernsteinMoments> quadrature_moments_framed(const GaussRule8& rule, const GaussFrame& frame,
                                                          const CellCoefficients& cell, RoundedInterval u0,
                                                          RoundedInterval du, RoundedInterval t0,
                                                          RoundedInterval dt) noexcept;

// dt * sum_i W_i P(u_i) C(7, k) t_i^k s_i^(7-k), node by node in interval
// arithmetic; absent for a non-finite value or result. Inputs are already
// range-checked by the caller.
std::optional<BernsteinMoments> quadrature_moments_scalar(const GaussRule8& rule, const CellCoefficients& cell,
                                                          RoundedInterval u0, RoundedInterval du, RoundedInterval t0,
                                                          RoundedInterval dt) noexcept;

// The same operations in the same order, eight nodes side by side with the
// packed lane kernels: the same intervals bit for bit.
std::optional<BernsteinMoments> quadrature_moments_packed(const GaussRule8& rule, const CellCoefficients& cell,
                                                          RoundedInterval u0, RoundedInterval du, RoundedInterval t0,
                                                          RoundedInterval dt) noexcept;

}  // namespace orrin::dsp
