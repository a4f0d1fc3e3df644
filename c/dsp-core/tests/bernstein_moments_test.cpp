/*
 * Tests interval enclosures of Bernstein moments, the integrals over [0, 1] of a degree 7 cell
 * polynomial times B_k. A MomentMatrix turns power basis coefficients into moments through
 * cell_moments; the moments are then reversed, rebased onto a larger interval, merged from two
 * halves or scaled. Each result is compared with quadrature in Quad precision or with a closed
 * form. Operations that can fail return an empty optional, while an index past 7 stops the
 * process.
 */
#include "orrin/dsp/periodic/moment_tree/transform/bernstein.hpp"

#include "quad_reference.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

namespace orrin::dsp {
namespace {

using reference::encloses;
using reference::Quad;

constexpr double kBernsteinMomentsInf = std::numeric_limits<double>::infinity();
constexpr double kBernsteinMomentsNaN = std::numeric_limits<double>::quiet_NaN();

// Comparing bytes is stricter than comparing values: 0.0 and -0.0 differ here, so a match means
// that no arithmetic touched the moments.
bool same_bits(const BernsteinMoments& a, const BernsteinMoments& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// mu_k = integral over [0, 1] of f(s) B_k(s) ds.
template <class F>
Quad moment_of(int k, F f) {
    return reference::integrate(0, 1, [&](Quad s) { return f(s) * reference::bernstein(k, s); });
}

// f maps the index k to the exact moment. The checks are non-fatal, so one run reports all the
// entries that miss.
void expect_encloses(const BernsteinMoments& m, auto f, const char* what) {
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(encloses(m[k], f(k))) << what << " entry " << k << ": [" << m[k].lower << ", " << m[k].upper
                                          << "] vs " << reference::to_double(f(k));
    }
}

CellCoefficients random_cell(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> coef(-4.0, 4.0);
    CellCoefficients c;
    for (double& v : c) v = coef(rng);
    return c;
}

TEST(MomentMatrix, EntriesAreOutwardRoundedQuotients) {
    const MomentMatrix m = MomentMatrix::build();
    // 1/8 is exactly representable, yet the entry is still widened by one step each way. Doubles
    // just below 0.125 are spaced half as far apart as those just above, hence the uneven ends.
    EXPECT_EQ(m.at(0, 0), (RoundedInterval{0.12499999999999999, 0.12500000000000003}));
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 8; ++j) {
            // The exact value integral of s^j B_k(s).
            const Quad exact = moment_of(k, [j](Quad s) { return reference::power(s, j); });
            const RoundedInterval e = m.at(k, j);
            EXPECT_TRUE(encloses(e, exact)) << k << " " << j;
            const double nearest = reference::to_double(exact);
            // Containment would accept a looser entry; these two lines fix the width at one step
            // either side of the nearest double.
            EXPECT_EQ(e.lower, step_down(nearest)) << k << " " << j;
            EXPECT_EQ(e.upper, step_up(nearest)) << k << " " << j;
        }
        // Row and column access must reach the same entry, at(k, 3), which catches a transposed
        // layout.
        EXPECT_EQ(m.row(k)[3], m.column(3)[k]);
    }
    EXPECT_DEATH(MomentMatrix::form_row(8), "moment index 8");
}

TEST(CellMoments, ConstantAndLinearCells) {
    const MomentMatrix matrix = MomentMatrix::build();
    const auto constant = cell_moments({1, 0, 0, 0, 0, 0, 0, 0}, matrix);
    ASSERT_TRUE(constant);
    expect_encloses(
        *constant, [](int) { return Quad(1) / 8; }, "constant");
    // The B_k sum to 1, so the moments sum to the integral of the cell itself, here 8 * 1/8 = 1.
    RoundedInterval total = RoundedInterval::zero();
    for (int k = 0; k < 8; ++k) total = interval_add(total, (*constant)[k]);
    EXPECT_TRUE(encloses(total, 1));

    // For P(s) = s the moments are (k + 1) / 72, rising from 1/72 at k = 0 to 8/72 at k = 7.
    const auto linear = cell_moments({0, 1, 0, 0, 0, 0, 0, 0}, matrix);
    ASSERT_TRUE(linear);
    expect_encloses(
        *linear, [](int k) { return Quad(k + 1) / 72; }, "linear");
}

TEST(CellMoments, RandomCellsEncloseTheirIntegralsAndReverse) {
    const MomentMatrix matrix = MomentMatrix::build();
    std::mt19937_64 rng(3);
    for (int trial = 0; trial < 50; ++trial) {
        const CellCoefficients c = random_cell(rng);
        const auto m = cell_moments(c, matrix);
        ASSERT_TRUE(m);
        // The second check below rests on B_k(1 - s) = B_{7-k}(s): entry k for P(1 - s) is entry 7
        // - k for P, so reversing the order is enough.
        expect_encloses(
            *m, [&](int k) { return moment_of(k, [&](Quad s) { return reference::poly(c, s); }); }, "cell");
        // Reversal: the moments of P(1 - s).
        expect_encloses(
            m->reversed(), [&](int k) { return moment_of(k, [&](Quad s) { return reference::poly(c, 1 - s); }); },
            "reversed");
    }
}

TEST(CellMoments, NonFiniteCoefficientsAreAbsent) {
    const MomentMatrix matrix = MomentMatrix::build();
    for (double bad : {kBernsteinMomentsNaN, kBernsteinMomentsInf, -kBernsteinMomentsInf}) {
        CellCoefficients c{1, 2, 3, 4, 5, 6, 7, 8};
        // One bad coefficient must empty the whole result, not just the entries it would dominate.
        c[5] = bad;
        EXPECT_FALSE(cell_moments(c, matrix));
    }
}

TEST(Rebase, ExactEndsOfTheRange) {
    const MomentMatrix matrix = MomentMatrix::build();
    const auto mu = *cell_moments({0.5, -1, 2, 0.25, 0, -3, 1, 0.75}, matrix);
    const RoundedInterval zero = RoundedInterval::zero();
    const RoundedInterval one = RoundedInterval::point(1.0);

    // A cell that already fills the enclosing interval needs no rebasing: that is tau = 1 on the
    // left and tau = 0 on the right. The moments must come back bit for bit, without extra
    // rounding.
    EXPECT_TRUE(same_bits(*rebase_left(mu, one), mu));
    EXPECT_TRUE(same_bits(*rebase_right(mu, zero), mu));

    RoundedInterval sum = zero;
    for (int k = 0; k < 8; ++k) sum = interval_add_exact_zero(sum, mu[k]);
    const Quad total = reference::integrate(0, 1, [](Quad s) {
        return reference::poly({0.5, -1, 2, 0.25, 0, -3, 1, 0.75}, s);
    });

    // At tau = 0 the cell shrinks to the left end, where B_0 is 1 and the other B_k are 0. Entry 0
    // therefore takes the whole integral and the rest must be exact zeros, not small intervals
    // around zero.
    const auto left = rebase_left(mu, zero);
    ASSERT_TRUE(left);
    EXPECT_TRUE(encloses((*left)[0], total));
    for (int k = 1; k < 8; ++k) EXPECT_TRUE((*left)[k].is_exactly_zero()) << k;

    // The mirror case: at tau = 1 the cell sits at the right end, where only B_7 is non-zero.
    const auto right = rebase_right(mu, one);
    ASSERT_TRUE(right);
    EXPECT_TRUE(encloses((*right)[7], total));
    for (int k = 0; k < 7; ++k) EXPECT_TRUE((*right)[k].is_exactly_zero()) << k;
}

TEST(Rebase, LeftAndRightPlacementsEncloseTheEnclosingIntervalMoments) {
    const MomentMatrix matrix = MomentMatrix::build();
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        const CellCoefficients c = random_cell(rng);
        const auto mu = *cell_moments(c, matrix);
        const double tau = unit(rng);
        // Also an uncertain tau, whose moments must hold for every point inside.
        const RoundedInterval wide{tau * (1 - 1e-9), tau};
        // Both variants are checked against the same tau. It is the upper end of wide, so an
        // enclosure valid for all of wide has to contain that value too.
        for (RoundedInterval t : {RoundedInterval::point(tau), wide}) {
            const auto left = rebase_left(mu, t);
            const auto right = rebase_right(mu, t);
            ASSERT_TRUE(left && right);
            const Quad tq = tau;
            // W on [0, tau]: nu_j = integral of W(s) B_j(tau s) ds.
            expect_encloses(
                *left,
                [&](int j) {
                    // The integral runs over the cell's own coordinate, without a factor tau. For
                    // a constant cell 1 and tau = 1/2, entry 0 is the integral of (1 - s/2)^7,
                    // which is 255/1024.
                    return reference::integrate(
                        0, 1, [&](Quad s) { return reference::poly(c, s) * reference::bernstein(j, tq * s); });
                },
                "left");
            expect_encloses(
                *right,
                [&](int j) {
                    // Here the cell covers [tau, 1] of the enclosing interval, so its point s lies
                    // at tau + (1 - tau) s.
                    return reference::integrate(0, 1, [&](Quad s) {
                        return reference::poly(c, s) * reference::bernstein(j, tq + (1 - tq) * s);
                    });
                },
                "right");
        }
    }
    EXPECT_FALSE(
        rebase_left(BernsteinMoments{{RoundedInterval{0, kBernsteinMomentsInf}}}, RoundedInterval::point(0.5)));
}

TEST(MergeHalves, HalvesOfACellMergeToTheCell) {
    const MomentMatrix matrix = MomentMatrix::build();
    const auto one = *cell_moments({1, 0, 0, 0, 0, 0, 0, 0}, matrix);
    // Each half is given on its own [0, 1], so the merge must halve the combined integral: two
    // halves of total 1 give a whole of total 1, not 2.
    const auto merged_one = merge_halves(one, one);
    ASSERT_TRUE(merged_one);
    expect_encloses(
        *merged_one, [](int) { return Quad(1) / 8; }, "constant");

    // Small dyadic coefficients keep the halves' coefficients exact in binary64.
    const CellCoefficients p{1, -2, 3, 0.5, -1, 2, 0, 1};
    // left receives the coefficients of P(s / 2) and right those of P((1 + s) / 2). right is built
    // by accumulation, so it has to start at zero.
    CellCoefficients left{};
    CellCoefficients right{};
    constexpr int binom[8][8] = {{1},
                                 {1, 1},
                                 {1, 2, 1},
                                 {1, 3, 3, 1},
                                 {1, 4, 6, 4, 1},
                                 {1, 5, 10, 10, 5, 1},
                                 {1, 6, 15, 20, 15, 6, 1},
                                 {1, 7, 21, 35, 35, 21, 7, 1}};
    for (int j = 0; j < 8; ++j) {
        // For c_2 = 3 the scale is 0.75: left[2] becomes 0.75, and right[0], right[1] and right[2]
        // gain 0.75, 1.5 and 0.75.
        const double scale = std::ldexp(p[j], -j);  // c_j / 2^j
        left[j] = scale;
        for (int i = 0; i <= j; ++i) right[i] += scale * binom[j][i];  // ((1 + s) / 2)^j
    }
    const auto merged = merge_halves(*cell_moments(left, matrix), *cell_moments(right, matrix));
    ASSERT_TRUE(merged);
    const auto whole = *cell_moments(p, matrix);
    expect_encloses(
        *merged, [&](int k) { return moment_of(k, [&](Quad s) { return reference::poly(p, s); }); }, "merged");
    // Both results enclose the same exact moments, so they must overlap. Equal ends are not
    // expected, because the two routes round differently.
    for (int k = 0; k < 8; ++k) {
        EXPECT_LE((*merged)[k].lower, whole[k].upper) << k;
        EXPECT_GE((*merged)[k].upper, whole[k].lower) << k;
    }
    EXPECT_DEATH((void)one[8], "moment index 8");
}

TEST(ScaleMoments, ExactZeroFactorsStayZero) {
    BernsteinMoments m;
    m[2] = RoundedInterval{1, 2};
    // Zero times an unbounded interval must stay an exact zero, so an empty entry is not spoiled
    // by an unknown factor. Entry 2 does become unbounded, which finite_moments then reports.
    const BernsteinMoments s = scale_moments(m, RoundedInterval::whole());
    EXPECT_TRUE(s[0].is_exactly_zero());
    EXPECT_EQ(s[2], RoundedInterval::whole());
    EXPECT_FALSE(finite_moments(s));
    EXPECT_TRUE(scale_moments(m, RoundedInterval::zero())[2].is_exactly_zero());
}

}  // namespace
}  // namespace orrin::dsp
