/*
 * Tests harmonic_remainder_bound, an upper bound for the Taylor tail, from a given order on, of A
 * exp(i 2 pi n (q(z) - q_0)) times up to three weight polynomials on |z| <= x. The result is a
 * number, exactly 0 when there is no tail, or an empty optional when no bound can be given. A
 * PhasePlan and a RadiusPowerCache may be passed in to reuse work between calls, and the tests
 * require results identical to those without them. A randomised test compares the bound with tails
 * computed from the series itself.
 */
#include "orrin/dsp/cauchy/bounds.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"

namespace orrin::dsp {
namespace {

using Poly = std::vector<RoundedInterval>;
using Weights = std::vector<std::span<const RoundedInterval>>;
const double kCauchyBoundsNaN = std::numeric_limits<double>::quiet_NaN();

// No coefficient is zero for a non-zero scale, so the polynomial really has the stated degree; the
// cases that count total degree depend on this.
Poly of_degree(std::size_t degree, double scale) {
    Poly p(degree + 1);
    for (std::size_t j = 0; j <= degree; ++j) p[j] = RoundedInterval::point(scale / static_cast<double>(j + 1));
    return p;
}

// The context is new for each call, while plan and cache are the caller's and carry state from one
// call to the next. Weights holds spans, so the polynomials behind it must outlive the call.
std::optional<double> bound(double a, double x, const Poly& phase, const Weights& w, std::uint64_t n,
                            std::uint64_t order = 24, PhasePlan* plan = nullptr, RadiusPowerCache* cache = nullptr) {
    CauchyBoundContext context{plan, n, order, cache};
    return harmonic_remainder_bound(a, x, phase, w, n, context);
}

TEST(HarmonicRemainder, TrivialTailsAreZero) {
    const Poly phase = of_degree(5, 0.3);
    const Poly w12 = of_degree(12, 1.0);
    const Poly w11 = of_degree(11, 1.0);
    const Poly zero_weight(7);
    const Poly constant{RoundedInterval{0.25, 0.5}};
    // A zero amplitude, radius or weight makes the whole tail vanish, so the answer must be
    // exactly 0, with either sign of zero as input.
    EXPECT_EQ(bound(0.0, 0.5, phase, {w12}, 3), 0.0);
    EXPECT_EQ(bound(-0.0, 0.5, phase, {w12}, 3), 0.0);
    EXPECT_EQ(bound(1.0, 0.0, phase, {w12}, 3), 0.0);
    EXPECT_EQ(bound(1.0, -0.0, phase, {w12}, 3), 0.0);
    EXPECT_EQ(bound(1.0, 0.5, phase, {w12, zero_weight}, 3), 0.0);
    // n = 0: a polynomial of total degree 23 has no tail; degree 24 has one.
    EXPECT_EQ(bound(1.0, 0.5, phase, {w12, w11}, 0), 0.0);
    const auto n0 = bound(1.0, 0.5, phase, {w12, w12}, 0);
    ASSERT_TRUE(n0);
    EXPECT_GT(*n0, 0.0);
    // A constant phase makes the harmonic factor constant for every n.
    for (const std::uint64_t n : {0ull, 1ull, 1000ull, 1ull << 53}) {
        // The phase interval has width, but a constant cancels in q(z) - q_0. What remains is the
        // weight product of degree 12 + 11 = 23, below the order 24.
        EXPECT_EQ(bound(1.0, 0.5, constant, {w12, w11}, n), 0.0) << n;
        EXPECT_EQ(bound(1.0, 0.5, constant, {}, n), 0.0) << n;
    }
    // An exponent beyond the binary64 range at every candidate radius.
    const Poly steep{RoundedInterval::zero(), RoundedInterval::point(1000.0)};
    // Even at radius 0.5 the exponent 2 pi * 1000 * 0.5 is about 3142, far above the 709 or so
    // where exp overflows a double. The result must then be empty rather than infinite.
    EXPECT_EQ(bound(1.0, 0.5, steep, {}, 1), std::nullopt);
}

TEST(HarmonicRemainder, RefusedInputs) {
    const Poly phase = of_degree(5, 0.3);
    const Poly w = of_degree(3, 1.0);
    const Poly empty;
    // One coefficient more than the 20 that are accepted.
    const Poly long_poly(21, RoundedInterval::point(0.1));
    Poly nan_phase = phase;
    nan_phase[2].lower = kCauchyBoundsNaN;
    Poly inf_weight = w;
    inf_weight[1].upper = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double a, x;
        const Poly& phase;
        Weights weights;
        std::uint64_t n, order;
    };
    // Up to 2^53 each integer is exact in binary64, so n converts without rounding. The limit
    // itself is accepted further down and the next integer is refused.
    const std::uint64_t max_n = std::uint64_t{1} << 53;
    for (const Case& c :
         {Case{"four weights", 1, 0.5, phase, {w, w, w, w}, 3, 24}, Case{"empty phase", 1, 0.5, empty, {w}, 3, 24},
          Case{"phase of 21", 1, 0.5, long_poly, {w}, 3, 24}, Case{"empty weight", 1, 0.5, phase, {empty}, 3, 24},
          Case{"weight of 21", 1, 0.5, phase, {long_poly}, 3, 24}, Case{"NaN phase", 1, 0.5, nan_phase, {w}, 3, 24},
          Case{"infinite weight", 1, 0.5, phase, {inf_weight}, 3, 24},
          Case{"negative amplitude", -1, 0.5, phase, {w}, 3, 24},
          Case{"NaN amplitude", kCauchyBoundsNaN, 0.5, phase, {w}, 3, 24},
          Case{"negative radius", 1, -0.5, phase, {w}, 3, 24},
          Case{"infinite radius", 1, std::numeric_limits<double>::infinity(), phase, {w}, 3, 24},
          Case{"radius 2^30", 1, 1073741824.0, phase, {w}, 3, 24},
          Case{"harmonic above 2^53", 1, 0.5, phase, {w}, max_n + 1, 24}, Case{"order 0", 1, 0.5, phase, {w}, 3, 0},
          Case{"order 65", 1, 0.5, phase, {w}, 3, 65}}) {
        // A refusal has to be empty and not 0.0, since 0.0 would claim that there is no tail.
        EXPECT_EQ(bound(c.a, c.x, c.phase, c.weights, c.n, c.order), std::nullopt) << c.name;
    }
    const Poly tiny_phase{RoundedInterval::zero(), RoundedInterval::point(1e-17)};
    // The phase must be tiny for a bound to exist at this n: 2 pi * 2^53 * 1e-17 is about 0.57, a
    // harmless exponent.
    EXPECT_TRUE(bound(1, 0.5, tiny_phase, {w}, max_n, 24));
    EXPECT_TRUE(bound(1, 0.5, phase, {w}, 3, 64));
    EXPECT_TRUE(bound(1, 0.5, phase, {w}, 3, 1));
}

TEST(HarmonicRemainder, PlanAndCacheNeverChangeAResult) {
    const Poly phase = of_degree(19, 0.02);
    const Poly w1 = of_degree(4, 1.0);
    const Poly w2 = of_degree(9, 0.3);
    PhasePlan plan(phase);
    RadiusPowerCache cache;
    for (const double x : {0.05, 0.3}) {
        RadiusPowerCache fresh;
        // The list repeats 2 and returns to 1 after 40, so anything the plan kept from another
        // harmonic would show up as a changed result.
        for (const std::uint64_t n : {1ull, 2ull, 2ull, 7ull, 40ull, 1ull}) {
            for (const Weights& w : {Weights{}, Weights{w1}, Weights{w1, w2}}) {
                const auto plain = bound(1.5, x, phase, w, n);
                ASSERT_TRUE(plain) << x << ' ' << n;
                // The comparison is exact. Reuse may save time but must not alter a single bit of
                // the bound.
                EXPECT_EQ(bound(1.5, x, phase, w, n, 24, &plan, x == 0.05 ? &cache : &fresh), plain) << x << ' ' << n;
            }
        }
    }
    // The second x bypassed the first cache.
    EXPECT_EQ(cache.key, 0.05);
    {
        // The weight vector allocates, so it and the context are built before the guard starts.
        // Harmonic 3 is new to this plan, so the call is not a mere repeat.
        const Weights one{w1};
        CauchyBoundContext context{&plan, 3, 24, &cache};
        orrin::testing::AllocationGuard guard;
        EXPECT_TRUE(harmonic_remainder_bound(1.5, 0.05, phase, one, 3, context));
    }
    // Order 23 never touches the power cache.
    RadiusPowerCache untouched;
    EXPECT_TRUE(bound(1.5, 0.3, phase, {w1}, 3, 23, nullptr, &untouched));
    EXPECT_FALSE(untouched.key);
    for (const auto& slot : untouched.powers) EXPECT_FALSE(slot);
}

TEST(HarmonicRemainderDeathTest, PlanOfAnotherPhaseStops) {
    const Poly phase = of_degree(3, 0.1);
    const Poly other = of_degree(3, 0.2);
    // Both polynomials have the same length and differ only in their coefficients, so a check of
    // the length alone would not notice the mix-up. Using the wrong plan stops the process instead
    // of returning an empty bound.
    PhasePlan plan(other);
    EXPECT_DEATH((void)bound(1.0, 0.5, phase, {}, 3, 24, &plan), "phase plan belongs to another phase polynomial");
}

// Taylor coefficients of A exp(i 2 pi n (q(z) - q_0)) prod w_k(z) in long
// double complex arithmetic, through E' = g' E for E = exp(g).
std::vector<std::complex<long double>> integrand_series(long double a, const std::vector<long double>& q,
                                                        std::uint64_t n, const std::vector<std::vector<long double>>& w,
                                                        std::size_t terms) {
    constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
    using C = std::complex<long double>;
    std::vector<C> g(terms, 0.0L);
    // Starting at j = 1 drops q_0, so g(0) = 0 and the exponential starts at exactly 1.
    for (std::size_t j = 1; j < q.size() && j < terms; ++j) g[j] = C(0, kTwoPi * static_cast<long double>(n) * q[j]);
    std::vector<C> e(terms, 0.0L);
    // The recurrence is linear in E, so putting the amplitude in the first coefficient scales the
    // whole series.
    e[0] = a;
    for (std::size_t m = 1; m < terms; ++m) {
        C sum = 0;
        // Matching powers of z in E' = g' E gives m e_m = sum of j g_j e_(m-j). With only g_1
        // present, e_1 = a g_1 and e_2 = a g_1^2 / 2, as for exp.
        for (std::size_t j = 1; j <= m; ++j) sum += static_cast<long double>(j) * g[j] * e[m - j];
        e[m] = sum / static_cast<long double>(m);
    }
    for (const auto& wk : w) {
        // The product needs its own buffer, because e is still read while next is filled. Cutting
        // at terms loses nothing below that degree.
        std::vector<C> next(terms, 0.0L);
        for (std::size_t i = 0; i < terms; ++i) {
            for (std::size_t j = 0; j < wk.size() && i + j < terms; ++j) next[i + j] += e[i] * wk[j];
        }
        e = next;
    }
    return e;
}

// The certification property: the bound is at least sum_{m>=N} |F_m| x^m,
// which is at least the tail's modulus anywhere on |z| <= x.
TEST(HarmonicRemainder, BoundsTheTrueTail) {
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> sym(-1.0, 1.0);
    int certified = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const std::size_t q_len = 2 + rng() % 19;
        Poly phase(q_len);
        std::vector<long double> qp(q_len);
        for (std::size_t j = 0; j < q_len; ++j) {
            const double v = 0.05 * sym(rng) / static_cast<double>(j + 1);
            const double r = 1e-4 * unit(rng) * std::fabs(v);
            phase[j] = {v - r, v + r};
            // A bound for interval coefficients must hold for each choice of points inside them,
            // so the reference uses one random choice.
            qp[j] = v + r * sym(rng);
        }
        std::vector<Poly> w(rng() % 4);
        std::vector<std::vector<long double>> wp;
        for (Poly& wk : w) {
            wk.resize(1 + rng() % 20);
            wp.emplace_back();
            for (RoundedInterval& e : wk) {
                const double v = sym(rng);
                e = RoundedInterval::point(v);
                wp.back().push_back(v);
            }
        }
        // The spans point into the vectors of w, so they are taken once the weights have their
        // final size.
        const Weights spans(w.begin(), w.end());
        const std::uint64_t n = 1 + rng() % 12;
        // Every third trial uses an order from 8 to 47; the others keep 24.
        const std::uint64_t order = (trial % 3 == 0) ? 8 + rng() % 40 : 24;
        const double amplitude = 0.5 + unit(rng);
        const double x = 0.1 + 0.8 * unit(rng);
        PhasePlan plan(phase);
        RadiusPowerCache cache;
        const auto b = bound(amplitude, x, phase, spans, n, order, trial % 2 ? &plan : nullptr, &cache);
        // An empty result is allowed here, and the count at the end makes sure that enough trials
        // really compared something.
        if (!b) continue;
        ++certified;
        // Stopping at 400 terms can only make the reference tail smaller, since its terms are not
        // negative, so it cannot cause a false failure.
        const auto f = integrand_series(amplitude, qp, n, wp, 400);
        long double tail = 0;
        for (std::size_t m = order; m < f.size(); ++m)
            tail += std::abs(f[m]) * std::pow(static_cast<long double>(x), m);
        EXPECT_GE(static_cast<long double>(*b), tail * (1 - 1e-15L)) << trial;
    }
    EXPECT_GT(certified, 150);
}

}  // namespace
}  // namespace orrin::dsp
