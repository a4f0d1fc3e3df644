/*
 * Checks that the intervals returned by bernstein_fourier_moments contain the integrals over [0,
 * 1] of B_k(t) e^(iwt), where B_k is the degree 7 Bernstein polynomial and k runs from 0 to 7. The
 * expected values come from numerical quadrature in long double, and contains compares them with
 * the real and imaginary parts separately. Besides containment, the tests pin the number of series
 * terms used, the width reached, and how bad or unreachable requests are reported.
 */
#include "orrin/dsp/periodic/bernstein_fourier.hpp"

#include "quad_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace orrin::dsp {
namespace {

using I = RoundedInterval;

constexpr double kBernsteinFourierInf = std::numeric_limits<double>::infinity();
constexpr double kBernsteinFourierNaN = std::numeric_limits<double>::quiet_NaN();

// F_k(w) by a composite 16-point Gauss-Legendre rule in long double (error far
// below the enclosure widths tested here).
std::complex<long double> reference_moment(int k, long double w) {
    // The rule is built on the first call and reused. Its nodes lie in [0, 1], so (p + node) /
    // pieces maps them into piece p and the weights shrink by the same factor.
    static const reference::QuadRule rule = reference::gauss_legendre(16);
    constexpr int c[8] = {1, 7, 21, 35, 35, 21, 7, 1};
    // At w = 10 the phase turns by only 10 / 32, about 0.31 radians, across one piece, which 16
    // nodes resolve very well.
    constexpr int pieces = 32;
    std::complex<long double> sum = 0;
    for (int p = 0; p < pieces; ++p) {
        for (std::size_t i = 0; i < rule.nodes.size(); ++i) {
            const long double t = (p + static_cast<long double>(rule.nodes[i])) / pieces;
            const long double b = c[k] * std::pow(t, k) * std::pow(1 - t, 7 - k);
            sum += static_cast<long double>(rule.weights[i]) / pieces * b *
                   std::complex<long double>(std::cos(w * t), std::sin(w * t));
        }
    }
    return sum;
}

// Both ends count as inside, and a NaN end makes the result false.
bool contains(I x, long double v) { return x.lower <= v && v <= x.upper; }

TEST(BernsteinFourierMoments, TermCountsAndReferenceValues) {
    struct Case {
        double w, tolerance;
        std::uint32_t terms;
    };
    for (const Case& c : {Case{1, 1e-9, 12}, Case{1, 1e-12, 14}, Case{10, 1e-9, 40}}) {
        const auto r = bernstein_fourier_moments(I::point(c.w), c.tolerance);
        ASSERT_TRUE(r.valid) << c.w;
        // The exact count is pinned, so a change to the stopping rule shows up here even if the
        // enclosures stay correct.
        EXPECT_EQ(r.terms, c.terms) << c.w << " " << c.tolerance;
        for (int k = 0; k < 8; ++k) {
            const auto exact = reference_moment(k, c.w);
            EXPECT_TRUE(contains(r.moments[k].re, exact.real())) << c.w << " k " << k;
            EXPECT_TRUE(contains(r.moments[k].im, exact.imag())) << c.w << " k " << k;
            // Containment alone would also pass for a uselessly wide interval, so the radius is
            // checked against the requested tolerance.
            EXPECT_LE(interval_mid_rad(r.moments[k].re).radius, c.tolerance);
        }
    }
    const auto one = bernstein_fourier_moments(I::point(1), 1e-9);
    // F_0(1) = 0.12362157542... + 0.01376343180... i (to the digits given).
    EXPECT_NEAR(interval_mid_rad(one.moments[0].re).mid, 0.12362157542, 1e-11);
    EXPECT_NEAR(interval_mid_rad(one.moments[0].im).mid, 0.01376343180, 1e-11);
}

TEST(BernsteinFourierMoments, MirrorSymmetryOfAPointFrequency) {
    // F_7(w) = e^(iw) conj(F_0(w)), checked on the exact values.
    for (double w : {0.5, 3.0, 7.5}) {
        const auto r = bernstein_fourier_moments(I::point(w), 1e-10);
        ASSERT_TRUE(r.valid);
        const auto f0 = reference_moment(0, w);
        // Substituting 1 - t for t turns B_0 into B_7 and e^(iwt) into e^(iw) e^(-iwt), which
        // gives this identity.
        const auto f7 = std::polar(1.0L, static_cast<long double>(w)) * std::conj(f0);
        EXPECT_TRUE(contains(r.moments[7].re, f7.real())) << w;
        EXPECT_TRUE(contains(r.moments[7].im, f7.imag())) << w;
        EXPECT_TRUE(contains(r.moments[0].re, f0.real())) << w;
    }
}

TEST(BernsteinFourierMoments, IntervalFrequenciesEncloseEveryPoint) {
    // Each moment changes by at most 0.125 per unit of w, so a width of 0.001 moves it by at most
    // 0.000125, well inside the tolerance.
    const auto r = bernstein_fourier_moments(I{2.0, 2.001}, 1e-2);
    ASSERT_TRUE(r.valid);
    for (long double w : {2.0L, 2.0005L, 2.001L}) {
        for (int k = 0; k < 8; ++k) {
            const auto exact = reference_moment(k, w);
            EXPECT_TRUE(contains(r.moments[k].re, exact.real()) && contains(r.moments[k].im, exact.imag()))
                << static_cast<double>(w) << " k " << k;
        }
    }
}

TEST(BernsteinFourierMoments, EarlyOutsAndFailures) {
    const auto zero = bernstein_fourier_moments(I::zero(), 1e-12);
    EXPECT_TRUE(zero.valid);
    EXPECT_EQ(zero.terms, 0u);
    for (const auto& m : zero.moments) {
        EXPECT_EQ(m.re, I::point(0.125));
        EXPECT_TRUE(m.im.is_exactly_zero());
    }

    const auto loose = bernstein_fourier_moments(I{-0.1, 0.1}, 0.1);
    EXPECT_TRUE(loose.valid);
    EXPECT_EQ(loose.terms, 1u);

    struct Case {
        const char* what;
        I w;
        double tolerance;
        std::uint32_t terms;
    };
    // The term count tells two failures apart: 128 when the width of w keeps the tolerance out of
    // reach, 0 when the arguments are refused. For w in [-0.1, 0.1] the imaginary part of F_7
    // alone spans about -0.011 to 0.011, so no number of terms can reach 1e-12.
    for (const Case& c : {
             Case{"width of w exceeds tolerance", I{-0.1, 0.1}, 1e-12, 128},
             Case{"very wide w", I{0, 1000}, 1e-9, 128},
             Case{"nan end", I{kBernsteinFourierNaN, 1}, 1e-9, 0},
             Case{"infinite end", I{0, kBernsteinFourierInf}, 1e-9, 0},
             Case{"zero tolerance", I::point(1), 0.0, 0},
             Case{"nan tolerance", I::point(1), kBernsteinFourierNaN, 0},
             Case{"infinite tolerance", I::point(1), kBernsteinFourierInf, 0},
             Case{"reversed w", I{2, 1}, 1e-9, 0},
         }) {
        const auto r = bernstein_fourier_moments(c.w, c.tolerance);
        EXPECT_FALSE(r.valid) << c.what;
        EXPECT_EQ(r.terms, c.terms) << c.what;
    }
}

}  // namespace
}  // namespace orrin::dsp
