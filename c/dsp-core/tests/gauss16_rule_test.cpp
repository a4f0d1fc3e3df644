/*
 * Compares interval enclosures of Gauss-Legendre rules and degree 7 Bernstein polynomials with
 * Quad reference values. The stored rules come first, then their mapping onto sub-intervals of [0,
 * 1] by gauss16_node, then the basis values and the coefficients of the shifted basis polynomials.
 * An enclosure has to contain the reference value, and several tests also limit its width or
 * require exact zeros. Arguments outside the domain give an empty result, whereas gauss16_stored
 * ends the process on a bad index.
 */
#include "orrin/dsp/gauss16/entry/rule.hpp"
#include "orrin/dsp/periodic/affine_moments/gauss/rule.hpp"

#include "quad_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace orrin::dsp {
namespace {

using reference::encloses;
using reference::Quad;

constexpr double kQuietNaN = std::numeric_limits<double>::quiet_NaN();

// A bracket of adjacent binary64 values around an irrational value: the
// reference (about 1e-32 accurate) must lie strictly inside, far from both ends.
void expect_tight_bracket(RoundedInterval x, Quad exact, const char* what, int i) {
    SCOPED_TRACE(::testing::Message() << what << " " << i);
    // The target 2.0 lies above the nodes and weights, so nextafter steps up by one double.
    EXPECT_EQ(x.upper, std::nextafter(x.lower, 2.0));
    // A relative 1e-25 is far above the reference error and far below the double spacing of about
    // 1e-16, so the outcome cannot hinge on an error in the reference.
    const Quad margin = exact * Quad(1e-25);
    EXPECT_LT(Quad(x.lower), exact - margin);
    EXPECT_GT(Quad(x.upper), exact + margin);
}

TEST(Gauss16Rule, EveryStoredNodeAndWeightIsAnAdjacentBracketOfTheExactValue) {
    const auto exact = reference::gauss_legendre(16);
    for (int i = 0; i < 16; ++i) {
        const Gauss16Node stored = gauss16_stored(i);
        expect_tight_bracket(stored.node, exact.nodes[i], "node", i);
        expect_tight_bracket(stored.weight, exact.weights[i], "weight", i);
    }
    EXPECT_DEATH(gauss16_stored(16), "index out of range");
}

TEST(Gauss16Rule, EightPointStoredBoundsEncloseTheExactRule) {
    const auto exact = reference::gauss_legendre(8);
    const GaussRule8 rule = GaussRule8::stored();
    for (int i = 0; i < 8; ++i) {
        // Only containment is asked of the 8-point bounds, not that their ends be adjacent
        // doubles.
        EXPECT_TRUE(encloses(rule.nodes[i], exact.nodes[i])) << i;
        EXPECT_TRUE(encloses(rule.weights[i], exact.weights[i])) << i;
    }
}

TEST(Gauss16Rule, NodesMapOntoSubIntervalsAndStayInside) {
    const auto exact = reference::gauss_legendre(16);
    // On [0, 1]: a few ulps wider than the table, the weights still summing to 1.
    RoundedInterval weight_sum = RoundedInterval::zero();
    for (int i = 0; i < 16; ++i) {
        const auto entry = gauss16_node(i, 0.0, 1.0);
        ASSERT_TRUE(entry);
        const Gauss16Node stored = gauss16_stored(i);
        // Mapping may round outward again, so the result must contain the stored bracket, yet stay
        // under eight times its width.
        EXPECT_LE(entry->node.lower, stored.node.lower);
        EXPECT_GE(entry->node.upper, stored.node.upper);
        EXPECT_LT(entry->node.upper - entry->node.lower, 8 * (stored.node.upper - stored.node.lower));
        weight_sum = interval_add(weight_sum, entry->weight);
    }
    EXPECT_TRUE(encloses(weight_sum, 1));

    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        double a = unit(rng);
        double b = unit(rng);
        if (a > b) std::swap(a, b);
        // gauss16_node returns nothing for an interval of zero length, which would trip the ASSERT
        // below.
        if (a == b) continue;
        for (int i = 0; i < 16; ++i) {
            const auto entry = gauss16_node(i, a, b);
            ASSERT_TRUE(entry);
            // Outward rounding must not carry a node past the ends of [a, b], or a caller would
            // evaluate outside its interval.
            EXPECT_GE(entry->node.lower, a);
            EXPECT_LE(entry->node.upper, b);
            EXPECT_GE(entry->weight.lower, 0.0);
            EXPECT_LE(entry->weight.upper, 1.0);
            // The mapping is redone in Quad, where b - a does not suffer the rounding of a double
            // subtraction.
            EXPECT_TRUE(encloses(entry->node, Quad(a) + (Quad(b) - Quad(a)) * exact.nodes[i]));
            EXPECT_TRUE(encloses(entry->weight, (Quad(b) - Quad(a)) * exact.weights[i]));
        }
    }
}

TEST(Gauss16Rule, NodesOutsideTheDomainAreAbsent) {
    struct Case {
        std::size_t i;
        double a, b;
    };
    // In turn: zero length, a below 0, b above 1, NaN at either end, an index one past the last,
    // and reversed ends.
    for (const Case& c : {Case{0, 0.5, 0.5}, Case{0, -0.1, 0.5}, Case{0, 0.2, 1.1}, Case{0, kQuietNaN, 0.5},
                          Case{0, 0.1, kQuietNaN}, Case{16, 0.0, 1.0}, Case{3, 0.6, 0.4}}) {
        EXPECT_FALSE(gauss16_node(c.i, c.a, c.b)) << c.i << " [" << c.a << ", " << c.b << "]";
    }
}

TEST(Bernstein7Basis, EndpointsAndMidpoint) {
    const auto at0 = bernstein7_basis(0.0, 0.0);
    ASSERT_TRUE(at0);
    // The upper end is exactly 1 despite outward rounding, since a basis value cannot exceed 1 on
    // [0, 1].
    EXPECT_EQ((*at0)[0].upper, 1.0);
    EXPECT_GT((*at0)[0].lower, 1.0 - 1e-14);
    // Each of these has a factor t, which is exactly zero here.
    for (int i = 1; i < 8; ++i) {
        EXPECT_TRUE((*at0)[i].is_exactly_zero()) << i;
    }

    // u = 1 - t steps to [0, 2^-1074], which is not exactly zero.
    const auto at1 = bernstein7_basis(1.0, 1.0);
    ASSERT_TRUE(at1);
    EXPECT_EQ((*at1)[7].upper, 1.0);
    EXPECT_GT((*at1)[7].lower, 1.0 - 1e-14);
    for (int i = 0; i < 7; ++i) {
        // B_0 to B_6 carry at least one factor u, so their upper ends are tiny but still positive.
        EXPECT_EQ((*at1)[i].lower, 0.0) << i;
        EXPECT_GT((*at1)[i].upper, 0.0) << i;
        EXPECT_LT((*at1)[i].upper, 1e-300) << i;
    }

    const auto mid = bernstein7_basis(0.5, 0.5);
    ASSERT_TRUE(mid);
    // Binomial coefficients of 7: at t = 1/2 each value is c[i] / 2^7, for example 35 / 128 =
    // 0.2734375.
    constexpr int c[8] = {1, 7, 21, 35, 35, 21, 7, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(encloses((*mid)[i], Quad(c[i]) / 128)) << i;
    }

    EXPECT_FALSE(bernstein7_basis(-1e-300, 0.5));
    // The second argument is the next double above 1, so the upper limit has no tolerance.
    EXPECT_FALSE(bernstein7_basis(0.5, 1.0000000000000002));
    EXPECT_FALSE(bernstein7_basis(kQuietNaN, 0.5));
}

TEST(Bernstein7Basis, EnclosesEveryValueOverAnInterval) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        double a = unit(rng);
        // Every third trial uses a single point instead of an interval.
        double b = trial % 3 == 0 ? a : unit(rng);
        if (a > b) std::swap(a, b);
        const auto values = bernstein7_basis(a, b);
        ASSERT_TRUE(values);
        for (Quad s : {Quad(a), Quad(b), (Quad(a) + Quad(b)) / 2}) {
            for (int i = 0; i < 8; ++i) {
                EXPECT_TRUE(encloses((*values)[i], reference::bernstein(i, s))) << trial << " " << i;
            }
        }
    }
}

TEST(Bernstein7Expansion, EnclosesTheShiftedBasisPolynomial) {
    const auto falling = bernstein7_expansion(0, 0.0, 0.0);
    ASSERT_TRUE(falling);
    // B_0(x) = (1 - x)^7 expanded, constant term first. The ninth slot is for x^8, which a degree
    // 7 polynomial lacks.
    constexpr int expected[9] = {1, -7, 21, -35, 35, -21, 7, -1, 0};
    for (int k = 0; k < 9; ++k) {
        EXPECT_TRUE(encloses((*falling)[k], expected[k])) << k;
    }
    EXPECT_TRUE((*falling)[8].is_exactly_zero());

    // Evaluate the enclosing coefficients at x and compare with B_i(tau + x)
    // for taus inside the interval.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 50; ++trial) {
        double a = unit(rng);
        double b = unit(rng);
        if (a > b) std::swap(a, b);
        // x lies in [-0.125, 0.125), so tau + x can leave [0, 1], and the polynomial must be
        // enclosed there too.
        const double x = (unit(rng) - 0.5) * 0.25;
        for (std::size_t i = 0; i < 8; ++i) {
            const auto e = bernstein7_expansion(i, a, b);
            ASSERT_TRUE(e);
            RoundedInterval value = RoundedInterval::zero();
            // Horner's scheme in interval arithmetic, from the x^8 coefficient down.
            for (int k = 8; k >= 0; --k) {
                value = interval_add(interval_mul(value, RoundedInterval::point(x)), (*e)[k]);
            }
            // The coefficients were computed for the whole of [a, b], so the one value must cover
            // each tau in it.
            for (Quad tau : {Quad(a), Quad(b), (Quad(a) + Quad(b)) / 2}) {
                EXPECT_TRUE(encloses(value, reference::bernstein(int(i), tau + x))) << trial << " " << i;
            }
        }
    }
    EXPECT_FALSE(bernstein7_expansion(8, 0.0, 0.5));
    EXPECT_FALSE(bernstein7_expansion(1, -0.5, 0.5));
}

TEST(Bernstein7Expansion, PolynomialProductKeepsVanishingTermsExactlyZero) {
    Bernstein7Expansion p{};
    Bernstein7Expansion f{};
    p[0] = RoundedInterval::point(2.0);
    f[2] = RoundedInterval::point(3.0);
    // 2 times 3x^2 is 6x^2. The other coefficients are built from products with an exactly zero
    // factor and must not pick up a rounding allowance.
    const Bernstein7Expansion r = interval_poly_mul(p, f);
    EXPECT_TRUE(encloses(r[2], 6));
    for (int k : {0, 1, 3, 4, 5, 6, 7, 8}) {
        EXPECT_TRUE(r[k].is_exactly_zero()) << k;
    }
    EXPECT_TRUE(interval_mul_nonneg(RoundedInterval{0.0, 0.0}, RoundedInterval::whole()).is_exactly_zero());
    // Stepping the lower product 0 * 0 outward would make it negative, which the non-negative form
    // has to prevent.
    EXPECT_GE(interval_mul_nonneg(RoundedInterval{0.0, 2.0}, RoundedInterval{0.0, 3.0}).lower, 0.0);
}

}  // namespace
}  // namespace orrin::dsp
