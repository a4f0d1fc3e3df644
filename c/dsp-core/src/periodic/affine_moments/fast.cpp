/*
 * Encloses eight degree-7 Bernstein moments of one table piece along an affine crossing, using
 * plain double arithmetic instead of interval arithmetic at each step. The four interval ends are
 * first reduced to midpoints and radii, and one error radius is computed from the radii and the
 * caller's bounds. Gauss quadrature then runs on the midpoints, and each sum is widened by that
 * same radius. The integrand has degree at most 14 in the node variable and the eight-point rule
 * is exact through degree 15, so no truncation term is needed. An empty optional means this method
 * declines the input.
 */
#include "orrin/dsp/periodic/affine_moments/fast.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/dsp/periodic/affine_moments/interval/arithmetic.hpp"
#include "orrin/dsp/periodic/entry/table.hpp"
#include "periodic/upward.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::dsp {

namespace {

// Binary64 points of the 8-point Gauss-Legendre rule on [0, 1], each within a
// few ulps of the exact value; the rounding terms of G absorb the deviation.
constexpr double kNodes[8] = {0.019855071751231884, 0.10166676129318661, 0.23723379504183553, 0.40828267875217505,
                              0.5917173212478248,   0.7627662049581644,  0.8983332387068134,  0.9801449282487681};
constexpr double kWeights[8] = {0.05061426814518813, 0.11119051722668721, 0.15685332293894366, 0.181341891689181,
                                0.181341891689181,   0.15685332293894366, 0.11119051722668721, 0.05061426814518813};

constexpr double kTwoPow53 = 0x1p-53;
constexpr double kTwoPow51 = 0x1p-51;
constexpr double kTwoPow49 = 0x1p-49;
constexpr double kTwoPow47 = 0x1p-47;
constexpr double kSubnormal32 = 0x1p-1069;   // 32 * 2^-1074
constexpr double kSubnormal128 = 0x1p-1067;  // 128 * 2^-1074
// The next double above 2^-53; the constant below is likewise the next one above 2^-47.
constexpr double kAboveTwoPow53 = 1.1102230246251568e-16;
constexpr double kAboveTwoPow47 = 7.105427357601003e-15;

// up(x) of a difference, except that an exact zero stays 0.
double up_nonzero(double x) noexcept { return x == 0.0 ? 0.0 : step_up(x); }

bool within01(RoundedInterval x) noexcept { return x.lower >= 0.0 && x.upper <= 1.0; }

double clamp01(double x) noexcept { return std::clamp(x, 0.0, 1.0); }

}  // namespace

MidRad point_mid_rad(RoundedInterval x) noexcept {
    check(x.lower <= x.upper, "point_mid_rad: reversed interval");
    // Halving before adding cannot overflow, and the clamp keeps a rounded midpoint inside the
    // interval. For [0.25, 0.75] this gives 0.5 and a radius one step above 0.25; a single point
    // gets radius 0.
    const double m = std::clamp(0.5 * x.upper + 0.5 * x.lower, x.lower, x.upper);
    return {m, std::max(up_nonzero(m - x.lower), up_nonzero(x.upper - m))};
}

double radius_with_rounding(double r) noexcept {
    const double first = r == 0.0 ? kTwoPow53 : step_up(r + kTwoPow53);
    return step_up(first + kTwoPow51);
}

// Evaluates epsilon * A + span * (v + dt * (A + v)) + 2^-1067, where A is value_bound, v the error
// of the polynomial value and dt that of the basis factors. Each operation rounds upward, so the
// result is not below the exact formula. The epsilon term is not scaled by span, so it survives
// when the midpoints coincide.
double fast_moment_error_bound(double value_bound, double slope_bound, double rho_u, double rho_t, double epsilon,
                               double span) noexcept {
    const double a = value_bound;
    double v = upward::add(upward::mul(kTwoPow49, a), kSubnormal32);
    v = upward::add(v, upward::mul(slope_bound, rho_u));
    double dt = upward::add(upward::mul(14.0, rho_t), kAboveTwoPow47);
    dt = upward::add(dt, upward::mul(upward::add(1.0, dt), kTwoPow47));
    const double m = upward::add(a, v);
    const double x = upward::mul(epsilon, a);
    const double w = upward::add(v, upward::mul(dt, m));
    const double g = upward::add(x, upward::mul(span, w));
    return upward::add(g, kSubnormal128);
}

// The enclosure is only as good as `bounds`, which must cover the polynomial's magnitude and slope
// over the crossing.
std::optional<BernsteinMoments> cell_affine_moments_fast(FastMomentBounds bounds, const TablePiece& piece,
                                                         RoundedInterval u0, RoundedInterval u1, RoundedInterval t0,
                                                         RoundedInterval t1) noexcept {
    const auto& c = piece.c;
    if (!std::isfinite(bounds.value) || !std::isfinite(bounds.slope) ||
        !std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); }) || !u0.has_finite_ends() ||
        !u1.has_finite_ends() || !t0.has_finite_ends() || !t1.has_finite_ends() || !within01(u0) || !within01(u1) ||
        !within01(t0) || !within01(t1) || t0.lower > t1.upper) {
        return std::nullopt;
    }
    const MidRad mu0 = point_mid_rad(u0);
    const MidRad mu1 = point_mid_rad(u1);
    const MidRad mt0 = point_mid_rad(t0);
    const MidRad mt1 = point_mid_rad(t1);
    // Overlapping ends can pass the test above and still be reversed here: [0.2, 0.6] and [0.1,
    // 0.5] have midpoints 0.4 and 0.3.
    if (mt0.mid > mt1.mid) {
        return std::nullopt;
    }
    const double span = mt1.mid - mt0.mid;

    if (std::all_of(c.begin(), c.end(), [](double v) { return v == 0.0; })) {
        return BernsteinMoments::zero();
    }

    // A mapped node is a weighted mean of the two ends, so its error is at most the larger radius;
    // the span is a difference, so its radii add.
    const double rho_u = radius_with_rounding(std::max(mu0.radius, mu1.radius));
    const double rho_t = radius_with_rounding(std::max(mt0.radius, mt1.radius));
    double epsilon = upward::add(mt0.radius, mt1.radius);
    epsilon = epsilon == 0.0 ? kAboveTwoPow53 : step_up(epsilon + kAboveTwoPow53);

    const double g = fast_moment_error_bound(bounds.value, bounds.slope, rho_u, rho_t, epsilon, span);
    if (!std::isfinite(g)) {
        return std::nullopt;
    }

    double acc[8] = {};
    const double du = mu1.mid - mu0.mid;
    for (std::size_t i = 0; i < 8; ++i) {
        // Unlike span, du may be negative. The clamp removes rounding overshoot past [0, 1].
        const double u = clamp01(du * kNodes[i] + mu0.mid);
        double p = c[7];
        for (std::size_t k = 7; k-- > 0;) {
            p = p * u + c[k];
        }
        if (!std::isfinite(p)) {
            return std::nullopt;
        }
        const double y = clamp01(kNodes[i] * span + mt0.mid);
        const double z = clamp01(1.0 - y);
        const double q = p * kWeights[i];
        double ypow[8];
        double zpow[8];
        ypow[0] = zpow[0] = 1.0;
        for (std::size_t k = 1; k < 8; ++k) {
            ypow[k] = ypow[k - 1] * y;
            zpow[k] = zpow[k - 1] * z;
        }
        for (std::size_t k = 0; k < 8; ++k) {
            // With p = 1 and t running from 0 to 1, each sum comes to about 1/8.
            acc[k] += q * kBinomials7[k] * ypow[k] * zpow[7 - k];
        }
    }

    BernsteinMoments out;
    for (std::size_t k = 0; k < 8; ++k) {
        const double m = span * acc[k];
        // The extra outward steps cover the rounding of m - g and m + g themselves.
        const double lower = step_down(m - g);
        const double upper = step_up(m + g);
        if (!std::isfinite(lower) || !std::isfinite(upper) || lower > upper) {
            return std::nullopt;
        }
        out.entries[k] = {lower, upper};
    }
    return out;
}

}  // namespace orrin::dsp
