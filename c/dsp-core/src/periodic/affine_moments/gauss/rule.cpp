/*
 * Integrates a cell polynomial of degree seven against the eight Bernstein functions of degree
 * seven along a straight crossing, using eight-point Gauss quadrature in interval arithmetic. The
 * crossing gives each node a u, where the polynomial is evaluated, and a t, whose powers and those
 * of 1 - t form the Bernstein products. Weighted products are summed node by node, and the sums
 * are then scaled by dt. The scalar route handles one node at a time, while the packed route works
 * on all nodes in lanes. The framed route uses geometry prepared beforehand by gauss_frame and
 * falls back to the packed route when its kernel declines.
 */
#include "orrin/dsp/periodic/affine_moments/gauss/rule.hpp"

#include "orrin/dsp/enclosure/packed/horner/evaluate.hpp"
#include "orrin/dsp/periodic/affine_moments/gauss/rows/x86.hpp"
#include "periodic/affine_moments/gauss/frame/kernel.hpp"

#include <cmath>

namespace orrin::dsp {

namespace {

// Holds plain ends only; GaussRule8::stored() turns them into intervals through
// RoundedInterval::require.
struct StoredBound {
    double node_lower;
    double node_upper;
    double weight_lower;
    double weight_upper;
};

// Each pair encloses the exact node (1 + xi_i) / 2 and weight w_i / 2 of the
// Legendre rule on [-1, 1].
constexpr StoredBound kRule8[8] = {
    {0.019855071751231856, 0.019855071751231912, 0.050614268145187685, 0.05061426814518857},
    {0.10166676129318658, 0.10166676129318664, 0.11119051722668596, 0.11119051722668846},
    {0.2372337950418355, 0.23723379504183556, 0.1568533229389428, 0.15685332293894452},
    {0.40828267875217505, 0.4082826787521751, 0.1813418916891809, 0.18134189168918108},
    {0.5917173212478248, 0.591717321247825, 0.1813418916891809, 0.18134189168918108},
    {0.7627662049581644, 0.7627662049581645, 0.1568533229389428, 0.15685332293894452},
    {0.8983332387068134, 0.8983332387068135, 0.11119051722668596, 0.11119051722668846},
    {0.9801449282487681, 0.9801449282487682, 0.050614268145187685, 0.05061426814518857},
};

// Outward rounding can push an end slightly past 0 or 1. Cutting it back loses no true value as
// long as the exact coordinate lies in [0, 1].
RoundedInterval clamp01(RoundedInterval x) noexcept { return interval_clamp(x, 0.0, 1.0); }

// The factor dt is common to every node, so it is applied once to the finished sums instead of
// inside each weight.
std::optional<BernsteinMoments> scaled_result(RoundedInterval dt, const IntervalRow8& acc) noexcept {
    BernsteinMoments sums;
    sums.entries = acc;
    return finite_moments(scale_moments(sums, dt));
}

}  // namespace

// Nodes and weights are those for [0, 1], so the eight weights add up to about 1, not 2, and no
// further halving belongs in the quadrature.
GaussRule8 GaussRule8::stored() noexcept {
    GaussRule8 rule;
    for (std::size_t i = 0; i < 8; ++i) {
        rule.nodes[i] =
            RoundedInterval::require(kRule8[i].node_lower, kRule8[i].node_upper, "stored Gauss-Legendre node");
        rule.weights[i] =
            RoundedInterval::require(kRule8[i].weight_lower, kRule8[i].weight_upper, "stored Gauss-Legendre weight");
    }
    return rule;
}

GaussNodeMaps gauss_node_maps(const IntervalRow8& nodes, RoundedInterval u0, RoundedInterval du, RoundedInterval t0,
                              RoundedInterval dt) noexcept {
    GaussNodeMaps maps;
    const RoundedInterval one = RoundedInterval::point(1.0);
    for (std::size_t i = 0; i < 8; ++i) {
        maps.u[i] = clamp01(interval_add_exact_zero(u0, interval_mul_exact_zero(du, nodes[i])));
        maps.t[i] = clamp01(interval_add_exact_zero(t0, interval_mul_exact_zero(dt, nodes[i])));
        // s is derived from the clamped t, and negate_finite checks that its input is finite and
        // ordered, so the clamp has to come first.
        const RoundedInterval minus_t = negate_finite(maps.t[i]);
        // When t is exactly zero, s is the exact point 1 and the interval addition is skipped.
        maps.s[i] = minus_t.is_exactly_zero() ? one : clamp01(interval_add(one, minus_t));
    }
    return maps;
}

// Completes polynomial value, powers and accumulation for one node before moving to the next, and
// always takes the scalar row form.
std::optional<BernsteinMoments> quadrature_moments_scalar(const GaussRule8& rule, const CellCoefficients& cell,
                                                          RoundedInterval u0, RoundedInterval du, RoundedInterval t0,
                                                          RoundedInterval dt) noexcept {
    const GaussNodeMaps maps = gauss_node_maps(rule.nodes, u0, du, t0, dt);
    IntervalRow8 acc{};
    for (std::size_t i = 0; i < 8; ++i) {
        RoundedInterval p = RoundedInterval::point(cell[7]);
        // Horner steps for k = 6 down to 0; the decrement inside the test lets the unsigned index
        // stop after 0.
        for (std::size_t k = 7; k-- > 0;) {
            p = interval_add_exact_zero(interval_mul_exact_zero(p, maps.u[i]), RoundedInterval::point(cell[k]));
        }
        if (!p.has_finite_ends()) {
            return std::nullopt;
        }
        IntervalRow8 tpow{};
        IntervalRow8 spow{};
        // Power zero is the exact point 1 even where t or s is zero, so the end rows k = 0 and k =
        // 7 keep their full value there.
        tpow[0] = spow[0] = RoundedInterval::point(1.0);
        for (std::size_t k = 1; k < 8; ++k) {
            tpow[k] = interval_mul_exact_zero(tpow[k - 1], maps.t[i]);
            spow[k] = interval_mul_exact_zero(spow[k - 1], maps.s[i]);
        }
        const RoundedInterval wv = interval_mul_exact_zero(rule.weights[i], p);
        accumulate_bernstein_row(false, tpow, spow, acc, wv);
    }
    return scaled_result(dt, acc);
}

// Same quadrature with the loops exchanged: each lane is a node, and each step advances all eight
// nodes together.
std::optional<BernsteinMoments> quadrature_moments_packed(const GaussRule8& rule, const CellCoefficients& cell,
                                                          RoundedInterval u0, RoundedInterval du, RoundedInterval t0,
                                                          RoundedInterval dt) noexcept {
    const GaussNodeMaps maps = gauss_node_maps(rule.nodes, u0, du, t0, dt);
    const IntervalRow8 zeros{};

    // P at every node: seven lane-wise Horner steps.
    IntervalRow8 p;
    p.fill(RoundedInterval::point(cell[7]));
    for (std::size_t k = 7; k-- > 0;) {
        IntervalRow8 c;
        c.fill(RoundedInterval::point(cell[k]));
        horner_step_lanes(maps.u, c, p);
    }

    // Powers: by_power[k][i] = t_i^k (and s_i^k).
    std::array<IntervalRow8, 8> tby{};
    std::array<IntervalRow8, 8> sby{};
    tby[0].fill(RoundedInterval::point(1.0));
    sby[0].fill(RoundedInterval::point(1.0));
    // Each power starts as a copy of the one below and is multiplied in place; adding the zero row
    // turns the Horner step into a plain product.
    for (std::size_t k = 1; k < 8; ++k) {
        tby[k] = tby[k - 1];
        sby[k] = sby[k - 1];
        horner_step_lanes(maps.t, zeros, tby[k]);
        horner_step_lanes(maps.s, zeros, sby[k]);
    }

    IntervalRow8 wv = rule.weights;
    // Forms weight times polynomial value for every node, so p must have finished all its Horner
    // steps by now.
    horner_step_lanes(p, zeros, wv);
    for (const RoundedInterval& v : p) {
        if (!v.has_finite_ends()) {
            return std::nullopt;
        }
    }

    IntervalRow8 acc{};
    for (std::size_t i = 0; i < 8; ++i) {
        IntervalRow8 tpow;
        IntervalRow8 spow;
        for (std::size_t k = 0; k < 8; ++k) {
            // Turns the tables from one row per power into one row per node, which is the layout
            // the row accumulator reads.
            tpow[k] = tby[k][i];
            spow[k] = sby[k][i];
        }
        accumulate_bernstein_row_avx2(tpow, spow, kBinomials7, acc, wv[i]);
    }
    return scaled_result(dt, acc);
}

// Hands the nodes over as a flat run of doubles, lower then upper for each, so this depends on
// RoundedInterval storing its two ends side by side. A false result means the kernel declined, as
// it does on every call below the AVX2 tier.
bool gauss_frame(const GaussRule8& rule, RoundedInterval u0, RoundedInterval du, RoundedInterval t0, RoundedInterval dt,
                 GaussFrame& frame) noexcept {
    const double crossing[8] = {u0.lower, u0.upper, du.lower, du.upper, t0.lower, t0.upper, dt.lower, dt.upper};
    return affine_detail::frame_kernels().frame(&rule.nodes[0].lower, crossing, frame);
}

// The frame must come from the same rule and crossing as the other arguments, because the fallback
// ignores the frame and recomputes the maps from them. The fallback also serves processors below
// the AVX2 tier, where the cell kernel declines every time.
std::optional<BernsteinMoments> quadrature_moments_framed(const GaussRule8& rule, const GaussFrame& frame,
                                                          const CellCoefficients& cell, RoundedInterval u0,
                                                          RoundedInterval du, RoundedInterval t0,
                                                          RoundedInterval dt) noexcept {
    BernsteinMoments m;
    if (affine_detail::frame_kernels().cell(frame, cell.data(), &rule.weights[0].lower, &m.entries[0].lower)) {
        return m;
    }
    // Something on the way was not finite: the lane kernels settle it.
    return quadrature_moments_packed(rule, cell, u0, du, t0, dt);
}

}  // namespace orrin::dsp
