/*
 * Re-expands a cell polynomial around a range of points, and bounds the terms of degree 24 and
 * above in that expansion composed with a displacement and multiplied by up to three weights. The
 * bound replaces coefficients by magnitudes, giving a majorant M, and uses M(rho) (x / rho)^24 /
 * (1 - x / rho) for a radius rho above x. A plain floating-point search finds promising radii,
 * interval arithmetic evaluates each candidate, and the smallest bound is kept.
 */
#include "orrin/dsp/periodic/cell_taylor/bounds.hpp"

#include <cmath>

#include "periodic/cell_taylor/radius.hpp"

namespace orrin::dsp {

namespace {

using detail::ValueAndGrowth;
using Magnitudes20 = std::array<double, kTrajectoryTerms>;

// Must agree with the order 24 used in the tail power and in the degree test below.
constexpr double kOrder = 24.0;

// Magnitudes of the expansion, displacement and weights; only the first `weights` entries of w are
// in use.
struct Majorant {
    std::array<double, kCellTaylorTerms> p{};
    Magnitudes20 q{};
    std::array<Magnitudes20, 3> w{};
    std::size_t weights = 0;
};

// d ln M / d ln rho of M(rho) = p(q(rho)) * prod w_k(rho), or nothing when a
// value left the finite range.
std::optional<double> growth_exponent(const Majorant& m, double rho) noexcept {
    const ValueAndGrowth q = detail::plain_horner(m.q, rho);
    const ValueAndGrowth pq = detail::plain_horner(m.p, q.value);
    double g = 0.0;
    if (q.value > 0.0 && pq.value > 0.0) {
        // Chain rule for logarithmic growth: the exponent of q times that of p at q. For q = rho^2
        // and p = y^3 this gives 2 * 3 = 6. Zero values are skipped to avoid dividing by zero.
        g = (q.scaled_derivative / q.value) * (pq.scaled_derivative / pq.value);
    }
    for (std::size_t k = 0; k < m.weights; ++k) {
        const ValueAndGrowth w = detail::plain_horner(m.w[k], rho);
        if (w.value > 0.0) g += w.scaled_derivative / w.value;
    }
    if (!std::isfinite(q.value) || !std::isfinite(pq.value) || !std::isfinite(g)) return std::nullopt;
    return g;
}

// For x = 0.5 and rho = 1, t is 0.5 and the factor on M(1) is 2^-24 / 0.5 = 2^-23. Yields nothing
// if rho is not clearly above x or if a value is not finite.
std::optional<double> bound_at_radius(const Majorant& m, RadiusPowerCache* cache, double x, double rho) noexcept {
    const RoundedInterval t = interval_div(RoundedInterval::point(x), RoundedInterval::point(rho));
    if (!std::isfinite(t.lower) || !std::isfinite(t.upper) || !(t.upper < 1.0)) return std::nullopt;
    const RoundedInterval s = interval_sub(RoundedInterval::point(1.0), t);
    if (!(s.lower > 0.0)) return std::nullopt;
    const RoundedInterval g = detail::tail_power(t, 24, cache, x, rho);

    const RoundedInterval q = detail::magnitude_horner(m.q, rho);
    RoundedInterval pq = RoundedInterval::point(m.p[kCellTaylorTerms - 1]);
    // With q exactly zero, p(q) is just its constant coefficient, so the Horner loop is not
    // needed.
    if (q.is_exactly_zero()) {
        pq = RoundedInterval::point(m.p[0]);
    } else {
        for (std::size_t j = kCellTaylorTerms - 1; j-- > 0;) {
            pq = interval_add_exact_zero(interval_mul_exact_zero(pq, q), RoundedInterval::point(m.p[j]));
        }
    }
    RoundedInterval w = detail::magnitude_horner(m.w[0], rho);
    for (std::size_t k = 1; k < m.weights; ++k) {
        w = interval_mul_exact_zero(w, detail::magnitude_horner(m.w[k], rho));
    }
    const RoundedInterval d = interval_div(g, s);
    const RoundedInterval b = interval_mul_exact_zero(interval_mul_exact_zero(pq, d), w);
    const std::array<RoundedInterval, 3> parts{q, pq, w};
    if (!detail::all_ends_finite(parts) || !std::isfinite(b.lower)) return std::nullopt;
    // Written as a negated comparison so that a NaN is rejected too.
    if (!std::isfinite(b.upper) || !(b.upper >= 0.0)) return std::nullopt;
    return b.upper;
}

}  // namespace

// Runs Horner's scheme on polynomials in the offset, replacing t by t (x + s) + ck each round.
// Coefficients 1, 2, 3 expanded at 0.5 become 2.75, 5, 3. Since x is an interval, the result
// encloses the coefficients for every expansion point in the range.
std::optional<CellTaylorCoefficients> cell_taylor_coefficients(const std::array<double, kCellTaylorTerms>& c,
                                                               double lower, double upper) noexcept {
    for (const double v : c) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    // A reversed range would not describe any set of expansion points.
    if (!std::isfinite(lower) || !std::isfinite(upper) || !(lower >= 0.0) || !(upper <= 1.0) || lower > upper) {
        return std::nullopt;
    }
    const RoundedInterval x{lower, upper};
    const bool at_zero = x.is_exactly_zero();
    CellTaylorCoefficients t{};
    t[0] = RoundedInterval::point(c[kCellTaylorTerms - 1]);
    for (std::size_t r = 1; r < kCellTaylorTerms; ++r) {
        const double ck = c[kCellTaylorTerms - 1 - r];
        // Descending, so that t[j - 1] is still the previous round's value.
        for (std::size_t j = r; j >= 1; --j) {
            // At exactly zero the coefficients only move up one place, so the expansion reproduces
            // c without multiplying.
            t[j] = at_zero ? t[j - 1] : interval_add_exact_zero(interval_mul_exact_zero(t[j], x), t[j - 1]);
        }
        t[0] = interval_add_exact_zero(interval_mul_exact_zero(t[0], x), RoundedInterval::point(ck));
    }
    if (!detail::all_ends_finite(t)) return std::nullopt;
    return t;
}

// An empty bound means that none could be established, which differs from a bound of 0.0, meaning
// there is no tail. One to three weights are required: the majorant has room for three, and
// bound_at_radius reads the first unconditionally.
CellRemainderBound cell_taylor_remainder_bound(const CellTaylorCoefficients& taylor,
                                               const TrajectoryPolynomial& displacement,
                                               std::span<const TrajectoryPolynomial> weights, RadiusPowerCache* cache,
                                               double radius) noexcept {
    const double x = radius;
    CellRemainderBound result;
    if (!detail::all_ends_finite(taylor) || !detail::all_ends_finite(displacement)) return result;
    if (weights.empty() || weights.size() > 3) return result;
    for (const TrajectoryPolynomial& w : weights) {
        if (!detail::all_ends_finite(w)) return result;
    }
    if (!displacement[0].is_exactly_zero() || !std::isfinite(x) || !(x > 0.0)) return result;

    bool zero = detail::all_exactly_zero(taylor);
    for (const TrajectoryPolynomial& w : weights) zero = zero || detail::all_exactly_zero(w);
    // Composition multiplies degrees and the weights add theirs. Degrees 7 and 3 with a weight of
    // degree 2 give 23, which leaves nothing at order 24 or above.
    std::size_t degree = detail::degree_of(taylor) * detail::degree_of(displacement);
    for (const TrajectoryPolynomial& w : weights) degree += detail::degree_of(w);
    if (zero || degree < 24) {
        result.bound = 0.0;
        return result;
    }

    Majorant m;
    m.p = detail::magnitudes_of<kCellTaylorTerms>(taylor);
    m.q = detail::magnitudes_of<kTrajectoryTerms>(displacement);
    m.weights = weights.size();
    for (std::size_t k = 0; k < weights.size(); ++k) m.w[k] = detail::magnitudes_of<kTrajectoryTerms>(weights[k]);

    const std::optional<double> start = detail::start_radius(x);
    if (!start) return result;
    // Plain binary64 search; it only chooses where the rigorous stage looks.
    double r = *start;
    while (r < detail::kMaxRadius) {
        // M(rho) / rho^24 falls while the growth exponent is below 24, so the radius doubles only
        // if the exponent at the doubled radius has not passed that value.
        const std::optional<double> g = growth_exponent(m, 2.0 * r);
        if (!g || *g > kOrder) break;
        r *= 2.0;
    }
    const detail::CandidateRadii candidates = detail::candidate_radii(*start, r);
    for (std::size_t i = 0; i < candidates.count; ++i) {
        ++result.evaluations;
        const std::optional<double> b = bound_at_radius(m, cache, x, candidates.radii[i]);
        // Each successful candidate is a valid bound by itself, so taking the smallest is sound;
        // failed candidates still count as evaluations.
        if (b && (!result.bound || *b < *result.bound)) result.bound = b;
    }
    return result;
}

}  // namespace orrin::dsp
