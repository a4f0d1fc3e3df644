/*
 * Tests interval enclosures of sine and cosine, the phasors derived from them and an interval FFT,
 * by checking that a long double reference falls inside each result. Angles are given in turns, so
 * quarter turns can be demanded as exact points, while sin_cos_series takes radians. Containment
 * alone would accept a uselessly wide interval, so many tests also cap the width or the radius.
 * The random tests use fixed seeds, so a failure repeats with the same inputs. Refused input shows
 * up as an empty optional, or as false from interval_fft, which must then leave its data as it
 * was.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "orrin/dsp/spectral_proof/fft.hpp"
#include "orrin/dsp/spectral_proof/trig.hpp"

namespace orrin::dsp {
namespace {

using I = RoundedInterval;
using LD = long double;

constexpr double kSpectralProofInf = std::numeric_limits<double>::infinity();
constexpr double kSpectralProofNaN = std::numeric_limits<double>::quiet_NaN();
// The smallest positive subnormal, 2^-1074, used as the unit for radii that should be almost zero.
const double kTiny = std::bit_cast<double>(std::uint64_t{1});
constexpr LD kTwoPiL = 2.0L * std::numbers::pi_v<LD>;

// The long double reference is itself off by about 1e-19 (its pi is rounded).
bool contains(I a, LD v) {
    // Slack widens the test on both sides, so that rounding in the reference doesn't fail a
    // correct enclosure. A NaN bound still fails, since comparisons with NaN are false.
    constexpr LD slack = 1e-18L;
    return static_cast<LD>(a.lower) <= v + slack && v - slack <= static_cast<LD>(a.upper);
}

// Width in units of |upper| * 2^-52, which is between one and two real ulps of a normal upper
// bound. For an upper bound near 0.7071 the unit is about 1.57e-16, so 64 units allow about 1e-14.
// The 2^-1074 floor keeps the divisor above zero when upper is 0.
double ulps_wide(I a) { return (a.upper - a.lower) / std::max(std::abs(a.upper) * 0x1p-52, 0x1p-1074); }

TEST(Trig, PiEnclosuresStraddlePi) {
    // The two bit patterns differ by one, so the bounds are neighbouring doubles and no tighter
    // enclosure of pi exists in binary64.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(pi_enclosure().lower), 0x400921FB54442D18u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(pi_enclosure().upper), 0x400921FB54442D19u);
    EXPECT_TRUE(contains(pi_enclosure(), std::numbers::pi_v<LD>));
    EXPECT_TRUE(contains(half_pi_enclosure(), std::numbers::pi_v<LD> / 2));
    EXPECT_TRUE(contains(two_pi_enclosure(), kTwoPiL));
    // The outward step is taken even though scaling by 2 is exact.
    EXPECT_EQ(two_pi_enclosure().lower, std::nextafter(pi_enclosure().lower * 2, 0.0));
}

TEST(Trig, QuarterTurnsAreExactPoints) {
    struct Case {
        std::int64_t n;
        std::uint64_t d;
        double sin;
        double cos;
    };
    // Fractions need not be in lowest terms or within one turn: 6/8 is three quarters (sine -1,
    // cosine 0), 5/4 is one quarter, and -8/16 is a half turn. The int64 minimum is a multiple of
    // 4, so over 4 it is a whole number of turns; its magnitude doesn't fit in int64, which makes
    // it the hard case for sign handling.
    for (const Case c : {Case{1, 4, 1, 0}, Case{-1, 4, -1, 0}, Case{5, 4, 1, 0}, Case{2, 4, 0, -1}, Case{3, 4, -1, 0},
                         Case{0, 7, 0, 1}, Case{6, 8, -1, 0}, Case{-8, 16, 0, -1},
                         Case{std::numeric_limits<std::int64_t>::min(), 4, 0, 1}}) {
        const auto e = sin_cos_rational_turn(c.n, c.d);
        ASSERT_TRUE(e) << c.n << "/" << c.d;
        EXPECT_EQ(*e, (SinCosEnclosure{I::point(c.sin), I::point(c.cos)})) << c.n << "/" << c.d;
    }
    // These values are exact in binary, so each is a true multiple of a quarter turn and must give
    // zero-width intervals.
    for (double t : {0.25, -0.25, 0.5, 1.0, -3.75}) {
        const auto e = sin_cos_turns(t, t);
        ASSERT_TRUE(e) << t;
        EXPECT_EQ(e->sin.lower, e->sin.upper) << t;
        EXPECT_EQ(e->cos.lower, e->cos.upper) << t;
        // The reference angle uses a rounded pi, so its sine misses 0 or 1 by a tiny amount;
        // rounding to a whole number restores the exact value. For t = -3.75 that is 1, the same
        // as a quarter turn.
        EXPECT_EQ(e->sin.lower, std::round(std::sin(kTwoPiL * t))) << t;
    }
    EXPECT_FALSE(sin_cos_rational_turn(1, 0));
}

TEST(Trig, RationalTurnsEncloseTheTrueValueTightly) {
    const auto eighth = sin_cos_rational_turn(1, 8);
    ASSERT_TRUE(eighth);
    EXPECT_TRUE(contains(eighth->sin, std::sqrt(2.0L) / 2));
    EXPECT_TRUE(contains(eighth->cos, std::sqrt(2.0L) / 2));
    EXPECT_LE(ulps_wide(eighth->sin), 64);

    std::mt19937_64 rng(42);
    for (int k = 0; k < 4000; ++k) {
        // Denominators up to 2^62 exercise the widened conversion above 2^53.
        const std::uint64_t d = (rng() >> (rng() % 63)) + 1;
        const auto n = static_cast<std::int64_t>(rng());
        const auto e = sin_cos_rational_turn(n, d);
        ASSERT_TRUE(e);
        // 128 bits hold both the signed n and the unsigned d, so the remainder is exact. It takes
        // the sign of n, hence the added d: -3/8 leaves -3, which becomes 5/8 of a turn.
        __int128 r = static_cast<__int128>(n) % static_cast<__int128>(d);
        if (r < 0) r += d;
        const LD angle = kTwoPiL * (static_cast<LD>(static_cast<std::uint64_t>(r)) / static_cast<LD>(d));
        ASSERT_TRUE(contains(e->sin, std::sin(angle))) << n << "/" << d;
        ASSERT_TRUE(contains(e->cos, std::cos(angle))) << n << "/" << d;
        ASSERT_LT(e->sin.upper - e->sin.lower, 1e-14) << n << "/" << d;
        ASSERT_LT(e->cos.upper - e->cos.lower, 1e-14) << n << "/" << d;
    }
}

TEST(Trig, TurnIntervalsEncloseEveryAngleInside) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> where(-20.0, 20.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 3000; ++k) {
        const double a = where(rng);
        // Every third interval is a single point. The others are at most 0.3 wide, and the product
        // of two uniform draws favours narrow ones.
        const double b = k % 3 == 0 ? a : a + unit(rng) * unit(rng) * 0.3;
        const auto e = sin_cos_turns(a, b);
        ASSERT_TRUE(e);
        for (int s = 0; s <= 8; ++s) {
            const double t = a + (b - a) * s / 8.0;
            // Rounding in a + (b - a) * s / 8 can land just past b, where the enclosure promises
            // nothing.
            if (t > b) continue;
            // Dropping whole turns is exact in double and keeps the sign, so -2.25 becomes -0.25
            // and the reference loses no accuracy to large angles.
            const LD angle = kTwoPiL * static_cast<LD>(t - std::trunc(t));
            ASSERT_TRUE(contains(e->sin, std::sin(angle))) << a << " " << b << " " << t;
            ASSERT_TRUE(contains(e->cos, std::cos(angle))) << a << " " << b << " " << t;
        }
        if (a == b) {
            ASSERT_LT(e->sin.upper - e->sin.lower, 1e-14);
        }
    }
    // The double 0.1 is about 5.6e-18 above one tenth, which moves the sine by about 2.8e-17. That
    // is more than the slack in contains, so the enclosure's own width has to cover it.
    const auto tenth = sin_cos_turns(0.1, 0.1);
    ASSERT_TRUE(tenth);
    EXPECT_TRUE(contains(tenth->sin, std::sin(0.2L * std::numbers::pi_v<LD>)));

    // Over this arc the true ranges are about [0, 1] for sine and [-0.31, 1] for cosine, yet the
    // full [-1, 1] is expected for both: a wide arc is not bounded tightly.
    const auto wide = sin_cos_turns(0.0, 0.3);
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, (SinCosEnclosure{{-1, 1}, {-1, 1}}));
    EXPECT_FALSE(sin_cos_turns(0.3, 0.2));
    EXPECT_FALSE(sin_cos_turns(kSpectralProofInf, kSpectralProofInf));
    EXPECT_FALSE(sin_cos_turns(kSpectralProofNaN, 0.1));
}

TEST(Trig, SeriesCoversTheWholeOctant) {
    const I x{-std::numbers::pi / 4, std::numbers::pi / 4};
    const auto e = sin_cos_series(x);
    EXPECT_TRUE(contains(e.sin, -std::sqrt(2.0L) / 2));
    EXPECT_TRUE(contains(e.sin, std::sqrt(2.0L) / 2));
    // Cosine peaks at 0, inside the interval, so evaluating the two ends alone would give about
    // 0.7071 and miss this value.
    EXPECT_TRUE(contains(e.cos, 1.0L));
    EXPECT_TRUE(contains(e.cos, std::sqrt(2.0L) / 2));
}

TEST(Phasors, MidpointPhasorsEncloseTheArc) {
    const auto origin = midpoint_phasor(two_pi_enclosure(), 0.0, 0.0);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->x, 1.0);
    EXPECT_EQ(origin->y, 0.0);
    // Even at the exact point (1, 0) the radius stays positive, at most 16 of the smallest
    // subnormals.
    EXPECT_GT(origin->radius, 0.0);
    EXPECT_LE(origin->radius, 16 * kTiny);

    const auto lost = midpoint_phasor(two_pi_enclosure(), 0.0, 2.0);
    ASSERT_TRUE(lost);
    // Two whole turns leave no useful centre. Points of the unit circle are at most 2 apart, so a
    // radius of 4 around a centre on it covers the whole circle.
    EXPECT_EQ(lost->radius, 4.0);
    EXPECT_FALSE(midpoint_phasor(two_pi_enclosure(), -kSpectralProofInf, 0.0));

    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> where(-3.0, 3.0);
    std::uniform_real_distribution<double> width(0.0, 0.01);
    for (int k = 0; k < 500; ++k) {
        const double a = where(rng);
        const double b = a + width(rng);
        const auto p = midpoint_phasor(two_pi_enclosure(), a, b);
        ASSERT_TRUE(p);
        const IntervalPair box = enclose_radius(*p);
        // The ends lie farthest from the middle of the arc, so they test the radius, while the
        // midpoint tests the centre.
        for (double t : {a, b, 0.5 * (a + b)}) {
            const LD angle = kTwoPiL * static_cast<LD>(t - std::trunc(t));
            ASSERT_TRUE(contains(box.re, std::cos(angle)) && contains(box.im, std::sin(angle))) << t;
        }
    }
}

TEST(Phasors, RotationEnclosesTheProduct) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> where(-1.0, 1.0);
    for (int k = 0; k < 500; ++k) {
        const double a = where(rng);
        const double b = where(rng);
        const auto pa = midpoint_phasor(two_pi_enclosure(), a, a);
        const auto pb = midpoint_phasor(two_pi_enclosure(), b, b);
        ASSERT_TRUE(pa && pb);
        const Phasor r = Phasor::rotate(*pa, *pb);
        const IntervalPair box = enclose_radius(r);
        // Multiplying unit phasors adds their angles. The sum is taken in long double so that
        // rounding a + b to double doesn't shift the reference.
        const LD angle = kTwoPiL * (static_cast<LD>(a) + static_cast<LD>(b));
        ASSERT_TRUE(contains(box.re, std::cos(angle)) && contains(box.im, std::sin(angle))) << a << " " << b;
        ASSERT_LT(r.radius, 1e-14);
    }
    const Phasor useless{0.6, 0.8, 4.0};
    // Plain error propagation would give 4 + 4 + 4 * 4 = 24. The result must stay capped at 4,
    // with its centre still within the unit square, or repeated rotations would grow without
    // limit.
    const Phasor both = Phasor::rotate(useless, useless);
    EXPECT_EQ(both.radius, 4.0);
    EXPECT_LE(std::abs(both.x), 1.0);
    EXPECT_LE(std::abs(both.y), 1.0);
}

TEST(Phasors, EncloseRadiusAndZeroSkippingProducts) {
    const IntervalPair box = enclose_radius(Phasor{1.0, 0.0, 0.5});
    // The disc spans 0.5 to 1.5 here, but a point of the unit circle can't exceed 1, so the upper
    // end is clipped. The lower end is one double below 0.5, the outward step.
    EXPECT_EQ(box.re, (I{0.49999999999999994, 1.0}));
    EXPECT_EQ(box.im, (I{-0.5000000000000001, 0.5000000000000001}));

    // x = 0 and y = 0 terms vanish without widening.
    const IntervalPair p = phasor_mul_interval(0.0, 2.0, I{1.0, 3.0}, I{0.5, 1.0});
    // With x = 0 and y = 2 the product reduces to re = -2 * im and im = 2 * re, so each part must
    // equal a single scaling, with no extra outward step for adding a zero term.
    EXPECT_EQ(p.re, interval_neg(interval_scale(I{0.5, 1.0}, 2.0)));
    EXPECT_EQ(p.im, interval_scale(I{1.0, 3.0}, 2.0));
    const IntervalPair q = phasor_mul_interval(1.0, 1.0, I::zero(), I::zero());
    EXPECT_EQ(q, (IntervalPair{I::zero(), I::zero()}));
}

TEST(PhasorsDeathTest, NegativeRadiusStops) { EXPECT_DEATH(enclose_radius(Phasor{1.0, 0.0, -1.0}), "phasor radius"); }

TEST(IntervalFft, RefusesBadSizesAndNonFiniteInputsWithoutChanges) {
    // 0, 3 and 12 are not powers of two; 131072 is 2^17 and is refused for being too large.
    for (std::size_t n : {0u, 3u, 12u, 131072u}) {
        std::vector<ComplexInterval> v(n, ComplexInterval{I{1, 2}, I{0, 0}});
        const auto before = v;
        EXPECT_FALSE(interval_fft(v)) << n;
        EXPECT_EQ(v, before) << n;
    }
    // A transform of one point is the identity, so the bounds must come back without widening.
    std::vector<ComplexInterval> one{{I{1, 2}, I{3, 4}}};
    EXPECT_TRUE(interval_fft(one));
    EXPECT_EQ(one[0], (ComplexInterval{I{1, 2}, I{3, 4}}));

    for (double bad : {kSpectralProofInf, -kSpectralProofInf, kSpectralProofNaN}) {
        std::vector<ComplexInterval> v(8, ComplexInterval{I{1, 1}, I{0, 0}});
        v[5].im.upper = bad;
        const auto before = v;
        EXPECT_FALSE(interval_fft(v));
        // Compared as bytes because NaN never equals itself, so == would report a difference in
        // untouched data.
        EXPECT_EQ(std::memcmp(v.data(), before.data(), v.size() * sizeof(ComplexInterval)), 0);
    }
    // The inputs are finite, but adding two lower bounds of 1e308 already passes the largest
    // double, about 1.8e308.
    std::vector<ComplexInterval> huge(4, ComplexInterval{I{1e308, 1.7e308}, I{0, 0}});
    EXPECT_FALSE(interval_fft(huge));
}

TEST(IntervalFft, TwoPointsGiveSumAndDifferenceOutwardRounded) {
    std::vector<ComplexInterval> v{{I::point(3.0), I::point(1.0)}, {I::point(0.5), I::point(-2.0)}};
    ASSERT_TRUE(interval_fft(v));
    // The sums 3.5 and -1 and the differences 2.5 and 3 are exact in double, so strict inequality
    // on both sides proves that the outward step was taken.
    const auto strictly_around = [](I a, double x) { return a.lower < x && x < a.upper; };
    EXPECT_TRUE(strictly_around(v[0].re, 3.5));
    EXPECT_TRUE(strictly_around(v[0].im, -1.0));
    EXPECT_TRUE(strictly_around(v[1].re, 2.5));
    EXPECT_TRUE(strictly_around(v[1].im, 3.0));
    EXPECT_LT(v[1].re.upper - v[1].re.lower, 1e-14);
}

TEST(IntervalFft, EnclosesTheExactSynthesis) {
    for (std::size_t n : {4u, 64u, 512u}) {
        std::mt19937_64 rng(n);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        std::vector<std::complex<double>> x(n);
        for (auto& c : x) c = {dist(rng), dist(rng)};
        // Hermitian symmetry on top of a random spectrum: synthesis must be real.
        for (std::size_t k = 1; k < n / 2; ++k) x[n - k] = std::conj(x[k]);
        // Bins 0 and n/2 are their own mirror images, so they must be real for the output to be
        // real.
        x[0].imag(0.0);
        x[n / 2].imag(0.0);
        std::vector<ComplexInterval> v(n);
        for (std::size_t k = 0; k < n; ++k) v[k] = {I::point(x[k].real()), I::point(x[k].imag())};
        ASSERT_TRUE(interval_fft(v));
        for (std::size_t j = 0; j < n; ++j) {
            std::complex<LD> sum = 0;
            for (std::size_t k = 0; k < n; ++k) {
                // Reducing j * k modulo n removes whole turns in integers: for n = 64, j = 10 and
                // k = 13, 130 becomes 2. The angle is positive and the sum is not divided by n,
                // which fixes the sign and scale expected of interval_fft.
                const LD angle = kTwoPiL * static_cast<LD>((j * k) % n) / static_cast<LD>(n);
                sum += std::complex<LD>(x[k].real(), x[k].imag()) * std::polar(1.0L, angle);
            }
            ASSERT_TRUE(contains(v[j].re, sum.real())) << n << " " << j;
            // The symmetric spectrum cancels imaginary parts only in exact arithmetic, so the
            // interval must straddle zero rather than equal it.
            ASSERT_TRUE(contains(v[j].im, 0.0L)) << n << " " << j;
            ASSERT_LT(v[j].re.upper - v[j].re.lower, 1e-11) << n << " " << j;
        }
    }
}

TEST(IntervalFft, TwiddlesHitQuarterTurnsExactly) {
    const auto t = interval_twiddles(8);
    ASSERT_TRUE(t);
    // Size 8 needs n/2 = 4 factors, entry k being k/8 of a turn; entry 2 is therefore exactly +i,
    // matching the positive angle of the synthesis.
    ASSERT_EQ(t->size(), 4u);
    EXPECT_EQ((*t)[0], (ComplexInterval{I::point(1.0), I::point(0.0)}));
    EXPECT_EQ((*t)[2], (ComplexInterval{I::point(0.0), I::point(1.0)}));
    EXPECT_TRUE(contains((*t)[1].re, std::sqrt(2.0L) / 2));
}

}  // namespace
}  // namespace orrin::dsp
