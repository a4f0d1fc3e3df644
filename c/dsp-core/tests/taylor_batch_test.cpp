/*
 * Tests enclosures of the Taylor coefficients of real harmonic sums over a time interval. A shared
 * harmonic table and a list of complex coefficients make a TaylorDerivatives record, and
 * taylor_batch evaluates several records over one interval [a, b]. For each record it gives an
 * optional array of kTaylorTerms intervals, which are checked against a long double reference and
 * against the record's own bounds. Those bounds hold for any time, so an enclosure may never reach
 * beyond them.
 */
#include "orrin/dsp/periodic/taylor/batch.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"

namespace orrin::dsp {
namespace {

constexpr long double kTaylorBatchTwoPi = 6.283185307179586476925286766559005768L;
using Coefficients = std::vector<HarmonicCoefficient>;

// The count is the highest harmonic the table serves; a record with more coefficients than that is
// refused, as the refusal test shows with 4 against a table for 3.
SharedHandle<HarmonicTable> shared_table(std::uint64_t count) {
    return SharedHandle<HarmonicTable>(std::nullopt, *HarmonicTable::build(count, count * 384, std::nullopt));
}

TaylorDerivatives record(const Coefficients& c, const SharedHandle<HarmonicTable>& table) {
    // The last argument caps the number of coefficients, and passing c.size() is the tightest cap
    // that still admits them. Each record takes its own share of the table handle.
    auto r = TaylorDerivatives::create(c, table.share(), c.size());
    EXPECT_TRUE(r);
    return std::move(*r);
}

// f^(m)(t0) / m! = sum_k 2 Re(c_k (i w_k)^m e^(i w_k t0)) / m! in long double,
// with k t0 reduced to one turn exactly.
std::array<long double, kTaylorTerms> reference(const Coefficients& c, double t0) {
    std::array<long double, kTaylorTerms> out{};
    for (std::size_t j = 0; j < c.size(); ++j) {
        // Index j holds harmonic j + 1, as there is no constant term.
        const long double kt = static_cast<long double>(j + 1) * t0;
        const long double angle = kTaylorBatchTwoPi * (kt - std::floor(kt));
        const long double w = kTaylorBatchTwoPi * static_cast<long double>(j + 1);
        std::complex<long double> term =
            std::complex<long double>(c[j].re, c[j].im) * std::complex<long double>(std::cos(angle), std::sin(angle));
        for (std::size_t m = 0; m < kTaylorTerms; ++m) {
            // The doubled real part stands for the harmonic and its conjugate. The term then gains
            // a factor i w / (m + 1), building the power and the factorial together. For c = 0.5
            // and t0 = 0 the first outputs are 1, 0 and -(2 pi)^2 / 2, about -19.74.
            out[m] += 2 * term.real();
            term *= std::complex<long double>(0, w / static_cast<long double>(m + 1));
        }
    }
    return out;
}

TEST(TaylorBatch, CosineAtZero) {
    const auto table = shared_table(1);
    // A coefficient of 0.5 counts twice, with its conjugate, and so gives cos(2 pi t) with
    // amplitude 1.
    const TaylorDerivatives cosine = record({{0.5, 0.0}}, table);
    const auto result = taylor_batch<1>({&cosine}, 0.0, 0.0)[0];
    ASSERT_TRUE(result);
    long double exact = 1;  // (2 pi)^m / m!
    for (std::size_t m = 0; m < kTaylorTerms; ++m) {
        const RoundedInterval e = (*result)[m];
        const double bound = cosine.bounds()[m];
        // The bound must not fall below the exact magnitude, and may exceed it by only one part in
        // 1e13.
        EXPECT_GE(static_cast<long double>(bound), exact) << m;
        EXPECT_LT(static_cast<long double>(bound), exact * (1 + 1e-13L)) << m;
        EXPECT_GE(e.lower, -bound);
        EXPECT_LE(e.upper, bound);
        // Odd derivatives of cosine vanish at 0. The tiny width limit shows that the zero sine
        // factor is carried through, not lost in rounding noise of the size of the bound.
        if (m % 2 == 1) {
            EXPECT_LE(e.lower, 0.0) << m;
            EXPECT_GE(e.upper, 0.0) << m;
            EXPECT_LT(e.upper - e.lower, 1e-300) << m;
        } else {
            // The signs of the even terms alternate: m = 0 gives 1, m = 2 about -19.74, m = 4 is
            // positive again.
            const long double v = (m % 4 == 0) ? exact : -exact;
            EXPECT_LE(e.lower, v) << m;
            EXPECT_GE(e.upper, v) << m;
            EXPECT_LT(e.upper - e.lower, 1e-12 * exact) << m;
        }
        exact *= kTaylorBatchTwoPi / static_cast<long double>(m + 1);
    }
}

// The certification property: for random sources, with zero coefficients in
// between, records of different lengths batched together, and intervals from
// a point to wider than a quarter turn, each enclosure holds the exact Taylor
// coefficients at points of the interval.
TEST(TaylorBatch, EnclosesExactCoefficientsAcrossTheInterval) {
    const auto table = shared_table(12);
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> coef(-1.0, 1.0);
    std::uniform_int_distribution<int> length(1, 12);
    std::uniform_real_distribution<double> start(-40.0, 40.0);
    const std::array<double, 5> widths{0.0, 1e-9, 1e-4, 0.01, 0.3};
    for (int trial = 0; trial < 150; ++trial) {
        std::array<Coefficients, 3> c;
        for (Coefficients& cs : c) {
            // Each record draws its own length, so short and long ones share a batch and the
            // evaluation must stop each at its own last harmonic.
            cs.resize(length(rng));
            for (HarmonicCoefficient& h : cs) {
                // About a quarter of the coefficients are exact zeros, which puts gaps between
                // live harmonics.
                h = rng() % 4 == 0 ? HarmonicCoefficient{0.0, 0.0} : HarmonicCoefficient{coef(rng), coef(rng)};
            }
        }
        const std::array<TaylorDerivatives, 3> r{record(c[0], table), record(c[1], table), record(c[2], table)};
        const double a = start(rng);
        // Cycling through the five widths gives each of them 30 of the 150 trials.
        const double b = a + widths[trial % widths.size()];
        const auto results = taylor_batch<3>({&r[0], &r[1], &r[2]}, a, b);
        for (std::size_t k = 0; k < 3; ++k) {
            ASSERT_TRUE(results[k]) << trial;
            for (const double t0 : {a, 0.5 * a + 0.5 * b, b}) {
                const auto exact = reference(c[k], t0);
                for (std::size_t m = 0; m < kTaylorTerms; ++m) {
                    const RoundedInterval e = (*results[k])[m];
                    // The slack scales with the bound rather than the result: when harmonics
                    // cancel, the reference keeps a rounding error in proportion to the terms
                    // summed, not to their small total.
                    const long double slack = 1e-17L * r[k].bounds()[m];
                    ASSERT_LE(e.lower, exact[m] + slack) << trial << ' ' << k << ' ' << m;
                    ASSERT_GE(e.upper, exact[m] - slack) << trial << ' ' << k << ' ' << m;
                    // No slack here, since both sides are doubles that the code under test
                    // produced and the clipping to the bound must be exact.
                    ASSERT_GE(e.lower, -r[k].bounds()[m]);
                    ASSERT_LE(e.upper, r[k].bounds()[m]);
                }
            }
        }
        // Batching changes nothing for a record.
        EXPECT_EQ(results[1], (taylor_batch<1>({&r[1]}, a, b)[0])) << trial;
    }
}

TEST(TaylorBatch, ZeroRecordsAndRefusals) {
    const auto table = shared_table(3);
    // Negative zero must count as zero too, or this record would not be recognised as all zero.
    const TaylorDerivatives zero = record({{0.0, 0.0}, {-0.0, 0.0}}, table);
    const TaylorDerivatives live = record({{0.25, -0.5}, {0.0, 0.0}, {0.125, 0.0}}, table);
    EXPECT_TRUE(zero.all_zero());
    for (const double b : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        // A non-finite end refuses the whole batch, including the zero records whose answer
        // doesn't depend on the interval.
        for (const auto& result : taylor_batch<4>({&zero, &live, &zero, &live}, 0.25, b)) EXPECT_FALSE(result);
    }
    TaylorCoefficients zeros;
    zeros.fill(RoundedInterval::zero());
    const auto mixed = taylor_batch<2>({&zero, &live}, 0.1, 0.2);
    // A zero record yields exact zero intervals with no outward step, and doesn't disturb the live
    // record beside it.
    EXPECT_EQ(mixed[0], zeros);
    ASSERT_TRUE(mixed[1]);
    EXPECT_EQ(taylor_batch<2>({&zero, &zero}, 3.0, 3.5)[1], zeros);

    // Wide intervals give wide enclosures that still respect the a priori bounds.
    const auto wide = taylor_batch<1>({&live}, 0.0, 0.75)[0];
    ASSERT_TRUE(wide);
    for (std::size_t m = 0; m < kTaylorTerms; ++m) {
        EXPECT_LE((*wide)[m].upper, live.bounds()[m]) << m;
        EXPECT_GE((*wide)[m].lower, -live.bounds()[m]) << m;
        // The range allowed by the bounds is twice the bound wide, so this asks for more than half
        // of it across three quarters of a turn.
        EXPECT_GT((*wide)[m].upper - (*wide)[m].lower, live.bounds()[m]) << m;
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Coefficients two{{1.0, 0.0}, {0.0, 1.0}};
    // Refused in turn are an empty list, a NaN, an infinity in the imaginary part, two
    // coefficients under a cap of one, and four against a table for three. The last refusal has a
    // finite coefficient, but 2 * 1e307 * (2 pi)^2 / 2 is about 3.9e308, past the largest double.
    EXPECT_FALSE(TaylorDerivatives::create({}, table.share(), 0));
    EXPECT_FALSE(TaylorDerivatives::create(Coefficients{{nan, 0.0}}, table.share(), 1));
    EXPECT_FALSE(
        TaylorDerivatives::create(Coefficients{{0.0, std::numeric_limits<double>::infinity()}}, table.share(), 1));
    EXPECT_FALSE(TaylorDerivatives::create(two, table.share(), 1));
    EXPECT_FALSE(TaylorDerivatives::create(Coefficients(4, {1.0, 0.0}), table.share(), 4));
    // Magnitudes whose bounds overflow.
    EXPECT_FALSE(TaylorDerivatives::create(Coefficients{{1e307, 0.0}}, table.share(), 1));
    // The same pair that failed under a cap of 1 passes at 2, so the cap is inclusive.
    EXPECT_TRUE(TaylorDerivatives::create(two, table.share(), 2));
}

TEST(TaylorBatch, RunsWithoutAllocating) {
    const auto table = shared_table(8);
    const TaylorDerivatives a = record(Coefficients(8, {0.1, 0.2}), table);
    const TaylorDerivatives b = record(Coefficients(3, {-0.3, 0.05}), table);
    // The guard starts after the table, the coefficient vectors and the records exist, because
    // building those allocates.
    orrin::testing::AllocationGuard guard;
    // The same record may appear more than once in a batch, here alternating lengths of 8 and 3.
    const auto results = taylor_batch<4>({&a, &b, &a, &b}, 0.125, 0.126);
    for (const auto& r : results) EXPECT_TRUE(r);
}

}  // namespace
}  // namespace orrin::dsp
