/*
 * Computes the eight degree-seven Bernstein moments of exp(i omega t) over [0, 1] by summing their
 * power series in interval arithmetic. Every series starts at 1/8, and each later term is obtained
 * from the one before. After each round a geometric bound on everything not yet summed is added to
 * the enclosures, and the work stops once all real and imaginary radii are within the tolerance.
 * Unusable input, a non-finite value or too many terms ends the call without setting valid.
 */
#include "orrin/dsp/periodic/bernstein_fourier.hpp"

#include <cmath>
#include <utility>

namespace orrin::dsp {

namespace {

// At most terms 0 to 127 are summed before the series gives up.
constexpr std::uint32_t kTermLimit = 128;

// Upper end of |x| as an interval.
double magnitude_upper(RoundedInterval x) noexcept { return x.magnitude(); }

// Radius about the midpoint; 0 for a point.
double radius(RoundedInterval x) noexcept { return x.lower == x.upper ? 0.0 : interval_mid_rad(x).radius; }

// Writes the widened sums and returns true when the whole tail after term n
// fits within the tolerance; leaves `out` untouched otherwise.
bool tail_test(const std::array<ComplexInterval, 8>& terms, const std::array<ComplexInterval, 8>& sums, double a,
               std::uint32_t n, double tolerance, std::array<ComplexInterval, 8>& out) noexcept {
    std::array<ComplexInterval, 8> widened;
    // The step to term m has ratio |omega| (k + m) / (m (m + 8)), which is below |omega| / m
    // because k is at most 7. So b = a / (n + 1) bounds every later ratio, and the tail is at most
    // h b / (1 - b). With a = 2 and n = 3, b is 0.5 and the tail is at most h.
    const double b =
        interval_div(RoundedInterval::point(a), RoundedInterval::point(static_cast<double>(n) + 1.0)).upper;
    // At a ratio of 1 or more the geometric sum has no finite bound, so the caller must add terms
    // until n + 1 exceeds a.
    if (!std::isfinite(b) || b < 0.0 || b >= 1.0) {
        return false;
    }
    const RoundedInterval d = interval_sub(RoundedInterval::point(1.0), RoundedInterval::point(b));
    if (!(d.lower > 0.0)) {
        return false;
    }
    for (std::size_t k = 0; k < 8; ++k) {
        const ComplexInterval& t = terms[k];
        double h;
        // Terms start real and each step multiplies by i, so one part is normally exactly zero and
        // the other gives the modulus directly. Otherwise |re| + |im| is a safe upper bound for
        // it.
        if (t.re.is_exactly_zero()) {
            h = magnitude_upper(t.im);
        } else if (t.im.is_exactly_zero()) {
            h = magnitude_upper(t.re);
        } else {
            h = interval_add(RoundedInterval::point(magnitude_upper(t.re)),
                             RoundedInterval::point(magnitude_upper(t.im)))
                    .upper;
        }
        const double m = interval_div(interval_mul(RoundedInterval::point(h), RoundedInterval::point(b)), d).upper;
        if (!std::isfinite(m) || m < 0.0) {
            return false;
        }
        // The tail may point in any complex direction, so both parts are widened by its full
        // modulus.
        const RoundedInterval spread{-m, m};
        for (const auto& [part, slot] :
             {std::pair{sums[k].re, &widened[k].re}, std::pair{sums[k].im, &widened[k].im}}) {
            const RoundedInterval w = interval_add(part, spread);
            if (!w.has_finite_ends()) {
                return false;
            }
            // This radius includes rounding and the width of omega as well as the tail, so extra
            // terms alone cannot make a wide omega pass.
            const double r = radius(w);
            if (!std::isfinite(r) || r > tolerance) {
                return false;
            }
            *slot = w;
        }
    }
    out = widened;
    return true;
}

}  // namespace

BernsteinFourierMoments bernstein_fourier_moments(RoundedInterval omega, double tolerance) noexcept {
    BernsteinFourierMoments result;
    if (!omega.has_finite_ends() || omega.lower > omega.upper || !std::isfinite(tolerance) || !(tolerance > 0.0)) {
        return result;
    }
    const ComplexInterval eighth{RoundedInterval::point(0.125), RoundedInterval::zero()};
    // At omega zero every moment is exactly 1/8, whatever the tolerance.
    if (omega.is_exactly_zero()) {
        result.valid = true;
        result.moments.fill(eighth);
        return result;
    }
    // The largest |omega| in the interval makes the tail bound hold for all of it.
    const double a = omega.magnitude();

    std::array<ComplexInterval, 8> terms;
    terms.fill(eighth);
    std::array<ComplexInterval, 8> sums = terms;
    // A tiny omega can finish on the constant term: a = 1e-6 leaves a tail of about 1.25e-7.
    if (tail_test(terms, sums, a, 0, tolerance, result.moments)) {
        result.valid = true;
        result.terms = 1;
        return result;
    }
    for (std::uint32_t n = 1;; ++n) {
        if (n >= kTermLimit) {
            result.terms = kTermLimit;
            return result;
        }
        // At most 127 * 135 = 17145, so the product is exact in a double.
        const double denominator = static_cast<double>(n) * static_cast<double>(n + 8);
        for (std::size_t k = 0; k < 8; ++k) {
            // T_n = T_(n-1) * i w (k + n) / (n (n + 8)).
            const RoundedInterval q =
                interval_div(RoundedInterval::point(static_cast<double>(k + n)), RoundedInterval::point(denominator));
            const RoundedInterval v = interval_mul_exact_zero(omega, q);
            const ComplexInterval old = terms[k];
            // Multiplying re + i im by i v gives -im v + i re v, which is why the parts change
            // places and one is negated.
            const ComplexInterval next{interval_neg(interval_mul_exact_zero(old.im, v)),
                                       interval_mul_exact_zero(old.re, v)};
            if (!next.re.has_finite_ends() || !next.im.has_finite_ends()) {
                return result;
            }
            terms[k] = next;
            sums[k].re = interval_add_exact_zero(sums[k].re, next.re);
            sums[k].im = interval_add_exact_zero(sums[k].im, next.im);
            if (!sums[k].re.has_finite_ends() || !sums[k].im.has_finite_ends()) {
                return result;
            }
        }
        if (tail_test(terms, sums, a, n, tolerance, result.moments)) {
            result.valid = true;
            // Counts the constant term as well as terms 1 to n.
            result.terms = n + 1;
            return result;
        }
    }
}

}  // namespace orrin::dsp
