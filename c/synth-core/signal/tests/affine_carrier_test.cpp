// The harmonic carrier of the affine stage against a long-double reference of
// the cell moments, its admission, and its small interval operations.
#include "orrin/synth/phase_reconstruction/integration/affine/carrier/carrier.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "phase_fixtures.hpp"

namespace orrin::synth {
namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;

// 24-point Gauss-Legendre on [0, 1], nodes by Newton's method in long double.
struct Quadrature {
    // With 24 nodes the rule is exact for polynomials up to degree 47, so the smooth integrands
    // here leave an error far below the enclosure widths under test.
    std::array<long double, 24> x{}, w{};
    Quadrature() {
        constexpr int n = 24;
        for (int i = 0; i < n; ++i) {
            // The usual cosine estimate of the i-th Legendre root, close enough for Newton's
            // method to settle on that root and not a neighbour.
            long double z = std::cos(3.14159265358979323846L * (i + 0.75L) / (n + 0.5L));
            long double dp = 0;
            // The cap matters where long double rounding keeps the correction from falling below
            // 1e-30.
            for (int it = 0; it < 100; ++it) {
                long double p0 = 1, p1 = z;
                for (int k = 2; k <= n; ++k) {
                    // The three-term Legendre recurrence; after the loop p1 is the polynomial of
                    // degree n and p0 the one of degree n - 1, which the derivative needs.
                    const long double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                dp = n * (z * p1 - p0) / (z * z - 1);
                const long double dz = p1 / dp;
                z -= dz;
                if (std::fabs(dz) < 1e-30L) break;
            }
            // Maps the root from [-1, 1] to [0, 1]. The interval is half as long, so the usual
            // numerator 2 of the weight becomes 1.
            x[i] = (1 - z) / 2;
            w[i] = 1 / ((1 - z * z) * dp * dp);
        }
    }
};

// Bernstein polynomial of degree 7, the weight of moment j. Each integrates to 1/8 over [0, 1].
long double bernstein(int j, long double t) {
    static constexpr int binomial[8] = {1, 7, 21, 35, 35, 21, 7, 1};
    return binomial[j] * std::pow(t, j) * std::pow(1 - t, 7 - j);
}

long double series(const std::vector<dsp::HarmonicCoefficient>& c, long double x) {
    long double v = 0;
    for (std::size_t h = 0; h < c.size(); ++h) {
        // Index 0 holds harmonic 1, as there is no constant term. Each term is twice the real part
        // of the coefficient times e^(ia), which accounts for the conjugate negative harmonic.
        const long double a = kTwoPi * static_cast<long double>(h + 1) * x;
        v += 2 * (c[h].re * std::cos(a) - c[h].im * std::sin(a));
    }
    return v;
}

const std::vector<dsp::HarmonicCoefficient> kCoefficients{{0.25, -0.1}, {0.0, 0.0}, {-0.05, 0.125}, {0.01, 0.02}};

TEST(AffineCarrier, CellMomentsEncloseTheReferenceIntegrals) {
    const Source source(kCoefficients);
    const Quadrature q;
    // Covers a phase that stands still, one that moves slowly, one that runs backwards and one
    // that passes several cycles in a block.
    for (const double increment : {0.0, 0.37, -1.9, 3.25}) {
        const double start = 0.3125;
        const double scale = 0.75;  // the weighted source's coefficient
        const WeightedSource weighted{&source.record, {scale, scale}};
        const AffinePhase phase{{start, start}, increment, scale, 0.0, 440.0};
        PhaseMixtureWork work;
        // Only cells 4 to 19 are asked for; the end is exclusive, and the cells outside must come
        // back exactly zero.
        const auto out = harmonic_carrier_moments(1e-9, 1.0, phase, {&weighted, 1}, 4, 20, work);
        ASSERT_EQ(out.kind, StageOutcome<CarrierMoments>::Kind::Completed) << increment;
        EXPECT_EQ(work.affine_harmonics, 3u);  // harmonic 2 carries nothing
        for (std::size_t n = 0; n < kBlockCells; ++n) {
            for (int j = 0; j < 8; ++j) {
                const Enclosure e = out.value[n][j];
                if (n < 4 || n >= 20) {
                    EXPECT_TRUE(e.is_exactly_zero());
                    continue;
                }
                long double reference = 0;
                for (std::size_t i = 0; i < q.x.size(); ++i) {
                    // A cell covers 1/32 of the block's increment. With 3.25, cell 4 begins at
                    // 0.3125 + 4 * 3.25 / 32 = 0.71875.
                    const long double x = start + (static_cast<long double>(n) + q.x[i]) * increment / 32.0L;
                    reference += q.w[i] * scale * series(kCoefficients, x) * bernstein(j, q.x[i]);
                }
                // The reference must lie inside the bounds with no tolerance, and the width check
                // then stops a needlessly wide enclosure from passing.
                EXPECT_LE(e.lower, reference) << increment << " cell " << n << " moment " << j;
                EXPECT_GE(e.upper, reference) << increment << " cell " << n << " moment " << j;
                EXPECT_LT(e.upper - e.lower, 1e-9);
                if (increment == 0.0) {
                    // A constant phase: every kernel moment is 1/8.
                    EXPECT_NEAR(static_cast<double>(reference), scale * series(kCoefficients, start) / 8.0, 1e-15);
                }
            }
        }
    }
}

TEST(AffineCarrier, AdmissionWidensAndChecksTheTarget) {
    const Source source(kCoefficients);
    const WeightedSource weighted{&source.record, {1.0, 1.0}};
    PhaseMixtureWork work;
    // A count set beforehand shows that admission copies the running work counter into its result:
    // 7 must come back.
    work.candidate_panels = 7;
    const auto moments =
        harmonic_carrier_moments(1e-9, 1.0, {{0.1, 0.1}, 0.5, 1.0, 0.0, 0.0}, {&weighted, 1}, 0, 32, work);
    ASSERT_EQ(moments.kind, StageOutcome<CarrierMoments>::Kind::Completed);
    // The widening of 2e-10 fits within the target of 1e-9, and each radius must include at least
    // that much.
    const auto admitted = admit_carrier_cells(1e-9, 2e-10, moments.value, 0, 32, work);
    ASSERT_EQ(admitted.kind, StageOutcome<MixtureMoments>::Kind::Completed);
    EXPECT_EQ(work.affine_admitted_intervals, 32u);
    EXPECT_EQ(admitted.value.candidate_panels, 7u);
    for (const CellMoments& row : admitted.value.cells) {
        EXPECT_EQ(row.panels, 1u);
        for (std::size_t j = 0; j < kCellMoments; ++j) {
            EXPECT_GE(row.radii[j], 2e-10);
        }
    }
    // A widening past the target declines; a bad range fails at its first cell.
    EXPECT_EQ(admit_carrier_cells(1e-9, 2e-9, moments.value, 0, 32, work).kind,
              StageOutcome<MixtureMoments>::Kind::Declined);
    // An empty range, 5 to 5, is an error and not a trivial success, and the failure names the
    // cell where it began.
    const auto bad = admit_carrier_cells(1e-9, 0.0, moments.value, 5, 5, work);
    EXPECT_EQ(bad.kind, StageOutcome<MixtureMoments>::Kind::Failed);
    EXPECT_EQ(bad.failure, PhaseMixtureFailure::InvalidInterval);
    EXPECT_EQ(bad.cell, 5u);
    // The block has 32 cells, so 32 is the largest valid end and 33 is refused.
    EXPECT_EQ(harmonic_carrier_moments(1e-9, 1.0, {}, {&weighted, 1}, 0, 33, work).failure,
              PhaseMixtureFailure::InvalidInterval);
    // An unbounded amplitude or a non-finite start declines.
    EXPECT_EQ(harmonic_carrier_moments(1e-9, std::numeric_limits<double>::infinity(), {{0, 0}, 0.5, 1.0, 0, 0},
                                       {&weighted, 1}, 0, 32, work)
                  .kind,
              StageOutcome<CarrierMoments>::Kind::Declined);
    // The whole line as the start phase says nothing about where the carrier is, so the stage
    // gives up without calling it a failure.
    EXPECT_EQ(
        harmonic_carrier_moments(1e-9, 1.0, {Enclosure::whole(), 0.5, 1.0, 0, 0}, {&weighted, 1}, 0, 32, work).kind,
        StageOutcome<CarrierMoments>::Kind::Declined);
}

TEST(AffineCarrier, SmallIntervalOperations) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    EXPECT_TRUE(enclosure_scale(Enclosure::zero(), 5.0).is_exactly_zero());
    EXPECT_TRUE(enclosure_scale({1.0, 2.0}, 0.0).is_exactly_zero());
    // A negative factor swaps the ends: [1, 2] becomes [-6, -3], and each end then moves one
    // representable step outward.
    const Enclosure negated = enclosure_scale({1.0, 2.0}, -3.0);
    EXPECT_EQ(negated.lower, std::nextafter(-6.0, -10.0));
    EXPECT_EQ(negated.upper, std::nextafter(-3.0, 0.0));
    const Enclosure from_zero = enclosure_scale({0.0, 1.0}, 2.0);
    // A lower end of exactly zero is stepped outward too, to the smallest negative subnormal.
    EXPECT_EQ(from_zero.lower, -tiny);
    // Reversed bounds are no interval, and the result is unbounded below instead of a plausible
    // but wrong range.
    EXPECT_EQ(enclosure_scale({2.0, 1.0}, 2.0).lower, -std::numeric_limits<double>::infinity());

    // The plain sum is [0.25, 1.25]; the upper end is clamped to exactly 1.
    const Enclosure shifted = unit_clamped_shift({-0.5, 0.5}, 0.75);
    EXPECT_LE(shifted.lower, 0.25);  // the sum is rounded outward
    EXPECT_GT(shifted.lower, 0.2499999);
    EXPECT_EQ(shifted.upper, 1.0);

    const dsp::SinCosEnclosure e{{0.5, 0.75}, {-0.25, 0.25}};
    // The radius adds the largest distance of each interval from its centre: 0.125 for [0.5, 0.75]
    // about 0.625 and 0.25 for [-0.25, 0.25] about 0.
    const double radius = rotation_radius(e, 0.0, 0.625).value();
    EXPECT_GE(radius, 0.125 + 0.25);
    EXPECT_LT(radius, 0.3750001);
    // An infinite bound has no finite radius, so the result is empty.
    EXPECT_FALSE(rotation_radius({{0.0, std::numeric_limits<double>::infinity()}, {0, 0}}, 0.0, 0.0));
}

}  // namespace
}  // namespace orrin::synth
