/*
 * Checks HarmonicCertificate, which holds the coefficients of a finite harmonic series for a
 * periodic table together with total, a bound on the distance between the table's piecewise
 * polynomial and that series. Small cosine tables pin down single terms of the bound; a random
 * band-limited wave is then sampled densely to test total and amplitude against measured values.
 * Further tests cover refused inputs, the stencil basis enclosure and the frame grid, whose
 * certificate must equal one computed directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "orrin/dsp/periodic/frames/grid.hpp"
#include "orrin/dsp/periodic/harmonic/certificate.hpp"

namespace orrin::dsp {
namespace {

using LD = long double;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

PeriodicTable table_of(const std::vector<double>& x) { return PeriodicTable::from_samples(x.size(), x); }

// One cosine cycle over n samples; offset becomes the mean of the table.
std::vector<double> cosine_cycle(std::size_t n, double offset = 0.0) {
    std::vector<double> x(n);
    for (std::size_t j = 0; j < n; ++j) x[j] = std::cos(kTwoPi * double(j) / double(n)) + offset;
    return x;
}

TEST(HarmonicCertificate, HarmonicCountMustStayBelowHalfTheSize) {
    const auto table = table_of(cosine_cycle(16));
    EXPECT_FALSE(HarmonicCertificate::compute(table, 0));
    // Half of 16 is 8, so 7 is the largest count accepted; 0 is refused as well.
    EXPECT_FALSE(HarmonicCertificate::compute(table, 8));
    EXPECT_FALSE(HarmonicCertificate::compute(table, 9));
    const auto largest = HarmonicCertificate::compute(table, 7);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->coefficients.size(), 7u);
}

TEST(HarmonicCertificate, FourSampleCosineIsDominatedByTheInterpolationRemainder) {
    const auto cert = HarmonicCertificate::compute(table_of({1, 0, -1, 0}), 1);
    ASSERT_TRUE(cert);
    ASSERT_EQ(cert->coefficients.size(), 1u);
    // The first harmonic is (1 * 1 + (-1) * (-1)) / 4 = 0.5, and twice that gives the amplitude of
    // 1 checked below.
    EXPECT_NEAR(cert->coefficients[0].re, 0.5, 1e-16);
    EXPECT_NEAR(cert->coefficients[0].im, 0.0, 1e-16);
    EXPECT_GE(cert->amplitude, 1.0);
    EXPECT_LT(cert->amplitude, 1.0 + 1e-14);
    // Four samples a cycle make the angle step pi / 2, which enters to the eighth power: 0.0010681
    // * 37.065 = 0.03959.
    const double remainder = 35.0 / 32768.0 * std::pow(std::numbers::pi / 2, 8);
    EXPECT_GE(cert->interpolation_remainder, remainder);
    EXPECT_LT(cert->interpolation_remainder, remainder * (1 + 1e-13));
    // About 0.03959: the other terms are rounding-sized.
    EXPECT_GT(cert->total, remainder);
    EXPECT_LT(cert->total, remainder + 1e-12);
    EXPECT_GT(cert->total, 0.03958);
}

TEST(HarmonicCertificate, SmoothCycleHasATinyRemainder) {
    const auto cert = HarmonicCertificate::compute(table_of(cosine_cycle(64)), 1);
    ASSERT_TRUE(cert);
    // The step is 16 times finer than with four samples, which divides the remainder by 16^8:
    // 0.03959 becomes about 9.2e-12.
    EXPECT_NEAR(cert->interpolation_remainder, 9.2e-12, 0.1e-12);
    EXPECT_LT(cert->sample_residual, 1e-13);
    EXPECT_LT(cert->total, 1e-10);
}

TEST(HarmonicCertificate, MeanCountsAgainstTheSampleResidual) {
    const auto cert = HarmonicCertificate::compute(table_of(cosine_cycle(64, 0.25)), 3);
    ASSERT_TRUE(cert);
    // The series starts at harmonic 1 and has no constant term, so the mean of 0.25 stays in the
    // residual.
    EXPECT_GE(cert->sample_residual, 0.25);
    EXPECT_LT(cert->sample_residual, 0.25 + 1e-12);
    // 1.565 is just under 493 / 315 = 1.56508, the factor the residual carries in total.
    EXPECT_GE(cert->total, 1.565 * 0.25);
}

TEST(HarmonicCertificate, AbsentOnNonFiniteSamplesAndOversizedTables) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        auto x = cosine_cycle(32);
        // A single bad sample is enough to refuse the table.
        x[7] = bad;
        EXPECT_FALSE(HarmonicCertificate::compute(table_of(x), 3));
    }
    // These samples are finite and the count is small, so the table size alone causes the refusal.
    EXPECT_FALSE(HarmonicCertificate::compute(table_of(cosine_cycle(131072)), 3));
}

TEST(HarmonicCertificate, TotalBoundsThePiecewiseDistanceToTheSeries) {
    const std::size_t n = 64;
    std::mt19937_64 rng(21);
    std::uniform_real_distribution<double> amp(-0.5, 0.5);
    // A band-limited wave plus a little high-frequency content the series leaves out.
    std::vector<double> a(6), b(6);
    for (std::size_t k = 1; k < 6; ++k) {
        a[k] = amp(rng);
        b[k] = amp(rng);
    }
    std::vector<double> x(n);
    for (std::size_t j = 0; j < n; ++j) {
        // Harmonic 20 is above the 8 requested below and under 32, half the size, so it ends up in
        // the measured difference instead of the series.
        double v = 0.01 * std::cos(kTwoPi * 20.0 * double(j) / double(n));
        for (std::size_t k = 1; k < 6; ++k) {
            const double t = kTwoPi * double(k * j) / double(n);
            v += a[k] * std::cos(t) + b[k] * std::sin(t);
        }
        x[j] = v;
    }
    const auto table = table_of(x);
    const std::uint64_t harmonics = 8;
    const auto cert = HarmonicCertificate::compute(table, harmonics);
    ASSERT_TRUE(cert);

    // total is at least the exact sum of its parts.
    const LD parts = static_cast<LD>(cert->sample_residual) * (493.0L / 315.0L) + cert->stencil_mismatch +
                     cert->interpolation_remainder + cert->evaluation_rounding + cert->phase_rounding;
    EXPECT_GE(static_cast<LD>(cert->total), parts);

    LD worst = 0;
    for (std::size_t d = 0; d < n; ++d) {
        // 33 points per piece with both ends included, so neighbouring pieces are each checked at
        // the sample they share.
        for (int s = 0; s <= 32; ++s) {
            const double u = s / 32.0;
            const auto& c = table.pieces()[d].c;
            double p = c[7];
            // Horner's scheme for a degree 7 piece whose c[0] is the constant term.
            for (int k = 6; k >= 0; --k) p = p * u + c[static_cast<std::size_t>(k)];
            LD series = 0;
            const LD t = static_cast<LD>(d) + u;
            for (std::uint64_t k = 1; k <= harmonics; ++k) {
                const LD angle = 2 * std::numbers::pi_v<LD> * static_cast<LD>(k) * t / static_cast<LD>(n);
                const auto& ck = cert->coefficients[k - 1];
                // Harmonic k and its conjugate add up to 2 Re(c_k e^(i angle)), hence the factor 2
                // and the minus sign. Harmonic k is stored at index k - 1.
                series += 2 * (ck.re * std::cos(angle) - ck.im * std::sin(angle));
            }
            worst = std::max(worst, std::abs(static_cast<LD>(p) - series));
            // amplitude has to bound the series itself, separately from its distance to the table.
            ASSERT_LE(std::abs(series), static_cast<LD>(cert->amplitude));
        }
    }
    EXPECT_LE(worst, static_cast<LD>(cert->total));
    // The leftover harmonic dominates, and the bound is not vacuous.
    EXPECT_GT(worst, 0.005L);
    EXPECT_LT(cert->total, 0.1);
}

TEST(HarmonicCertificate, StencilEnclosureContainsTheStoredBasis) {
    const auto basis = stencil_basis_enclosure();
    for (std::size_t s = 0; s < 8; ++s) {
        const auto row = stencil_basis_row(s);
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_LE(basis[s][k].lower, row[k]);
            EXPECT_GE(basis[s][k].upper, row[k]);
            // Without a width limit, a uselessly wide enclosure would pass the two checks above.
            EXPECT_LT(basis[s][k].upper - basis[s][k].lower, 1e-15);
        }
    }
}

TEST(HarmonicCertificate, FrameGridCertifiesItsFrames) {
    std::vector<PeriodicTable> frames;
    frames.push_back(table_of(cosine_cycle(32)));
    const FrameGrid grid(std::move(frames));
    const auto from_grid = grid.certificate(0, 2);
    // The frame is read back from the grid because the local vector was moved into it.
    const auto direct = HarmonicCertificate::compute(grid.frame(0), 2);
    ASSERT_TRUE(from_grid && direct);
    // Compared exactly, not within a tolerance: both certificates are for the same frame and
    // harmonic count.
    EXPECT_EQ(from_grid->total, direct->total);
    EXPECT_EQ(from_grid->coefficients, direct->coefficients);
}

}  // namespace
}  // namespace orrin::dsp
