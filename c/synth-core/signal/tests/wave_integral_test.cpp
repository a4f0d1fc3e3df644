/*
 * Compares integrals of short polynomial pieces against known fractions, a numerical reference and
 * a power series. The Simpson helper integrates the same product sample by sample, so it shares no
 * algebra with the kernels under test. The factor functions behind the integrals are checked on
 * both sides of the arguments where their evaluation switches from series to closed form. A last
 * test runs the kernels under an allocation guard.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "orrin/synth/sync/laws/wave_integral.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

using namespace wave_integral;

// Composite Simpson reference of ∫ P(t)·g(t) over [t0, t1].
template <class F>
double simpson(F f, double t0, double t1) {
    // Simpson's rule needs an even number of steps, because inner points alternate between weights
    // 4 and 2 and the last one must get 4.
    const int n = 20000;
    const double h = (t1 - t0) / n;
    double sum = f(t0) + f(t1);
    for (int i = 1; i < n; ++i) sum += f(t0 + i * h) * (i % 2 == 1 ? 4.0 : 2.0);
    return sum * h / 3.0;
}

// Horner form with the coefficients in ascending order: p[0] is the constant and p[3] the cubic
// term.
double cubic_at(const std::array<double, 4>& p, double t) { return ((p[3] * t + p[2]) * t + p[1]) * t + p[0]; }

// The line has value 1 and slope 0, so each result is the plain area under one basis cubic. The
// four areas add up to 24/24 = 1.
TEST(WaveIntegral, BSplineWeightsOfAUnitConstantOverTheUnitInterval) {
    const auto r = cubic_linear(CubicSet::b_spline(), 0.0, 1.0, 1.0, 0.0);
    const double expected[] = {1.0 / 24.0, 11.0 / 24.0, 11.0 / 24.0, 1.0 / 24.0};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(r[j], expected[j], 1e-15);
}

TEST(WaveIntegral, EmptyPieceAndZeroFrequency) {
    const CubicSet set = CubicSet::b_spline();
    for (double v : cubic_sine(set, 0.3, 0.3, 0.1, 5.0)) EXPECT_EQ(v, 0.0);
    for (double v : cubic_linear(set, 0.3, 0.3, 2.0, 1.0)) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(linear_sine(0.3, 0.3, 0.1, 5.0, 1.0, 2.0), 0.0);
    // At frequency 0 the sine is a constant, and a line integrates to length times its midpoint
    // value: 0.5 · (1.5 − 2 · 0.45) = 0.3, times sin(2π · 0.15).
    const double t0 = 0.2, t1 = 0.7, m = 0.45;
    EXPECT_NEAR(linear_sine(t0, t1, 0.15, 0.0, 1.5, -2.0),
                (t1 - t0) * (1.5 - 2.0 * m) * std::sin(2.0 * std::numbers::pi * 0.15), 1e-15);
}

TEST(WaveIntegral, MatchesNumericalIntegrationAcrossRegimes) {
    const CubicSet set = CubicSet::b_spline();
    const double twopi = 2.0 * std::numbers::pi;
    // The two line arguments differ: cubic_linear takes value and slope about the midpoint m,
    // while linear_sine takes them about t = 0. The sine's phase belongs to the midpoint in both
    // sine kernels.
    for (const double frequency : {0.0, 0.01, 0.3, 1.0, -2.5, 40.0}) {
        const double t0 = 0.1, t1 = 0.9, m = 0.5, phase = 0.37;
        auto wave = [&](double t) { return std::sin(twopi * (phase + frequency * (t - m))); };
        const auto sines = cubic_sine(set, t0, t1, phase, frequency);
        const auto lines = cubic_linear(set, t0, t1, 0.8, -1.3);
        for (int j = 0; j < 4; ++j) {
            const auto& p = set.cubics[j];
            EXPECT_NEAR(sines[j], simpson([&](double t) { return cubic_at(p, t) * wave(t); }, t0, t1), 1e-12)
                << "frequency " << frequency << " cubic " << j;
            EXPECT_NEAR(lines[j], simpson([&](double t) { return cubic_at(p, t) * (0.8 - 1.3 * (t - m)); }, t0, t1),
                        1e-12);
        }
        EXPECT_NEAR(linear_sine(t0, t1, phase, frequency, 0.4, 1.7),
                    simpson([&](double t) { return (0.4 + 1.7 * t) * wave(t); }, t0, t1), 1e-12);
    }
}

TEST(WaveIntegral, SeriesAndClosedFormsAgreeAtTheThresholds) {
    EXPECT_EQ(low_order_factors(0.125).c0, 0.9973978670818215);
    EXPECT_EQ(low_order_factors(std::nextafter(0.125, 0.0)).c0, 0.9973978670818215);
    // Near each threshold both branches agree with a long double series of
    // the integrals; the closed forms keep a few ulps of cancellation there
    // (about six bits of sin x − x·cos x at 0.125, and of the 1/x³ terms of
    // C2 and S3 at 0.5).
    auto reference = [](long double x, int power, bool sine) {
        // ∫₀¹ v^power·cos(xv) or v^power·sin(xv) dv, term by term.
        long double sum = 0.0L, term = 1.0L;
        // Each term is x^degree / degree! with alternating sign, and integrating v^(degree +
        // power) over [0, 1] divides it by degree + power + 1. For cosine and power 2 the first
        // term is therefore 1/3.
        for (int k = 0; k < 30; ++k) {
            const int degree = sine ? 2 * k + 1 : 2 * k;
            if (k > 0)
                term *= -x * x / ((degree - 1.0L) * degree);
            else if (sine)
                term = x;
            sum += term / (degree + power + 1);
        }
        return sum;
    };
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> jitter(-1e-6, 1e-6);
    for (int i = 0; i < 400; ++i) {
        for (const double edge : {0.125, 0.5}) {
            // The jitter puts arguments on both sides of each threshold, so both branches face the
            // same reference. The fixed seed repeats the same arguments on each run.
            const double x = edge + jitter(random);
            const auto f = cubic_factors(x);
            EXPECT_NEAR(f.c0, static_cast<double>(reference(x, 0, false)), 2e-15) << x;
            EXPECT_NEAR(f.s1, static_cast<double>(reference(x, 1, true)), 2e-15) << x;
            EXPECT_NEAR(f.c2, static_cast<double>(reference(x, 2, false)), 2e-14) << x;
            EXPECT_NEAR(f.s3, static_cast<double>(reference(x, 3, true)), 2e-14) << x;
        }
    }
    const auto zero = cubic_factors(0.0);
    EXPECT_EQ(zero.c0, 1.0);
    EXPECT_EQ(zero.s1, 0.0);
    EXPECT_EQ(zero.c2, 1.0 / 3.0);
    EXPECT_EQ(zero.s3, 0.0);
}

TEST(WaveIntegral, KernelsAllocateNothing) {
    const CubicSet set = CubicSet::b_spline();
    double sink = 0.0;
    {
        testing::AllocationGuard guard;
        sink = linear_sine(0.0, 1.0, 0.2, 3.0, 1.0, 0.5);
        sink += cubic_sine(set, 0.0, 1.0, 0.2, 3.0)[1];
        sink += cubic_linear(set, 0.0, 1.0, 0.2, 3.0)[2];
    }
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace orrin::synth
