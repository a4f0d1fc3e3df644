/*
 * Encloses node and weight values of a 16-point Gauss-Legendre rule and the eight degree 7
 * Bernstein polynomials in interval arithmetic. A stored node and weight are scaled from [0, 1] to
 * a panel [a, b], while the Bernstein part gives either values over [a, b] or coefficients in an
 * offset x from it. The optional results are empty for arguments out of range, so callers must
 * test them before use.
 */
#include "orrin/dsp/gauss16/entry/rule.hpp"

#include "gauss16/entry/rule_table.hpp"
#include "orrin/base/assert.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::dsp {

namespace {

constexpr double kBinomials[8] = {1.0, 7.0, 21.0, 35.0, 35.0, 21.0, 7.0, 1.0};

// t^0 .. t^7 of a non-negative interval t, zero powers staying exactly zero.
std::array<RoundedInterval, 8> nonneg_powers(RoundedInterval t) noexcept {
    // pw[0] is 1 even when t is zero. At a = b = 0 this leaves bernstein7_basis with out[0] near 1
    // and the other seven values exactly zero.
    std::array<RoundedInterval, 8> pw{};
    pw[0] = RoundedInterval::point(1.0);
    for (std::size_t k = 1; k < 8; ++k) {
        if (t.upper == 0.0 || pw[k - 1].upper == 0.0) {
            pw[k] = RoundedInterval::zero();
            continue;
        }
        const RoundedInterval p = interval_mul(t, pw[k - 1]);
        // Powers of a non-negative t are non-negative, so raising the ends to zero drops only what
        // rounding let in.
        pw[k] = {std::max(p.lower, 0.0), std::max(p.upper, 0.0)};
    }
    return pw;
}

}  // namespace

Gauss16Node gauss16_stored(std::size_t i) noexcept {
    check(i < 16, "gauss16_stored: index out of range 0..=15");
    const auto& n = gauss16_detail::kNodes[i];
    const auto& w = gauss16_detail::kWeights[i];
    return {RoundedInterval::require(n.lower, n.upper, "stored 16-point Gauss-Legendre node"),
            RoundedInterval::require(w.lower, w.upper, "stored 16-point Gauss-Legendre weight")};
}

std::optional<Gauss16Node> gauss16_node(std::size_t i, double a, double b) noexcept {
    // The index is tested here too, so a large i gives an empty result instead of reaching the
    // check in gauss16_stored.
    if (!std::isfinite(a) || !std::isfinite(b) || !(0.0 <= a && a < b && b <= 1.0) || i > 15) {
        return std::nullopt;
    }
    const Gauss16Node stored = gauss16_stored(i);
    const RoundedInterval h =
        interval_clamp(interval_sub(RoundedInterval::point(b), RoundedInterval::point(a)), 0.0, 1.0);
    // With a = 0.25 and b = 0.75, h encloses 0.5 and a stored node x lands at 0.25 + 0.5x. The
    // true point lies in [a, b], so the clamp loses nothing.
    const RoundedInterval scaled = interval_mul(stored.node, h);
    const RoundedInterval node = interval_clamp(interval_add(scaled, RoundedInterval::point(a)), a, b);
    const RoundedInterval weight = interval_clamp(interval_mul(stored.weight, h), 0.0, 1.0);
    if (!node.has_finite_ends() || !weight.has_finite_ends()) {
        return std::nullopt;
    }
    return Gauss16Node{node, weight};
}

RoundedInterval interval_mul_nonneg(RoundedInterval p, RoundedInterval q) noexcept {
    if (p.upper == 0.0 || q.upper == 0.0) {
        return RoundedInterval::zero();
    }
    const RoundedInterval r = interval_mul(p, q);
    return {std::max(r.lower, 0.0), std::max(r.upper, 0.0)};
}

std::optional<Bernstein7Values> bernstein7_basis(double a, double b) noexcept {
    if (!std::isfinite(a) || !std::isfinite(b) || a < 0.0 || b > 1.0) {
        return std::nullopt;
    }
    const RoundedInterval t{a, b};
    // u encloses 1 - t, so the ends swap: t = [0.25, 0.5] gives u just around [0.5, 0.75].
    RoundedInterval u =
        (1.0 - a >= 1.0 - b) ? RoundedInterval{step_down(1.0 - b), step_up(1.0 - a)} : RoundedInterval::whole();
    u = interval_clamp(u, 0.0, 1.0);
    const auto tp = nonneg_powers(t);
    const auto up = nonneg_powers(u);
    Bernstein7Values out{};
    for (std::size_t i = 0; i < 8; ++i) {
        out[i] = interval_clamp(
            interval_mul_nonneg(RoundedInterval::point(kBinomials[i]), interval_mul_nonneg(tp[i], up[7 - i])), 0.0,
            1.0);
        if (!out[i].has_finite_ends()) {
            return std::nullopt;
        }
    }
    return out;
}

Bernstein7Expansion interval_poly_mul(const Bernstein7Expansion& p, const Bernstein7Expansion& f) noexcept {
    Bernstein7Expansion out{};
    for (std::size_t k = 0; k < 9; ++k) {
        for (std::size_t j = 0; j <= k; ++j) {
            // Skipping exact zeros keeps unused coefficients exactly zero. Powers above x^8 are
            // dropped, but the seven linear factors in bernstein7_expansion reach only x^7.
            if (p[j].is_exactly_zero() || f[k - j].is_exactly_zero()) {
                continue;
            }
            out[k] = interval_add_exact_zero(out[k], interval_mul(p[j], f[k - j]));
        }
    }
    return out;
}

std::optional<Bernstein7Expansion> bernstein7_expansion(std::size_t i, double a, double b) noexcept {
    if (i > 7 || !std::isfinite(a) || !std::isfinite(b) || a < 0.0 || b > 1.0) {
        return std::nullopt;
    }
    const RoundedInterval tau{a, b};
    Bernstein7Expansion poly{};
    poly[0] = RoundedInterval::point(kBinomials[i]);
    Bernstein7Expansion rising{};  // tau + x
    rising[0] = tau;
    rising[1] = RoundedInterval::point(1.0);
    Bernstein7Expansion falling{};  // (1 - tau) - x
    falling[0] = interval_sub(RoundedInterval::point(1.0), tau);
    falling[1] = RoundedInterval::point(-1.0);
    // For i = 2 this builds 21 (tau + x)^2 (1 - tau - x)^5, one linear factor per pass.
    for (std::size_t k = 0; k < 7; ++k) {
        poly = interval_poly_mul(poly, k < i ? rising : falling);
    }
    return poly;
}

}  // namespace orrin::dsp
