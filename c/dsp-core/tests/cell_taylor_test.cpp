/*
 * Tests a bound for the Taylor tail from degree 24 on of F(z) = (sum of T_j q(z)^j) times one to
 * three weight polynomials, valid for |z| <= x. cell_taylor_coefficients supplies such T_j by
 * re-expanding a degree 7 cell polynomial around an interval of points.
 * cell_taylor_remainder_bound then tries a few power of two radii above x and returns the bound
 * with the number of radii it evaluated. The helpers that choose the radii and the cache of 24th
 * powers are tested separately. The last test compares the bound with tails of fully multiplied
 * out polynomials.
 */
#include "orrin/dsp/periodic/cell_taylor/bounds.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"
#include "periodic/cell_taylor/radius.hpp"

namespace orrin::dsp {
namespace {

// The smallest positive subnormal double, used to probe limits by the least possible amount.
const double kTiny = std::bit_cast<double>(std::uint64_t{1});
const double kCellTaylorNaN = std::numeric_limits<double>::quiet_NaN();

// Coefficients not listed stay exact zeros. The list must not be longer than the polynomial, since
// the index is not checked.
TrajectoryPolynomial poly(std::initializer_list<double> c) {
    TrajectoryPolynomial p{};
    std::size_t j = 0;
    for (const double v : c) p[j++] = RoundedInterval::point(v);
    return p;
}

// A polynomial of the given degree with small non-zero coefficients.
TrajectoryPolynomial trajectory_of_degree(std::size_t degree, double scale, bool zero_constant = false) {
    // With zero_constant the polynomial can serve as the displacement q, whose constant term must
    // be exactly zero.
    TrajectoryPolynomial p{};
    for (std::size_t j = zero_constant ? 1 : 0; j <= degree; ++j) p[j] = RoundedInterval::point(scale / (j + 1));
    return p;
}

CellTaylorCoefficients taylor_of_degree(std::size_t degree) {
    CellTaylorCoefficients t{};
    // The intervals stay clear of zero, so each coefficient up to degree counts as present.
    for (std::size_t j = 0; j <= degree; ++j) t[j] = {0.5 / (j + 1), 1.0 / (j + 1)};
    return t;
}

TEST(CellTaylorCoefficients, EncloseTheShiftedPolynomial) {
    const std::array<double, 8> c{0.25, -1.5, 3.0, 0.125, -2.0, 0.75, 1.0, -0.5};
    const auto at_zero = cell_taylor_coefficients(c, 0.0, 0.0);
    ASSERT_TRUE(at_zero);
    // Expanding around exactly 0 must return the coefficients unchanged, as points without
    // widening.
    for (std::size_t j = 0; j < 8; ++j) EXPECT_EQ((*at_zero)[j], RoundedInterval::point(c[j])) << j;

    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        double lo = unit(rng);
        double hi = unit(rng);
        if (lo > hi) std::swap(lo, hi);
        const auto t = cell_taylor_coefficients(c, lo, hi);
        ASSERT_TRUE(t);
        // One enclosure has to hold for each centre in [lo, hi]; the two ends and the midpoint are
        // sampled.
        for (const double xi : {lo, hi, 0.5 * lo + 0.5 * hi}) {
            // p^(j)(xi) / j! = sum_k C(k, j) c_k xi^(k - j).
            for (std::size_t j = 0; j < 8; ++j) {
                long double exact = 0;
                long double binom = 1;
                for (std::size_t k = j; k < 8; ++k) {
                    exact += binom * c[k] * std::pow(static_cast<long double>(xi), static_cast<long double>(k - j));
                    // Steps from C(k, j) to C(k + 1, j). For j = 2 it goes from 1 to 1 * 3 / 1 = 3
                    // and then to 3 * 4 / 2 = 6.
                    binom = binom * (k + 1) / (k + 1 - j);
                }
                ASSERT_LE((*t)[j].lower, exact) << trial << ' ' << j;
                ASSERT_GE((*t)[j].upper, exact) << trial << ' ' << j;
            }
        }
    }

    EXPECT_TRUE(cell_taylor_coefficients(c, -0.0, 1.0));
    // The first double above 1 is already outside the accepted range [0, 1].
    EXPECT_FALSE(cell_taylor_coefficients(c, 0.0, 1.0000000000000002));
    EXPECT_FALSE(cell_taylor_coefficients(c, -kTiny, 0.5));
    EXPECT_FALSE(cell_taylor_coefficients(c, 0.75, 0.25));
    EXPECT_FALSE(cell_taylor_coefficients(c, kCellTaylorNaN, 0.5));
    auto bad = c;
    bad[3] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(cell_taylor_coefficients(bad, 0.0, 0.5));
    // Each coefficient is finite, but at 1 the constant term sums them to about 2e308, beyond the
    // largest double, so the result must be empty.
    bad[3] = 1e308;
    bad[7] = 1e308;
    EXPECT_FALSE(cell_taylor_coefficients(bad, 1.0, 1.0));
}

TEST(CellTaylorRemainder, ExactZeroAndLowDegreeNeedNoEvaluation) {
    const TrajectoryPolynomial q5 = trajectory_of_degree(5, 0.3, true);
    const std::vector<TrajectoryPolynomial> w8{trajectory_of_degree(8, 0.2)};
    const std::vector<TrajectoryPolynomial> w9{trajectory_of_degree(9, 0.2)};
    const CellTaylorCoefficients zero{};
    EXPECT_EQ(cell_taylor_remainder_bound(zero, q5, w9, nullptr, 0.5), (CellRemainderBound{0.0, 0}));
    // One exactly zero weight makes the product vanish, whatever the degree of the other factors.
    const std::vector<TrajectoryPolynomial> with_zero_weight{trajectory_of_degree(19, 0.2), TrajectoryPolynomial{}};
    EXPECT_EQ(cell_taylor_remainder_bound(taylor_of_degree(7), trajectory_of_degree(19, 0.3, true), with_zero_weight,
                                          nullptr, 0.5),
              (CellRemainderBound{0.0, 0}));
    // 3 * 5 + 8 = 23: a polynomial of degree 23 has no tail.
    EXPECT_EQ(cell_taylor_remainder_bound(taylor_of_degree(3), q5, w8, nullptr, 0.5), (CellRemainderBound{0.0, 0}));
    // The degree is now 3 * 5 + 9 = 24, so the tail has a term and at least one radius must be
    // evaluated. Five is the largest number of candidate radii.
    const CellRemainderBound nine = cell_taylor_remainder_bound(taylor_of_degree(3), q5, w9, nullptr, 0.5);
    ASSERT_TRUE(nine.bound);
    EXPECT_GT(*nine.bound, 0.0);
    EXPECT_GE(nine.evaluations, 1u);
    EXPECT_LE(nine.evaluations, 5u);
}

TEST(CellTaylorRemainder, RefusedInputs) {
    const CellTaylorCoefficients t = taylor_of_degree(7);
    const TrajectoryPolynomial q = trajectory_of_degree(19, 0.3, true);
    const std::vector<TrajectoryPolynomial> one{trajectory_of_degree(3, 1.0)};
    TrajectoryPolynomial q_offset = q;
    // This interval contains zero but is not exactly zero, which is enough for a refusal.
    q_offset[0] = {0.0, kTiny};
    TrajectoryPolynomial q_nan = q;
    q_nan[4].upper = kCellTaylorNaN;
    CellTaylorCoefficients t_inf = t;
    t_inf[2].lower = -std::numeric_limits<double>::infinity();
    const std::vector<TrajectoryPolynomial> none;
    const std::vector<TrajectoryPolynomial> four(4, trajectory_of_degree(3, 1.0));
    const std::vector<TrajectoryPolynomial> bad_weight{trajectory_of_degree(3, 1.0), poly({1.0, kCellTaylorNaN})};
    struct Case {
        const char* name;
        const CellTaylorCoefficients& t;
        const TrajectoryPolynomial& q;
        const std::vector<TrajectoryPolynomial>& w;
        double x;
    };
    for (const Case& c :
         {Case{"displacement offset", t, q_offset, one, 0.5}, Case{"NaN displacement", t, q_nan, one, 0.5},
          Case{"infinite taylor", t_inf, q, one, 0.5}, Case{"no weights", t, q, none, 0.5},
          Case{"four weights", t, q, four, 0.5}, Case{"NaN weight", t, q, bad_weight, 0.5},
          Case{"zero radius", t, q, one, 0.0}, Case{"negative radius", t, q, one, -0.5},
          Case{"NaN radius", t, q, one, kCellTaylorNaN}, Case{"radius 2^30", t, q, one, 1073741824.0}}) {
        // A refused call must also report zero evaluations, so the inputs are judged before a
        // radius is tried.
        EXPECT_EQ(cell_taylor_remainder_bound(c.t, c.q, c.w, nullptr, c.x), (CellRemainderBound{std::nullopt, 0}))
            << c.name;
    }
    // Just below 2^30 every candidate is 2^30: one evaluation.
    const CellRemainderBound edge = cell_taylor_remainder_bound(t, q, one, nullptr, 1073741823.0);
    EXPECT_EQ(edge.evaluations, 1u);
    // A subnormal radius is valid.
    EXPECT_TRUE(cell_taylor_remainder_bound(t, q, one, nullptr, kTiny).bound);
}

TEST(CellTaylorRemainder, StartRadiusAndDistinctCandidates) {
    // The start is the smallest power of two that is at least 1 and strictly above x: 0.5 gives 1,
    // while 1 gives 2. At x = 2^30 it would pass the limit of 2^30, so there is none.
    EXPECT_EQ(detail::start_radius(0.5), 1.0);
    EXPECT_EQ(detail::start_radius(kTiny), 1.0);
    EXPECT_EQ(detail::start_radius(1.0), 2.0);
    EXPECT_EQ(detail::start_radius(3.0), 4.0);
    EXPECT_EQ(detail::start_radius(1073741823.0), 1073741824.0);
    EXPECT_EQ(detail::start_radius(1073741824.0), std::nullopt);
    struct Case {
        double start, found;
        std::vector<double> radii;
    };
    // The radii are start, then found / 2, found, 2 * found and 4 * found, leaving out repeats and
    // values below start or above 2^30. With start 1 and found 2, found / 2 repeats the start,
    // which leaves 1, 2, 4, 8.
    for (const Case& c : {Case{1, 1, {1, 2, 4}}, Case{1, 2, {1, 2, 4, 8}}, Case{1, 16, {1, 8, 16, 32, 64}},
                          Case{1073741824.0, 1073741824.0, {1073741824.0}},
                          Case{4, 536870912.0, {4, 268435456.0, 536870912.0, 1073741824.0}}}) {
        const auto got = detail::candidate_radii(c.start, c.found);
        // Only the first count entries of the radii array are meaningful.
        EXPECT_EQ(std::vector<double>(got.radii.begin(), got.radii.begin() + got.count), c.radii) << c.found;
    }
    EXPECT_EQ(detail::power_of_two_exponent(1.0), 0u);
    EXPECT_EQ(detail::power_of_two_exponent(1073741824.0), 30u);
    // Powers of two outside 1 to 2^30 are refused just like values that are not powers of two, so
    // the exponent always fits the range 0 to 30.
    for (const double rho :
         {0.5, 3.0, 2147483648.0, -2.0, 0.0, kCellTaylorNaN, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(detail::power_of_two_exponent(rho), std::nullopt) << rho;
    }
}

TEST(CellTaylorRemainder, PowerCacheServesOneRadiusOnly) {
    const CellTaylorCoefficients t = taylor_of_degree(7);
    const TrajectoryPolynomial q = trajectory_of_degree(6, 0.4, true);
    const std::vector<TrajectoryPolynomial> w{trajectory_of_degree(4, 1.0), trajectory_of_degree(2, 0.5)};
    const CellRemainderBound plain = cell_taylor_remainder_bound(t, q, w, nullptr, 0.3);
    ASSERT_TRUE(plain.bound);

    // A cache keyed to another x must be bypassed: the result stays the same, and neither its key
    // nor its powers may be overwritten.
    RadiusPowerCache other;
    other.key = 0.25;
    const RadiusPowerCache before = other;
    EXPECT_EQ(cell_taylor_remainder_bound(t, q, w, &other, 0.3), plain);
    EXPECT_EQ(other.key, before.key);
    EXPECT_EQ(other.powers, before.powers);

    RadiusPowerCache cache;
    EXPECT_EQ(cell_taylor_remainder_bound(t, q, w, &cache, 0.3), plain);
    EXPECT_EQ(cache.key, 0.3);
    std::size_t filled = 0;
    for (const auto& slot : cache.powers) filled += slot.has_value();
    // One slot is filled for each radius evaluated.
    EXPECT_EQ(filled, plain.evaluations);
    {
        // With the slots already filled, the same call must give an equal result without touching
        // the heap.
        orrin::testing::AllocationGuard guard;
        EXPECT_EQ(cell_taylor_remainder_bound(t, q, w, &cache, 0.3), plain);
    }
    // A cached slot holds exactly the direct power.
    ASSERT_TRUE(cache.powers[0]);
    // Slot 0 belongs to radius 1 and holds (x / 1)^24. The ends must match exactly, so the power
    // is formed by 24 successive multiplications; another order, such as repeated squaring, could
    // round differently.
    RoundedInterval direct = RoundedInterval::point(1.0);
    for (int i = 0; i < 24; ++i) direct = interval_mul_exact_zero(direct, interval_div({0.3, 0.3}, {1.0, 1.0}));
    EXPECT_EQ(*cache.powers[0], direct);
}

// Coefficients of F(z) = (sum_j T_j q(z)^j) * prod_k w_k(z) in long double,
// for one point choice inside each interval.
std::vector<long double> mul(const std::vector<long double>& a, const std::vector<long double>& b) {
    // Both inputs must be non-empty. The product is kept at full length, because the high degrees
    // are the very part the tail needs.
    std::vector<long double> out(a.size() + b.size() - 1, 0.0L);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
    }
    return out;
}

// The certification property: the bound is at least sum_{m>=24} |F_m| x^m,
// which is at least the tail's modulus anywhere on |z| <= x.
TEST(CellTaylorRemainder, BoundsTheTrueTail) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> sym(-1.0, 1.0);
    std::uniform_int_distribution<int> weights_count(1, 3);
    int certified = 0;
    for (int trial = 0; trial < 300; ++trial) {
        CellTaylorCoefficients t{};
        std::vector<long double> tp(8);
        for (std::size_t j = 0; j < 8; ++j) {
            const double v = sym(rng);
            const double r = 1e-3 * unit(rng);
            t[j] = {v - r, v + r};
            tp[j] = v + r * sym(rng);
        }
        const std::size_t q_degree = 1 + rng() % 19;
        // The scale runs from about 0.05 to 1, which mixes weak and strong displacements.
        const double q_scale = std::exp(-3.0 * unit(rng));
        TrajectoryPolynomial q{};
        std::vector<long double> qp(20, 0.0L);
        // Index 0 is left at zero, since an offset in the displacement would be refused.
        for (std::size_t j = 1; j <= q_degree; ++j) {
            const double v = q_scale * sym(rng) / static_cast<double>(j);
            q[j] = RoundedInterval::point(v);
            qp[j] = v;
        }
        std::vector<TrajectoryPolynomial> w(weights_count(rng));
        // The constant 1 is the neutral start for multiplying in the weights.
        std::vector<long double> product{1.0L};
        for (TrajectoryPolynomial& wk : w) {
            std::vector<long double> wp(20, 0.0L);
            const std::size_t degree = rng() % 20;
            for (std::size_t j = 0; j <= degree; ++j) {
                const double v = sym(rng);
                // The reference uses v, the lower end of an interval one step wide, so it is one
                // of the polynomials the bound must cover.
                wk[j] = {v, std::nextafter(v, 2.0)};
                wp[j] = v;
            }
            product = mul(product, wp);
        }
        // Horner's scheme: begin with T_7, then multiply by q and add T_j for j from 6 down to 0.
        // Nothing is truncated, so the tail summed later is complete for the chosen points.
        std::vector<long double> composed{tp[7]};
        for (std::size_t j = 7; j-- > 0;) {
            composed = mul(composed, qp);
            composed[0] += tp[j];
        }
        const std::vector<long double> f = mul(composed, product);

        // x is spread evenly in its logarithm from 0.125 to 2, so radii below and above 1 both
        // occur.
        const double x = std::exp(std::log(4.0) * sym(rng)) * 0.5;
        RadiusPowerCache cache;
        // Odd trials pass an empty cache and even ones none, which covers both paths.
        const CellRemainderBound b = cell_taylor_remainder_bound(t, q, w, trial % 2 ? &cache : nullptr, x);
        long double tail = 0;
        for (std::size_t m = 24; m < f.size(); ++m) tail += std::fabs(f[m]) * std::pow(static_cast<long double>(x), m);
        // Having no bound is a permitted outcome, so the trial is skipped but not counted; more
        // than 250 of the 300 must give one.
        if (!b.bound) continue;
        ++certified;
        // The factor allows for rounding in the long double reference sum and does not loosen the
        // bound in a meaningful way.
        EXPECT_GE(static_cast<long double>(*b.bound), tail * (1 - 1e-15L)) << trial;
        EXPECT_TRUE(std::isfinite(*b.bound) && *b.bound >= 0.0);
    }
    EXPECT_GT(certified, 250);
}

}  // namespace
}  // namespace orrin::dsp
