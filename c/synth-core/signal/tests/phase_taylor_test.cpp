/*
 * Tests how a harmonic sum is turned into enclosures of its Taylor coefficients, and how those
 * enclosures are multiplied, projected and moved. A batch takes up to four sources and one
 * interval, and gives each source 25 orders, which a finishing step limits by the source's own
 * bounds. The series functions work on such coefficient lists and cut the product at a fixed
 * length. Anchors keep a finished entry for a source and expand it again around a nearby place.
 * Results are checked against long double or binary128 references, so an enclosure has to contain
 * an independently computed value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "orrin/synth/phase_reconstruction/anchors/derivatives.hpp"
#include "orrin/synth/phase_reconstruction/taylor/batch.hpp"
#include "orrin/synth/phase_reconstruction/taylor/series.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "phase_fixtures.hpp"
#include "phase_quad.hpp"

namespace orrin::synth {
namespace {

using dsp::HarmonicCoefficient;
using dsp::RoundedInterval;
using dsp::TaylorCoefficients;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr long double kTau = 6.283185307179586476925286766559005768L;

// Computes the coefficients f^(m)(t0) / m! of f(t) = 2 Re sum c_j exp(2 pi i (j + 1) t). For the
// single coefficient (0.5, 0) f is cos(2 pi t), so order 0 is cos(2 pi t0) and order 1 is -2 pi
// sin(2 pi t0).
std::array<long double, kTaylorOrders> reference(const std::vector<HarmonicCoefficient>& c, double t0) {
    std::array<long double, kTaylorOrders> out{};
    for (std::size_t j = 0; j < c.size(); ++j) {
        const long double kt = static_cast<long double>(j + 1) * t0;
        // Only the fractional part of the turn is kept before scaling by tau, which keeps the
        // angle small and its rounding error with it.
        const long double angle = kTau * (kt - std::floor(kt));
        const long double w = kTau * static_cast<long double>(j + 1);
        std::complex<long double> term =
            std::complex<long double>(c[j].re, c[j].im) * std::complex<long double>(std::cos(angle), std::sin(angle));
        for (std::size_t m = 0; m < kTaylorOrders; ++m) {
            out[m] += 2 * term.real();
            // Each pass multiplies by i w / (m + 1), which builds up both the power of the
            // derivative and the factorial without forming either one on its own.
            term *= std::complex<long double>(0, w / static_cast<long double>(m + 1));
        }
    }
    return out;
}

TaylorCoefficients filled(RoundedInterval v) {
    TaylorCoefficients c;
    c.fill(v);
    return c;
}

TEST(TaylorBatch, EntriesEncloseTheDerivativesOfRandomSources) {
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        const std::size_t n = 1 + static_cast<std::size_t>(trial % 3);
        std::vector<Source> sources;
        // Reserving keeps the sources from being moved while the vector grows.
        sources.reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
            std::vector<HarmonicCoefficient> c(1 + rng() % 6);
            for (auto& h : c) h = {0.3 * u(rng), 0.3 * u(rng)};
            sources.emplace_back(std::move(c));
        }
        std::array<const HarmonicSource*, 4> ptrs{};
        for (std::size_t k = 0; k < n; ++k) ptrs[k] = &sources[k].record;
        const double a = 10.0 * u(rng);
        // The interval width runs from 2^-4 down to 2^-23 over the trials, so wide and very narrow
        // intervals are both covered.
        const double b = a + std::ldexp(1.0, -4 - trial % 20);
        const TaylorBatch batch = build_taylor_batch(ptrs, n, a, b);
        // Entries past the given count must stay empty; with n of 1 to 3 at least one always is.
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(batch[k].has_value(), k < n) << trial;
        for (std::size_t k = 0; k < n; ++k) {
            // An entry has to hold for the whole interval, so the reference is taken at both ends
            // and in the middle.
            for (const double t0 : {a, 0.5 * a + 0.5 * b, b}) {
                const auto exact = reference(sources[k].coefficients, t0);
                for (std::size_t m = 0; m < kTaylorOrders; ++m) {
                    // The reference is itself rounded, so it gets an allowance in proportion to
                    // the size that the order can reach.
                    const long double slack = 1e-15L * sources[k].record.bounds[m];
                    ASSERT_LE((*batch[k])[m].lower, exact[m] + slack) << trial << " " << k << " " << m;
                    ASSERT_GE((*batch[k])[m].upper, exact[m] - slack) << trial << " " << k << " " << m;
                }
            }
        }
    }
}

TEST(TaylorBatch, ZeroSourcesCountsAndRefusals) {
    Source live({{0.25, -0.5}, {0.0, 0.0}, {0.125, 0.0}});
    // A zero source with coefficients of its own and a phase scale that would fail.
    Source zero({{1.0, 1.0}}, 1);
    // With the whole line as phase scale, any real evaluation of this source would fail, so the
    // zeros expected below show that it is skipped.
    zero.record.phase_scale = RoundedInterval::whole();
    const TaylorCoefficients zeros = filled(RoundedInterval::zero());
    // A nonfinite end of the interval empties the batch, even for a zero source whose answer would
    // not depend on the interval.
    for (const double b : {kInfinity, std::nan("")}) {
        for (const TaylorEntry& e : build_taylor_batch({&zero.record, &live.record}, 2, 0.25, b)) EXPECT_FALSE(e);
        for (const TaylorEntry& e : build_taylor_batch({&zero.record}, 1, b, 0.25)) EXPECT_FALSE(e);
    }
    const TaylorBatch all_zero = build_taylor_batch({&zero.record, &zero.record}, 2, 3.0, 3.5);
    EXPECT_EQ(all_zero[0], zeros);
    EXPECT_EQ(all_zero[1], zeros);
    const TaylorBatch mixed = build_taylor_batch({&zero.record, &live.record}, 2, 0.1, 0.2);
    EXPECT_EQ(mixed[0], zeros);
    // A zero source next to it must not change the live source's result, so the entry has to equal
    // the one from a batch of its own.
    EXPECT_EQ(mixed[1], build_taylor_batch({&live.record}, 1, 0.1, 0.2)[0]);
    ASSERT_TRUE(mixed[1]);
    // Counts outside 1 to 4 give an empty batch, although four usable pointers are passed.
    for (const std::uint64_t n : {0, 5}) {
        for (const TaylorEntry& e :
             build_taylor_batch({&live.record, &live.record, &live.record, &live.record}, n, 0.1, 0.2)) {
            EXPECT_FALSE(e);
        }
    }
    // Equal harmonic counts: the later source's rows serve both (the earlier has none).
    Source first({{0.5, 0.0}, {0.0, 0.25}});
    Source later({{0.1, 0.1}, {0.2, 0.0}});
    first.record.factors = nullptr;
    const TaylorBatch equal = build_taylor_batch({&first.record, &later.record}, 2, 0.3, 0.3);
    EXPECT_TRUE(equal[0] && equal[1]);
}

// Order m is cut down to [-B_m, B_m]. The accumulated value is [1, 2] for each order, so the five
// prepared bounds show one rule each.
TEST(TaylorBatch, FinishingClampsToTheBounds) {
    Source s({{0.5, 0.0}});
    s.record.bounds.fill(kInfinity);
    s.record.bounds[1] = 0.0;
    s.record.bounds[2] = -1.0;
    s.record.bounds[3] = 0.5;
    s.record.bounds[4] = std::nan("");
    std::array<TaylorCoefficients, 1> acc{filled({1.0, 2.0})};
    const std::array<dsp::TaylorSource, 1> views{s.record.taylor_source()};
    const auto e = dsp::finish_taylor_entry(views, RoundedInterval::zero(), acc, 0);
    ASSERT_TRUE(e);
    // An infinite bound cuts nothing away.
    EXPECT_EQ((*e)[0], (RoundedInterval{1.0, 2.0}));
    EXPECT_TRUE((*e)[1].is_exactly_zero());
    // A negative or NaN bound is no usable limit, so the answer widens to the whole line instead
    // of claiming too much.
    EXPECT_EQ((*e)[2], RoundedInterval::whole());
    // [1, 2] and [-0.5, 0.5] do not meet, and the result collapses to the nearest point of the
    // bound, 0.5.
    EXPECT_EQ((*e)[3], (RoundedInterval{0.5, 0.5}));
    EXPECT_EQ((*e)[4], RoundedInterval::whole());
    // The bound of order 7 is infinite as well, so nothing can bring this accumulated end back to
    // a finite number and the whole entry is refused.
    acc[0][7] = {0.0, kInfinity};
    EXPECT_FALSE(dsp::finish_taylor_entry(views, RoundedInterval::zero(), acc, 0));
    s.record.zero = 1;
    const std::array<dsp::TaylorSource, 1> zero_views{s.record.taylor_source()};
    // For a source flagged as zero the given constant is returned for each order and the
    // accumulators are ignored, even though order 7 still holds an infinite end.
    EXPECT_EQ(dsp::finish_taylor_entry(zero_views, {1.0, 1.0}, acc, 0), filled({1.0, 1.0}));
    EXPECT_EQ(dsp::constant_taylor_entry(zero_views[0], {2.0, 2.0}), filled({2.0, 2.0}));
    // This view was taken before the flag was set and still describes a nonzero source, so it has
    // no constant entry.
    EXPECT_FALSE(dsp::constant_taylor_entry(views[0], {2.0, 2.0}));
    EXPECT_DEATH((void)dsp::finish_taylor_entry(views, RoundedInterval::zero(), acc, 1), "taylor entry index");
}

std::vector<Enclosure> points(std::initializer_list<double> v) {
    std::vector<Enclosure> out;
    for (const double x : v) out.push_back({x, x});
    return out;
}

TEST(SeriesProducts, TruncationAndZeroShortcuts) {
    std::vector<Enclosure> b = points({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    // The first factor is 1 followed by exact zeros and is longer than the 24 terms kept, so the
    // product also shows that surplus input terms are harmless.
    std::vector<Enclosure> one(30, RoundedInterval::zero());
    one[0] = {1, 1};
    for (const std::uint8_t mode : {0, 1}) {
        const Series24 p = multiply_series(mode, one, b);
        for (std::size_t k = 0; k < 24; ++k) {
            // Equality is required and not mere containment: the exact zeros must add no width,
            // and from order 20 on, where b has ended, the result is exactly zero.
            const RoundedInterval expected = k < 20 ? dsp::interval_mul({1, 1}, b[k]) : RoundedInterval::zero();
            EXPECT_EQ(p[k], expected) << k;
        }
    }
    const Series25 p25 = truncated_series_product25(one, b);
    EXPECT_TRUE(p25[24].is_exactly_zero());
    // Degrees 24 and above are dropped: x^23 times x keeps nothing for N = 24 but x^24 for N = 25.
    std::vector<Enclosure> x23(25, RoundedInterval::zero()), x1 = points({0, 1});
    x23[23] = {1, 1};
    for (const Enclosure& e : truncated_series_product24(x23, x1)) EXPECT_TRUE(e.is_exactly_zero());
    EXPECT_FALSE(truncated_series_product25(x23, x1)[24].is_exactly_zero());
    // An exact-zero a_k never meets the infinite b.
    const std::vector<Enclosure> a = points({0, 2});
    const std::vector<Enclosure> wild{RoundedInterval::whole(), {1, 1}};
    for (const std::uint8_t mode : {0, 1}) {
        const Series24 p = multiply_series(mode, a, wild);
        // Order 1 is 0 * [1, 1] + 2 * whole, hence the whole line. Order 0 is 0 * whole and must
        // stay exactly zero, which only holds if the zero factor is skipped before multiplying.
        EXPECT_EQ(p[1], RoundedInterval::whole());
        EXPECT_TRUE(p[0].is_exactly_zero());
    }
}

// Inputs are multiples of 1/512, so products are multiples of 2^-18 and the binary128 sums are
// exact. That is why the reference bracket can have error 0.
TEST(SeriesProducts, PackedAndScalarEncloseTheExactProducts) {
    std::mt19937_64 rng(2);
    std::uniform_int_distribution<int> m(-512, 512);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<double> av(24), bv(20);
        for (double& v : av) v = m(rng) / 512.0;
        for (double& v : bv) v = m(rng) / 512.0;
        std::vector<Enclosure> a, b;
        for (const double v : av) a.push_back({v, v});
        for (const double v : bv) b.push_back({v, v});
        ProjectionRows rows{};
        for (auto& row : rows) {
            for (Enclosure& e : row) {
                const double v = m(rng) / 512.0;
                e = {v, v};
            }
        }
        for (const std::uint8_t mode : {0, 1}) {
            const Series24 p = multiply_series(mode, a, b);
            std::array<quad::Quad, 24> exact{};
            for (std::size_t i = 0; i < 24; ++i) {
                for (std::size_t j = 0; j < 20 && i + j < 24; ++j)
                    exact[i + j] += quad::Quad(av[i]) * quad::Quad(bv[j]);
            }
            for (std::size_t k = 0; k < 24; ++k) ASSERT_TRUE(quad::contains(p[k], {exact[k], 0})) << trial << " " << k;
            const auto lanes = project_lanes(mode, p, rows);
            for (std::size_t r = 0; r < 8; ++r) {
                // The lane encloses the projection of every point of the product.
                quad::Quad lo = 0, hi = 0;
                for (std::size_t j = 0; j < 24; ++j) {
                    const quad::Quad w = rows[r][j].lower;
                    // A negative weight swaps the ends: for p = [1, 2] and w = -1 the lowest value
                    // is -2, from the upper end, and the highest is -1.
                    lo += (w >= 0 ? quad::Quad(p[j].lower) : quad::Quad(p[j].upper)) * w;
                    hi += (w >= 0 ? quad::Quad(p[j].upper) : quad::Quad(p[j].lower)) * w;
                }
                EXPECT_LE(quad::Quad(lanes[r].lower), lo) << trial << " " << r;
                EXPECT_GE(quad::Quad(lanes[r].upper), hi) << trial << " " << r;
            }
        }
    }
}

TEST(SeriesProducts, ProjectionAndBasisRows) {
    const Series24 zero{};
    ProjectionRows rows{};
    for (auto& row : rows) row.fill({1, 2});
    for (const std::uint8_t mode : {0, 1}) {
        // A zero series must project to exactly zero even though the rows have width.
        for (const Enclosure& e : project_lanes(mode, zero, rows)) EXPECT_EQ(e, RoundedInterval::zero());
    }
    EXPECT_DEATH(projection_row(zero, rows, {}, 8), "projection row index");
    // t = [0, 0]: term 0 is a_0 p, every later term vanishes.
    std::array<Enclosure, 9> a{};
    a.fill({3, 3});
    Enclosure p{1, 1};
    EXPECT_EQ(power_series_term(a, p, {0, 0}, 0), dsp::interval_mul({3, 3}, {1, 1}));
    // The terms contain t^i, which is exactly 0 at t = 0 for i from 1 to 8, so they must not pick
    // up any rounding width.
    for (std::size_t i = 1; i < 9; ++i) EXPECT_TRUE(power_series_term(a, p, {0, 0}, i).is_exactly_zero());
    EXPECT_DEATH(power_series_term(a, p, {0, 0}, 9), "power series term index");
    // One weight 1 at q = 2 slides the moments by two places.
    std::array<std::array<Enclosure, 8>, 8> m{};
    m[3][2] = {1, 1};
    std::vector<Enclosure> w;
    // A row reads the moments at j + q, with j up to 23 and q up to 7, so the highest index is 30
    // and 31 moments are needed. Setting moment i to i makes the expected entry j simply j + 2.
    for (int i = 0; i < 31; ++i) w.push_back({double(i), double(i)});
    const Series24 row = sliding_basis_row(m, RoundedInterval::zero(), w, 3);
    for (std::size_t j = 0; j < 24; ++j) {
        EXPECT_LE(row[j].lower, double(j + 2));
        EXPECT_GE(row[j].upper, double(j + 2));
    }
    EXPECT_DEATH(sliding_basis_row(m, {}, w, 8), "sliding basis row index");
}

// Four slots are filled in turn by a cursor, and the address of the source's record tells the
// slots apart.
TEST(DerivativeAnchors, SlotsAndCursor) {
    std::vector<Source> s;
    // The record addresses serve as identities here, so the vector must not reallocate once they
    // have been stored.
    s.reserve(5);
    for (int i = 0; i < 5; ++i) s.emplace_back(std::vector<HarmonicCoefficient>{{0.1 * (i + 1), 0.0}});
    DerivativeAnchors anchors;
    const TaylorCoefficients c = filled({0.5, 0.5});
    EXPECT_TRUE(anchors.store(s[0].record, 0.1, 0.1, c));
    EXPECT_TRUE(anchors.store(s[1].record, 0.1, 0.1, c));
    EXPECT_EQ(anchors.cursor, 2u);
    // A source that already has a slot is overwritten in place, and the cursor stays at 2, so the
    // other anchors are not pushed out.
    EXPECT_TRUE(anchors.store(s[0].record, 0.2, 0.2, c));
    EXPECT_EQ(anchors.cursor, 2u);
    EXPECT_EQ(anchors.slots[0].location, 0.2);
    for (int i = 2; i < 5; ++i) EXPECT_TRUE(anchors.store(s[i].record, 0.1, 0.1, c));
    // Sources 2 and 3 fill the last slots and the cursor wraps to 0. Source 4 then replaces source
    // 0, which leaves the cursor at 1.
    EXPECT_EQ(anchors.slots[0].identity, &s[4].record);
    EXPECT_EQ(anchors.cursor, 1u);
    // Refusals leave everything as it was.
    const DerivativeAnchors before = anchors;
    Source negative({{0.1, 0.0}});
    // Even the smallest step below zero makes a bound invalid, whereas -0.0, tried further down,
    // is accepted as zero.
    negative.record.bounds[7] = -1e-300;
    EXPECT_FALSE(anchors.store(negative.record, 0.1, 0.1, c));
    EXPECT_FALSE(anchors.store(s[1].record, kInfinity, 0.1, c));
    TaylorCoefficients bad = c;
    bad[3].upper = kInfinity;
    EXPECT_FALSE(anchors.store(s[1].record, 0.1, 0.1, bad));
    EXPECT_EQ(anchors.cursor, before.cursor);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(anchors.slots[k].identity, before.slots[k].identity);
        EXPECT_EQ(anchors.slots[k].coefficients, before.slots[k].coefficients);
    }
    Source minus_zero({{0.1, 0.0}});
    minus_zero.record.bounds[7] = -0.0;
    EXPECT_TRUE(anchors.store(minus_zero.record, 0.1, 0.1, c));
    EXPECT_FALSE(anchors.shift(negative.record, 0.1, 0.1));
    anchors.reset();
    // Source 4 was still in slot 0 before the reset, so the refusal shows that the reset dropped
    // it.
    EXPECT_FALSE(anchors.shift(s[4].record, 0.1, 0.1));
}

// The stored coefficients are random and unrelated to the source, so this checks the arithmetic of
// the shift and not whether the source has such derivatives.
TEST(DerivativeAnchors, ShiftReexpandsWithARigorousRemainder) {
    Source s({{0.2, 0.1}, {0.05, -0.1}});
    DerivativeAnchors anchors;
    TaylorCoefficients c;
    std::mt19937_64 rng(4);
    std::uniform_int_distribution<int> m(-256, 256);
    std::array<double, 24> cv{};
    for (std::size_t k = 0; k < 24; ++k) {
        cv[k] = m(rng) / 256.0;
        // Multiples of 1/256 are exact as doubles, so each interval can be a single point.
        c[k] = {cv[k], cv[k]};
    }
    c[24] = {0.0, 0.0};
    ASSERT_TRUE(anchors.store(s.record, 0.25, 0.25, c));
    // At the anchor: orders 0..23 unchanged, order 24 the bound.
    const TaylorEntry same = anchors.shift(s.record, 0.25, 0.25);
    ASSERT_TRUE(same);
    // With a shift of zero the higher terms and the remainder vanish, so the stored intervals must
    // come back without added width.
    for (std::size_t k = 0; k < 24; ++k) EXPECT_EQ((*same)[k], c[k]) << k;
    const double b24 = s.record.bounds[24];
    // The stored order 24 was [0, 0], yet the answer is the full range of the source's bound: that
    // order is rebuilt from the bound and not from the anchor.
    EXPECT_EQ((*same)[24], (RoundedInterval{-b24, b24}));
    // Away from it: each order encloses the exact re-expansion of c_0..c_23 at h.
    const double h = 0.25 + 1.0 / 64.0 - 0.25;
    const TaylorEntry moved = anchors.shift(s.record, 0.25 + 1.0 / 64.0, 0.25 + 1.0 / 64.0);
    ASSERT_TRUE(moved);
    for (std::size_t k = 0; k < 24; ++k) {
        quad::Quad exact = 0, power = 1;
        for (std::size_t j = k; j < 24; ++j) {
            quad::Quad binom = 1;
            // Builds the binomial of j over k one factor at a time. For j = 5 and k = 2 it goes 5,
            // then 5 * 4 / 2 = 10; the value is a whole number after each factor.
            for (std::size_t t = 0; t < k; ++t) binom = binom * quad::Quad(double(j - t)) / quad::Quad(double(t + 1));
            // Moving the centre by h turns order k into the sum over j of binomial(j, k) * c_j *
            // h^(j - k).
            exact += binom * quad::Quad(cv[j]) * power;
            power *= quad::Quad(h);
        }
        EXPECT_TRUE(quad::contains((*moved)[k], {exact, exact * quad::Quad(1e-30)})) << k;
    }
    // B_24 = 0: no remainder on orders 0..23; B_0 = 0: all zeros.
    s.record.bounds[24] = 0.0;
    EXPECT_EQ((*anchors.shift(s.record, 0.25, 0.25))[3], c[3]);
    s.record.bounds[0] = 0.0;
    // A zero bound on order 0 means the function itself is zero, so the answer is exact zeros at
    // any finite place.
    EXPECT_EQ(anchors.shift(s.record, 0.5, 0.5), filled(RoundedInterval::zero()));
    // The location is still checked before that shortcut: NaN is refused even though the zero
    // bound remains set.
    EXPECT_FALSE(anchors.shift(s.record, std::nan(""), 0.5));
}

TEST(TaylorBatch, BatchAndAnchorsAllocateNothing) {
    Source a({{0.1, 0.2}, {0.3, 0.0}, {0.0, 0.1}});
    Source b({{-0.3, 0.05}});
    DerivativeAnchors anchors;
    orrin::testing::AllocationGuard guard;
    // The sources are built before the guard starts. The batch is full, and the same record may
    // appear in it more than once.
    const TaylorBatch batch = build_taylor_batch({&a.record, &b.record, &a.record, &b.record}, 4, 0.125, 0.126);
    ASSERT_TRUE(batch[0]);
    EXPECT_TRUE(anchors.store(a.record, 0.125, 0.126, *batch[0]));
    EXPECT_TRUE(anchors.shift(a.record, 0.13, 0.14));
}

}  // namespace
}  // namespace orrin::synth
