// Own transcendental kernels: sine, cosine, exp, expm1, tanh and the unit
// phase wrap, each written once over a lane type V (lanes/scalar.hpp, or a
// vector tier's lanes in its own translation unit) from additions,
// multiplications, divisions, floor, bit selects and exact integer work only;
// and, scalar only (orrin::math), log, log1p, log2, log10, exp2, pow, tan,
// atan, atan2, hypot and the binary32 forms of those the render path calls.
// Every lane of every tier therefore gives the scalar form's bits on every
// processor: no libm variant chosen by the processor is involved. Units that
// include this compile with -ffp-contract=off (the project's global flag).
//
// Accuracy against the exact value over the whole binary64 range, subnormals
// included (tested against a 64-bit-significand reference):
//   sine, cosine, exponential, exponential_minus_one, log, log1p, log2,
//   exp2, pow, atan, hypot: at most 1 ulp;
//   log10, atan2: at most 2 ulp; tan, hyperbolic_tangent: at most 2.5 ulp;
//   a binary32 form: within half a binary32 ulp of the exact value and a
//   binary64 kernel's error (logarithms, exp2f, powf: about 2^-45 relative).
// NaN gives NaN; sine(±0) = ±0, cosine(±0) = 1, sine and cosine of ±inf are
// NaN; exponential(-inf) = 0, exponential_minus_one(-inf) = -1,
// hyperbolic_tangent(±inf) = ±1; odd functions keep the sign of a zero; the
// logarithms, pow and atan2 take C's special values.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/scalar.hpp"

namespace orrin::lanes {
namespace {

namespace transcendental_detail {

// The fraction of 2/pi, 64 bits a word from the first bit after the point:
// enough for the exact reduction of every finite double.
// clang-format off
constexpr std::uint64_t kTwoOverPi[20] = {
    0xa2f9836e4e441529ull, 0xfc2757d1f534ddc0ull, 0xdb6295993c439041ull, 0xfe5163abdebbc561ull,
    0xb7246e3a424dd2e0ull, 0x06492eea09d1921cull, 0xfe1deb1cb129a73eull, 0xe88235f52ebb4484ull,
    0xe99c7026b45f7e41ull, 0x3991d639835339f4ull, 0x9c845f8bbdf9283bull, 0x1ff897ffde05980full,
    0xef2f118b5a0a6d1full, 0x6d367ecf27cb09b7ull, 0x4f463f669e5fea2dull, 0x7527bac7ebe5f17bull,
    0x3d0739f78a5292eaull, 0x6bfb5fb11f8d5d08ull, 0x56033046fc7b6babull, 0xf0cfbc209af4361dull,
};
// clang-format on

// Bits start .. start + 63 of 2/pi's binary expansion, bit 1 being the first
// after the point (bits before it are 0).
inline std::uint64_t two_over_pi_bits(int start) noexcept {
    if (start < 1) {
        const int shift = 1 - start;
        return shift >= 64 ? 0 : two_over_pi_bits(1) >> shift;
    }
    const int index = start - 1;
    const int word = index / 64;
    const int offset = index % 64;
    const std::uint64_t high = kTwoOverPi[word] << offset;
    return offset == 0 ? high : high | kTwoOverPi[word + 1] >> (64 - offset);
}

// Arguments below this reduce by three rounds of a 33-bit-split pi/2 (the
// quotient stays below 2^20, so every product with a split part is exact);
// finite arguments from it on reduce exactly, in integers.
constexpr double kMediumLimit = 0x1p20;
constexpr double kTwoOverPiRounded = 0x1.45f306dc9c883p-1;
constexpr double kHalfPi1 = 0x1.921fb544p+0, kHalfPi1Tail = 0x1.0b4611a626331p-34;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34, kHalfPi2Tail = 0x1.3198a2e037073p-69;
constexpr double kHalfPi3 = 0x1.3198a2ep-69, kHalfPi3Tail = 0x1.b839a252049c1p-104;
constexpr double kHalfPiHigh = 0x1.921fb54442d18p+0, kHalfPiLow = 0x1.1a62633145c07p-54;

// x reduced by pi/2: x = quadrant * pi/2 + (y0 + y1) + a multiple of 2 pi,
// |y0 + y1| about pi/4 at most, quadrant a whole number (mod 4 the quadrant).
template <class V>
struct Reduced {
    typename V::type y0, y1, quadrant;
};

struct ScalarReduced {
    double y0 = 0.0, y1 = 0.0, quadrant = 0.0;
};

// a * b as an unevaluated sum, exactly (Dekker's product: no fused operation).
inline void exact_product(double a, double b, double& product, double& error) noexcept {
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    const double ta = a * kSplit, tb = b * kSplit;
    const double ah = ta - (ta - a), al = a - ah;
    const double bh = tb - (tb - b), bl = b - bh;
    product = a * b;
    error = ((ah * bh - product) + ah * bl + al * bh) + al * bl;
}

// The exact reduction of a finite ax >= kMediumLimit: ax = m 2^e with an
// integer m below 2^53, and ax 2/pi mod 4 = m W 2^-190 mod 4 where W holds
// bits e-1 .. e+190 of 2/pi (the bits before them give multiples of 4, those
// after them change the fraction by less than 2^-137).
inline ScalarReduced reduce_huge(double ax) noexcept {
    using u128 = unsigned __int128;
    const std::uint64_t bits = orrin::bit_cast<std::uint64_t>(ax);
    const int e = static_cast<int>(bits >> 52) - 1075;
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const std::uint64_t w0 = two_over_pi_bits(e - 1), w1 = two_over_pi_bits(e + 63), w2 = two_over_pi_bits(e + 127);
    const u128 p2 = u128{m} * w2, p1 = u128{m} * w1, p0 = u128{m} * w0;
    const u128 c1 = (p2 >> 64) + static_cast<std::uint64_t>(p1);
    const std::uint64_t l1 = static_cast<std::uint64_t>(c1);
    const u128 c2 = (c1 >> 64) + (p1 >> 64) + static_cast<std::uint64_t>(p0);
    const std::uint64_t l2 = static_cast<std::uint64_t>(c2);
    // Product bits 190 and 191 are the quadrant, bits 64 .. 189 the fraction.
    std::uint64_t quadrant = l2 >> 62;
    u128 fraction = (u128{l2 & ((std::uint64_t{1} << 62) - 1)} << 64) | l1;
    const u128 half = u128{1} << 125;
    const bool negative = fraction >= half;
    if (negative) {
        quadrant += 1;
        fraction = (half << 1) - fraction;
    }
    ScalarReduced r;
    r.quadrant = static_cast<double>(quadrant & 3);
    if (fraction == 0) return r;
    const std::uint64_t top = static_cast<std::uint64_t>(fraction >> 64);
    const int lead = top != 0 ? std::countl_zero(top) : 64 + std::countl_zero(static_cast<std::uint64_t>(fraction));
    const u128 g = fraction << lead;  // bit 127 set; the fraction is g 2^-(126 + lead)
    const double hi = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(g >> 75)), 75 - 126 - lead);
    const double lo = std::ldexp(
        static_cast<double>(static_cast<std::uint64_t>(g >> 22) & ((std::uint64_t{1} << 53) - 1)), 22 - 126 - lead);
    double product = 0.0, error = 0.0;
    exact_product(hi, kHalfPiHigh, product, error);
    const double tail = error + (hi * kHalfPiLow + lo * kHalfPiHigh);
    r.y0 = product + tail;
    r.y1 = (product - r.y0) + tail;
    if (negative) {
        r.y0 = -r.y0;
        r.y1 = -r.y1;
    }
    return r;
}

// `medium` with its lanes past the medium range reduced exactly, one by one:
// out of line, so that the medium reduction stays small enough to inline.
template <class V>
[[gnu::noinline, gnu::cold]] Reduced<V> reduce_huge_lanes(typename V::type ax, Reduced<V> medium) noexcept {
    alignas(64) double a[V::lanes], y0s[V::lanes], y1s[V::lanes], qs[V::lanes];
    V::store(a, ax);
    V::store(y0s, medium.y0);
    V::store(y1s, medium.y1);
    V::store(qs, medium.quadrant);
    for (std::size_t l = 0; l < V::lanes; ++l) {
        if (a[l] >= kMediumLimit && a[l] - a[l] == 0.0) {
            const ScalarReduced h = reduce_huge(a[l]);
            y0s[l] = h.y0;
            y1s[l] = h.y1;
            qs[l] = h.quadrant;
        }
    }
    return {V::load(y0s), V::load(y1s), V::load(qs)};
}

// The second and third rounds of reduce, each lane taking the last round
// its cancellation needs.
template <class V>
void reduce_further(typename V::type ax, typename V::type n, typename V::type r1, typename V::type w1,
                    typename V::type y1, typename V::mask second, Reduced<V>& out) noexcept {
    using T = typename V::type;
    const T p2 = V::mul(n, V::set(kHalfPi2));
    const T r2 = V::sub(r1, p2);
    const T w2 = V::sub(V::mul(n, V::set(kHalfPi2Tail)), V::sub(V::sub(r1, r2), p2));
    const T y2 = V::sub(r2, w2);
    const T p3 = V::mul(n, V::set(kHalfPi3));
    const T r3 = V::sub(r2, p3);
    const T w3 = V::sub(V::mul(n, V::set(kHalfPi3Tail)), V::sub(V::sub(r2, r3), p3));
    const T y3 = V::sub(r3, w3);
    const auto third = V::both(second, V::less(V::abs(y2), V::mul(ax, V::set(0x1p-50))));
    const T r = V::select(third, r3, V::select(second, r2, r1));
    const T w = V::select(third, w3, V::select(second, w2, w1));
    out.y0 = V::select(third, y3, V::select(second, y2, y1));
    out.y1 = V::sub(V::sub(r, out.y0), w);
}

// The vector kernels take reduce in line: out of line its result makes a
// trip through memory for every vector.
template <class V>
[[gnu::always_inline]] inline Reduced<V> reduce_inline(typename V::type ax) noexcept {
    using T = typename V::type;
    const T n = V::floor(V::add(V::mul(ax, V::set(kTwoOverPiRounded)), V::set(0.5)));
    // Three rounds (good to about 85, 118 and 151 bits); a later round only
    // where the earlier one cancelled so far that its subtraction was exact.
    const T r1 = V::sub(ax, V::mul(n, V::set(kHalfPi1)));
    const T w1 = V::mul(n, V::set(kHalfPi1Tail));
    const T y1 = V::sub(r1, w1);
    const auto second = V::less(V::abs(y1), V::mul(ax, V::set(0x1p-17)));
    Reduced<V> out;
    // Without a lane that cancelled, every lane takes the first round: the
    // later ones are not worked out.
    if (!V::any(second)) {
        out.y0 = y1;
        out.y1 = V::sub(V::sub(r1, y1), w1);
    } else {
        reduce_further<V>(ax, n, r1, w1, y1, second, out);
    }
    out.quadrant = n;
    // Lanes past the medium range take the exact reduction one by one; the
    // test is one vector compare, the lanes are looked at only if it holds
    // (an infinite lane is looked at and left as it is).
    if (!V::any(V::greater_equal(ax, V::set(kMediumLimit)))) return out;
    return reduce_huge_lanes<V>(ax, out);
}

template <class V>
Reduced<V> reduce(typename V::type ax) noexcept {
    return reduce_inline<V>(ax);
}

// reduce for one lane with 0 <= ax < kMediumLimit, the quadrant as a whole
// number: ax 2/pi + 1/2 is positive, so its floor is its truncation, and the
// quadrant's parity tests (odd, odd half) read its bits. The rounds are
// reduce's, so y0 and y1 are its bits.
struct SmallReduced {
    double y0 = 0.0, y1 = 0.0;
    std::uint64_t quadrant = 0;
};

inline SmallReduced reduce_small(double ax) noexcept {
    using V = Scalar;
    const std::int64_t q = static_cast<std::int64_t>(ax * kTwoOverPiRounded + 0.5);
    const double n = static_cast<double>(q);
    const double r1 = ax - n * kHalfPi1;
    const double w1 = n * kHalfPi1Tail;
    const double y1 = r1 - w1;
    Reduced<V> out;
    if (!(std::fabs(y1) < ax * 0x1p-17)) {
        out.y0 = y1;
        out.y1 = (r1 - y1) - w1;
    } else {
        reduce_further<V>(ax, n, r1, w1, y1, true, out);
    }
    return {out.y0, out.y1, static_cast<std::uint64_t>(q)};
}

// sin(y0 + y1) and cos(y0 + y1) for |y0 + y1| up to about pi/4: minimax
// polynomials with the tail y1 as a first-order correction.
template <class V>
[[gnu::always_inline]] inline typename V::type sine_polynomial(typename V::type x, typename V::type y) noexcept {
    using T = typename V::type;
    const T z = V::mul(x, x);
    const T w = V::mul(z, z);
    const T r =
        V::add(V::add(V::set(0x1.111111110f8a6p-7),
                      V::mul(z, V::add(V::set(-0x1.a01a019c161d5p-13), V::mul(z, V::set(0x1.71de357b1fe7dp-19))))),
               V::mul(V::mul(z, w), V::add(V::set(-0x1.ae5e68a2b9cebp-26), V::mul(z, V::set(0x1.5d93a5acfd57cp-33)))));
    const T v = V::mul(z, x);
    const T inner = V::sub(V::mul(z, V::sub(V::mul(V::set(0.5), y), V::mul(v, r))), y);
    return V::sub(x, V::sub(inner, V::mul(v, V::set(-0x1.5555555555549p-3))));
}

template <class V>
[[gnu::always_inline]] inline typename V::type cosine_polynomial(typename V::type x, typename V::type y) noexcept {
    using T = typename V::type;
    const T z = V::mul(x, x);
    const T w = V::mul(z, z);
    const T r = V::add(
        V::mul(z, V::add(V::set(0x1.555555555554cp-5),
                         V::mul(z, V::add(V::set(-0x1.6c16c16c15177p-10), V::mul(z, V::set(0x1.a01a019cb159p-16)))))),
        V::mul(V::mul(w, w),
               V::add(V::set(-0x1.27e4f809c52adp-22),
                      V::mul(z, V::add(V::set(0x1.1ee9ebdb4b1c4p-29), V::mul(z, V::set(-0x1.8fae9be8838d4p-37)))))));
    const T hz = V::mul(V::set(0.5), z);
    const T one_minus = V::sub(V::set(1.0), hz);
    return V::add(one_minus, V::add(V::sub(V::sub(V::set(1.0), one_minus), hz), V::sub(V::mul(z, r), V::mul(x, y))));
}

// e^x - 1 - x... the shared core of exp-like results: e^r for the reduced r.
constexpr double kLn2High = 0x1.62e42feep-1, kLn2Low = 0x1.a39ef35793c76p-33;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
constexpr double kExpOverflow = 0x1.62e42fefa39efp+9;       // above: +inf
constexpr double kExpUnderflow = -0x1.74910d52d3051p+9;     // below: +0
constexpr double kExpm1Saturation = -0x1.3687a9f1af2b1p+5;  // below: -1 (-56 ln 2)

// x = k ln 2 + (hi - lo), k = round(x / ln 2), with x first clamped to
// [lowest, 710] and NaN taken as 0 so that every lane's k stays in range.
template <class V>
struct Ln2Reduced {
    typename V::type k, hi, lo;
};

template <class V>
Ln2Reduced<V> reduce_ln2(typename V::type x, double lowest) noexcept {
    using T = typename V::type;
    // The three tests read x itself, so that they do not wait on one another.
    const auto below = V::less(x, V::set(lowest));
    const auto above = V::less(V::set(710.0), x);
    const auto number = V::equal(x, x);
    const T xc = V::select(number, V::select(below, V::set(lowest), V::select(above, V::set(710.0), x)), V::set(0.0));
    const T k = V::floor(V::add(V::mul(xc, V::set(kInvLn2)), V::set(0.5)));
    return {k, V::sub(xc, V::mul(k, V::set(kLn2High))), V::mul(k, V::set(kLn2Low))};
}

// Whether the whole number q is odd; false for NaN and the infinities. Halving
// and floor are exact, so this is the quadrant's parity.
template <class V>
typename V::mask odd_whole(typename V::type q) noexcept {
    const typename V::type h = V::mul(q, V::set(0.5));
    return V::less(V::floor(h), h);
}

}  // namespace transcendental_detail

template <class V>
struct SineCosine {
    typename V::type sine, cosine;
    typename V::type half;  // floor(quadrant / 2), a whole number
    typename V::mask odd;   // quadrant 1 or 3: sine and cosine trade places
};

namespace transcendental_detail {

// A reduction's quadrant as sine_cosine reads it.
template <class V>
struct Quadrant {
    typename V::type half;  // floor(quadrant / 2), a whole number
    typename V::mask odd;   // quadrant 1 or 3
};

template <class V>
[[gnu::always_inline]] inline Quadrant<V> quadrant_of(const Reduced<V>& r) noexcept {
    // Halving and floor are exact: the quadrant is odd where its half is not
    // whole (never for NaN or an infinity).
    const auto h = V::mul(r.quadrant, V::set(0.5));
    const auto half = V::floor(h);
    return {half, V::less(half, h)};
}

// select(odd, cosine polynomial, sine polynomial), or with kSwapped the
// other way round, working out only the polynomial a vector keeps where all
// its lanes keep the same one. Each lane's polynomial depends on that lane
// alone, so a lane's bits do not depend on whether the other was worked out.
template <class V, bool kSwapped>
[[gnu::always_inline]] inline typename V::type kept_polynomial(const Reduced<V>& r, typename V::mask odd) noexcept {
    const unsigned odd_lanes = V::bits(odd);
    const auto sine = [&r]() noexcept { return sine_polynomial<V>(r.y0, r.y1); };
    const auto cosine = [&r]() noexcept { return cosine_polynomial<V>(r.y0, r.y1); };
    if (odd_lanes == 0) return kSwapped ? cosine() : sine();
    if (odd_lanes == (1u << V::lanes) - 1u) return kSwapped ? sine() : cosine();
    return kSwapped ? V::select(odd, sine(), cosine()) : V::select(odd, cosine(), sine());
}

}  // namespace transcendental_detail

template <class V>
SineCosine<V> sine_cosine(typename V::type ax) noexcept {
    using namespace transcendental_detail;
    Reduced<V> r;
    if constexpr (V::lanes == 1) {
        r = reduce<V>(ax);
    } else {
        r = reduce_inline<V>(ax);
    }
    const Quadrant<V> q = quadrant_of<V>(r);
    return {sine_polynomial<V>(r.y0, r.y1), cosine_polynomial<V>(r.y0, r.y1), q.half, q.odd};
}

template <class V>
typename V::type sine(typename V::type x) noexcept {
    if constexpr (V::lanes == 1) {
        // One lane works out only the polynomial its quadrant keeps: the
        // same operations, so the same bits.
        using namespace transcendental_detail;
        const double ax = V::abs(x);
        if (ax < kMediumLimit) {
            const SmallReduced s = reduce_small(ax);
            const bool odd = (s.quadrant & 1) != 0;
            const double v = odd ? cosine_polynomial<V>(s.y0, s.y1) : sine_polynomial<V>(s.y0, s.y1);
            return V::flip_sign(V::flip_sign(v, ((s.quadrant >> 1) & 1) != 0 ? -0.0 : 0.0), x);
        }
        const auto r = reduce<V>(ax);
        const double h = r.quadrant * 0.5;
        const double half = V::floor(h);
        const bool odd = half < h;
        const double v = odd ? cosine_polynomial<V>(r.y0, r.y1) : sine_polynomial<V>(r.y0, r.y1);
        return V::flip_sign(V::flip_sign(v, odd_whole<V>(half) ? -0.0 : 0.0), x);
    }
    using namespace transcendental_detail;
    const auto r = reduce_inline<V>(V::abs(x));
    const Quadrant<V> q = quadrant_of<V>(r);
    // Quadrants 2 and 3 are negative.
    const auto negate = odd_whole<V>(q.half);
    const auto v = V::flip_sign(kept_polynomial<V, false>(r, q.odd), V::select(negate, V::set(-0.0), V::set(0.0)));
    return V::flip_sign(v, x);
}

template <class V>
typename V::type cosine(typename V::type x) noexcept {
    if constexpr (V::lanes == 1) {
        using namespace transcendental_detail;
        const double ax = V::abs(x);
        if (ax < kMediumLimit) {
            const SmallReduced s = reduce_small(ax);
            const bool odd = (s.quadrant & 1) != 0;
            const double v = odd ? sine_polynomial<V>(s.y0, s.y1) : cosine_polynomial<V>(s.y0, s.y1);
            // Quadrants 1 and 2 are negative.
            return V::flip_sign(v, (((s.quadrant >> 1) + (s.quadrant & 1)) & 1) != 0 ? -0.0 : 0.0);
        }
        const auto r = reduce<V>(ax);
        const double h = r.quadrant * 0.5;
        const double half = V::floor(h);
        const bool odd = half < h;
        const double v = odd ? sine_polynomial<V>(r.y0, r.y1) : cosine_polynomial<V>(r.y0, r.y1);
        return V::flip_sign(v, odd_whole<V>(V::add(half, odd ? 1.0 : 0.0)) ? -0.0 : 0.0);
    }
    using namespace transcendental_detail;
    const auto r = reduce_inline<V>(V::abs(x));
    const Quadrant<V> q = quadrant_of<V>(r);
    // Quadrants 1 and 2 are negative: those where floor((quadrant + 1) / 2) is odd.
    const auto negate = odd_whole<V>(V::add(q.half, V::select(q.odd, V::set(1.0), V::set(0.0))));
    return V::flip_sign(kept_polynomial<V, true>(r, q.odd), V::select(negate, V::set(-0.0), V::set(0.0)));
}

namespace transcendental_detail {

// e^x from its reduction x = k ln 2 + (hi - lo) (reduce_ln2 with the lowest
// value -750); a caller may fold a small tail t of its argument into lo as
// lo - t.
template <class V>
typename V::type exponential_reduced(typename V::type x, typename V::type k, typename V::type hi,
                                     typename V::type lo) noexcept {
    using T = typename V::type;
    const T r = V::sub(hi, lo);
    const T t = V::mul(r, r);
    const T poly =
        V::add(V::set(0x1.555555555553ep-3),
               V::mul(t, V::add(V::set(-0x1.6c16c16bebd93p-9),
                                V::mul(t, V::add(V::set(0x1.1566aaf25de2cp-14),
                                                 V::mul(t, V::add(V::set(-0x1.bbd41c5d26bf1p-20),
                                                                  V::mul(t, V::set(0x1.6376972bea4d0p-25)))))))));
    const T c = V::sub(r, V::mul(t, poly));
    const T y = V::sub(V::set(1.0), V::sub(V::sub(lo, V::div(V::mul(r, c), V::sub(V::set(2.0), c))), hi));
    // 2^k in two factors, the first exact: subnormal results round once, in
    // the second.
    const T k2 = V::select(V::less(k, V::set(-1021.0)), V::set(-1000.0),
                           V::select(V::less(V::set(1023.0), k), V::set(1.0), V::set(0.0)));
    T result = V::mul(V::mul(y, V::pow2(V::sub(k, k2))), V::pow2(k2));
    result = V::select(V::less(V::set(kExpOverflow), x), V::set(HUGE_VAL), result);
    result = V::select(V::less(x, V::set(kExpUnderflow)), V::set(0.0), result);
    return V::select(V::equal(x, x), result, x);
}

}  // namespace transcendental_detail

template <class V>
typename V::type exponential(typename V::type x) noexcept {
    using namespace transcendental_detail;
    // The ends of the clamp are chosen below.
    const auto [k, hi, lo] = reduce_ln2<V>(x, -750.0);
    return exponential_reduced<V>(x, k, hi, lo);
}

namespace transcendental_detail {

// expm1's values after the reduction x = k ln 2 + xr + c (|xr| about ln 2 / 2
// at most, c the reduction's error): e2 is the correction of every k but 0.
template <class V>
struct Expm1Core {
    typename V::type xr, e, e2, hxs;
};

template <class V>
Expm1Core<V> expm1_core(typename V::type hi, typename V::type lo) noexcept {
    using T = typename V::type;
    const T xr = V::sub(hi, lo);
    const T c = V::sub(V::sub(hi, xr), lo);
    const T hfx = V::mul(V::set(0.5), xr);
    const T hxs = V::mul(xr, hfx);
    const T r1 = V::add(
        V::set(1.0),
        V::mul(
            hxs,
            V::add(V::set(-0x1.11111111110f4p-5),
                   V::mul(hxs,
                          V::add(V::set(0x1.a01a019fe5585p-10),
                                 V::mul(hxs,
                                        V::add(V::set(-0x1.4ce199eaadbb7p-14),
                                               V::mul(hxs, V::add(V::set(0x1.0cfca86e65239p-18),
                                                                  V::mul(hxs, V::set(-0x1.afdb76e09c32dp-23)))))))))));
    const T t = V::sub(V::set(3.0), V::mul(r1, hfx));
    const T e = V::mul(hxs, V::div(V::sub(r1, t), V::sub(V::set(6.0), V::mul(xr, t))));
    return {xr, e, V::sub(V::sub(V::mul(xr, V::sub(e, c)), c), hxs), hxs};
}

// k = 0.
template <class V>
typename V::type expm1_near_zero(const Expm1Core<V>& r) noexcept {
    return V::sub(r.xr, V::sub(V::mul(r.xr, r.e), r.hxs));
}

// k = -1.
template <class V>
typename V::type expm1_minus_one(const Expm1Core<V>& r) noexcept {
    return V::sub(V::mul(V::set(0.5), V::sub(r.xr, r.e2)), V::set(0.5));
}

// k <= -2 or k > 56: y 2^k - 1 (the caller scales y).
template <class V>
typename V::type expm1_far_y(const Expm1Core<V>& r) noexcept {
    return V::sub(V::set(1.0), V::sub(r.e2, r.xr));
}

// 2 <= k <= 56, with 2^-k and 2^k given: 1 - 2^-k (k < 20) or 2^-k added so
// that nothing cancels.
template <class V>
typename V::type expm1_middle(const Expm1Core<V>& r, typename V::type k, typename V::type inverse,
                              typename V::type two_to_k) noexcept {
    const auto below_20 = V::sub(V::sub(V::set(1.0), inverse), V::sub(r.e2, r.xr));
    const auto from_20 = V::add(V::sub(r.xr, V::add(r.e2, inverse)), V::set(1.0));
    return V::mul(V::select(V::less(k, V::set(20.0)), below_20, from_20), two_to_k);
}

}  // namespace transcendental_detail

// One lane (V::lanes == 1) takes the branch its selects would keep and
// computes only that one, with the same operations in the same order: the
// same bits as every vector lane, at a fraction of the scalar work.
template <class V>
typename V::type exponential_minus_one(typename V::type x) noexcept {
    using namespace transcendental_detail;
    using T = typename V::type;
    constexpr bool kOneLane = V::lanes == 1;
    if constexpr (kOneLane) {
        if (!(x == x)) return x;
        if (x < kExpm1Saturation) return -1.0;
        if (kExpOverflow < x) return HUGE_VAL;
        if (std::fabs(x) < 0x1p-54) return x;
    }
    const auto [k, hi, lo] = reduce_ln2<V>(x, -45.0);
    const Expm1Core<V> r = expm1_core<V>(hi, lo);
    const T near_zero = expm1_near_zero<V>(r);
    if constexpr (kOneLane) {
        if (k == 0.0) return near_zero;
    }
    const T minus_one = expm1_minus_one<V>(r);
    if constexpr (kOneLane) {
        if (k == -1.0) return minus_one;
    }
    const T xr = r.xr, e2 = r.e2;
    const T plus_one = V::select(V::less(xr, V::set(-0.25)), V::mul(V::set(-2.0), V::sub(e2, V::add(xr, V::set(0.5)))),
                                 V::add(V::set(1.0), V::mul(V::set(2.0), V::sub(xr, e2))));
    if constexpr (kOneLane) {
        if (k == 1.0) return plus_one;
    }
    // Far: the 2^k of k = 1024 in two factors.
    const auto far = [&]() noexcept {
        const T k2 = V::select(V::less(V::set(1023.0), k), V::set(1.0), V::set(0.0));
        const T kc = V::select(V::less(k, V::set(-1000.0)), V::set(0.0),
                               V::select(V::less(V::set(1023.0), k), V::set(1023.0), k));
        return V::sub(V::mul(V::mul(expm1_far_y<V>(r), V::pow2(kc)), V::pow2(k2)), V::set(1.0));
    };
    const auto middle = [&]() noexcept {
        const T small_k =
            V::select(V::less(k, V::set(2.0)), V::set(2.0), V::select(V::less(V::set(56.0), k), V::set(56.0), k));
        return expm1_middle<V>(r, small_k, V::pow2(V::sub(V::set(0.0), small_k)), V::pow2(small_k));
    };
    if constexpr (kOneLane) {
        return k < -1.0 || 56.0 < k ? far() : middle();
    } else {
        const T inner =
            V::select(V::equal(k, V::set(1.0)), plus_one, V::select(V::equal(k, V::set(-1.0)), minus_one, near_zero));
        const auto within = V::less(V::abs(k), V::set(1.5));
        // Tiny, overflowing and saturating x take their own values; a NaN fails
        // every test of `regular` and returns itself.
        const auto regular =
            V::both(V::both(V::greater_equal(V::abs(x), V::set(0x1p-54)), V::greater_equal(V::set(kExpOverflow), x)),
                    V::greater_equal(x, V::set(kExpm1Saturation)));
        // An audio signal's lanes mostly all reduce to |k| <= 1: the selects
        // below would keep `inner` in every lane, so the far and middle values
        // are worked out only for a vector that has a lane outside.
        if (V::bits(V::both(regular, within)) == (1u << V::lanes) - 1u) return inner;
        // The cases exclude one another (k is an integer), so the selects
        // form a shallow tree: the late values pass few of them.
        const T far_value = far();
        const T outer =
            V::select(V::less(k, V::set(-1.0)), far_value, V::select(V::less(V::set(56.0), k), far_value, middle()));
        const T reduced = V::select(within, inner, outer);
        const T special = V::select(V::less(V::set(kExpOverflow), x), V::set(HUGE_VAL),
                                    V::select(V::less(x, V::set(kExpm1Saturation)), V::set(-1.0), x));
        return V::select(regular, reduced, special);
    }
}

namespace transcendental_detail {

// expm1 of tanh's argument a = -2|x| below 1 and 2|x| from 1 on, for vector
// lanes, with the bits exponential_minus_one gives a wherever tanh reads them.
// That a lies in (-2, 0] or [2, 44) in every lane the caller keeps (|x| < 22,
// not NaN) narrows the general form: k is -3 .. 0 or 3 .. 63 (never 1, never
// clamped), so no clamp, no k = 1 value and one factor for 2^k; a lane tanh
// replaces (|x| >= 22) may hold anything, and a NaN or tiny a takes a itself
// as there.
template <class V>
typename V::type expm1_of_tanh_argument(typename V::type a) noexcept {
    using T = typename V::type;
    const T k = V::floor(V::add(V::mul(a, V::set(kInvLn2)), V::set(0.5)));
    const Expm1Core<V> r = expm1_core<V>(V::sub(a, V::mul(k, V::set(kLn2High))), V::mul(k, V::set(kLn2Low)));
    const T inner = V::select(V::equal(k, V::set(-1.0)), expm1_minus_one<V>(r), expm1_near_zero<V>(r));
    const auto within = V::less(V::abs(k), V::set(1.5));
    const auto regular = V::greater_equal(V::abs(a), V::set(0x1p-54));
    // Mostly every lane of a quiet signal has |k| <= 1: then the far and
    // middle values, which the select below would drop, are not worked out.
    if (V::bits(within) == (1u << V::lanes) - 1u) return V::select(regular, inner, a);
    const T two_to_k = V::pow2(k);
    const T outer = V::select(V::both(V::less(V::set(-2.0), k), V::greater_equal(V::set(56.0), k)),
                              expm1_middle<V>(r, k, V::pow2(V::sub(V::set(0.0), k)), two_to_k),
                              V::sub(V::mul(expm1_far_y<V>(r), two_to_k), V::set(1.0)));
    return V::select(regular, V::select(within, inner, outer), a);
}

}  // namespace transcendental_detail

template <class V>
typename V::type hyperbolic_tangent(typename V::type x) noexcept {
    using T = typename V::type;
    constexpr bool kOneLane = V::lanes == 1;
    const T ax = V::abs(x);
    if constexpr (kOneLane) {
        if (ax >= 22.0) return V::flip_sign(V::set(1.0), x);
    }
    const auto small = V::less(ax, V::set(1.0));
    const T twice = V::mul(V::set(2.0), ax);
    const T a = V::select(small, V::flip_sign(twice, V::set(-1.0)), twice);
    T t;
    if constexpr (kOneLane) {
        t = exponential_minus_one<V>(a);
    } else {
        t = transcendental_detail::expm1_of_tanh_argument<V>(a);
    }
    const T two_plus = V::add(t, V::set(2.0));
    // Below 1, -t / (2 + t); from 1 on, 1 - 2 / (2 + t): one division of each
    // lane's own numerator gives either quotient.
    const T q = V::div(V::select(small, V::flip_sign(t, V::set(-1.0)), V::set(2.0)), two_plus);
    T z = V::select(small, q, V::sub(V::set(1.0), q));
    if constexpr (!kOneLane) z = V::select(V::greater_equal(ax, V::set(22.0)), V::set(1.0), z);
    return V::flip_sign(z, x);
}

// x - floor(x) in [0, 1): what fmod(x, 1) plus 1 for a negative remainder
// gives, bit for bit (the sign of x on a zero, 0 where that sum rounds to 1),
// and 0 for a non-finite x.
template <class V>
typename V::type wrap_unit(typename V::type x) noexcept {
    using T = typename V::type;
    T r = V::sub(x, V::floor(x));
    r = V::select(V::equal(r, V::set(0.0)), V::flip_sign(V::set(0.0), x), r);
    r = V::select(V::less(r, V::set(1.0)), r, V::set(0.0));
    return V::select(V::finite(x), r, V::set(0.0));
}

}  // namespace
}  // namespace orrin::lanes

namespace orrin::lanes {
namespace {
namespace transcendental_detail {

// The scalar-only kernels below (logarithms, powers, tangent, arc tangent,
// hypotenuse) work in unevaluated sums of two doubles where one rounding
// would cost their bound; every step is an addition, multiplication,
// division, square root or exact scaling.

// a + b = s + e exactly, for any a and b.
inline void two_sum(double a, double b, double& s, double& e) noexcept {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// The same where |a| >= |b| or a is 0.
inline void fast_two_sum(double a, double b, double& s, double& e) noexcept {
    s = a + b;
    e = b - (s - a);
}

constexpr double kLn2Full = 0x1.62e42fefa39efp-1, kLn2FullLow = 0x1.abc9e3b39803fp-56;
constexpr double kInvLn2Low = 0x1.777d0ffda0d24p-56;
constexpr double kLn10 = 0x1.26bb1bbb55516p+1, kLn10Low = -0x1.f48ad494ea3e9p-53;
constexpr double kInvLn10 = 0x1.bcb7b1526e50ep-2, kInvLn10Low = 0x1.95355baaafad3p-57;
constexpr double kThird = 0x1.5555555555555p-2, kThirdLow = 0x1.5555555555555p-56;
constexpr double kSqrtTwo = 0x1.6a09e667f3bcdp+0;

// log(1 + f + g) as hi + lo, about 2^-68 relative, for f in [sqrt(2)/2 - 1,
// sqrt(2) - 1] and |g| at most half an ulp of 1 + f: 2 atanh(s) with
// s = (f + g) / (2 + f + g), |s| < 0.172, the leading terms in two parts.
inline void log1p_reduced(double f, double g, double& hi, double& lo) noexcept {
    double d = 0.0, d_low = 0.0;
    fast_two_sum(2.0, f, d, d_low);
    d_low += g;
    const double s = f / d;
    double p = 0.0, e = 0.0;
    exact_product(s, d, p, e);
    // f - p is exact: p lies within a factor 2 of f.
    const double s_low = (((f - p) - e) + g - s * d_low) / d;
    double z = 0.0, z_low = 0.0;
    exact_product(s, s, z, z_low);
    z_low += 2.0 * s * s_low;
    // 1/3 + z/5 + z^2/7 + ... + z^12/27: the terms past it stay below 2^-68.
    double q = 1.0 / 27.0;
    for (int j = 11; j >= 1; --j) q = q * z + 1.0 / double(2 * j + 3);
    q *= z;
    double u = 0.0, u_low = 0.0;
    fast_two_sum(kThird, q, u, u_low);
    u_low += kThirdLow;
    double t = 0.0, t_low = 0.0;
    exact_product(z, u, t, t_low);
    t_low += z * u_low + z_low * u;
    double w = 0.0, w_low = 0.0;
    exact_product(s, t, w, w_low);
    w_low += s * t_low + s_low * t;
    fast_two_sum(2.0 * s, 2.0 * w, hi, lo);
    lo += 2.0 * (s_low + w_low);
}

// k ln 2 + log(1 + f + g) as hi + lo.
inline void log_reduced(double f, double g, int k, double& hi, double& lo) noexcept {
    double h = 0.0, l = 0.0;
    log1p_reduced(f, g, h, l);
    const double kd = double(k);
    double a = 0.0, ae = 0.0;
    two_sum(kd * kLn2High, h, a, ae);  // kd * kLn2High is exact
    fast_two_sum(a, ae + (l + kd * kLn2Low), hi, lo);
}

// The exponent k and significand m in [sqrt(2)/2, sqrt(2)) of a positive
// finite u = 2^k m (subnormals included).
inline double split_exponent(double u, int& k) noexcept {
    std::uint64_t bits = orrin::bit_cast<std::uint64_t>(u);
    k = 0;
    if (bits < (std::uint64_t{1} << 52)) {
        bits = orrin::bit_cast<std::uint64_t>(u * 0x1p54);
        k = -54;
    }
    k += int(bits >> 52) - 1023;
    double m = orrin::bit_cast<double>((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52));
    if (m > kSqrtTwo) {
        m *= 0.5;
        k += 1;
    }
    return m;
}

// log(x) as hi + lo for a positive finite x.
inline void log_parts(double x, double& hi, double& lo) noexcept {
    int k = 0;
    const double m = split_exponent(x, k);
    log_reduced(m - 1.0, 0.0, k, hi, lo);
}

// e^(x + t) for a tail t below half an ulp of x.
inline double exponential_with_tail(double x, double t) noexcept {
    const auto [k, hi, lo] = reduce_ln2<Scalar>(x, -750.0);
    return exponential_reduced<Scalar>(x, k, hi, lo - t);
}

// (hi + lo) (c + c_low), rounded once more.
inline double scaled(double hi, double lo, double c, double c_low) noexcept {
    double p = 0.0, e = 0.0;
    exact_product(hi, c, p, e);
    return p + (e + (hi * c_low + lo * c));
}

// log(x) for a positive finite x to about 2^-45 relative: enough that the
// binary32 forms round it as they would the exact value but for about one
// argument in 2^21 (the atanh series to s^15 in one double).
inline double log_single(double x) noexcept {
    int k = 0;
    const double m = split_exponent(x, k);
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double q =
        z *
        (kThird + z * (1.0 / 5.0 + z * (1.0 / 7.0 + z * (1.0 / 9.0 + z * (1.0 / 11.0 + z * (1.0 / 13.0 + z / 15.0))))));
    const double kd = double(k);
    return kd * kLn2High + ((2.0 * s + 2.0 * s * q) + kd * kLn2Low);
}

// log(2^k m) for m in [sqrt(2)/2, sqrt(2)) in one double, within an ulp:
// the classic freely redistributable minimax form in s = f / (2 + f),
// f = m - 1, with its order of operations.
inline double log_one_double(double m, int k) noexcept {
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s, w = z * z;
    const double t1 = w * (3.999999999940941908e-01 + w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
    const double t2 =
        z * (6.666666666666735130e-01 +
             w * (2.857142874366239149e-01 + w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
    const double r = t2 + t1;
    const double hfsq = 0.5 * f * f;
    if (k == 0) return f - (hfsq - s * (hfsq + r));
    const double kd = double(k);
    return kd * kLn2High - ((hfsq - (s * (hfsq + r) + kd * kLn2Low)) - f);
}

inline double quiet_nan() noexcept { return std::numeric_limits<double>::quiet_NaN(); }

// atan(x) for a finite x: the reduction by atan(0.5), atan(1), atan(1.5) or
// pi/2 and the odd minimax polynomial of the classic freely redistributable
// form.
inline double arc_tangent(double x) noexcept {
    constexpr double kHigh[] = {0x1.dac670561bb4fp-2, 0x1.921fb54442d18p-1, 0x1.f730bd281f69bp-1, 0x1.921fb54442d18p+0};
    constexpr double kLow[] = {0x1.a2b7f222f65e2p-56, 0x1.1a62633145c07p-55, 0x1.007887af0cbbdp-56,
                               0x1.1a62633145c07p-54};
    constexpr double kT[] = {3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
                             -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
                             6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
                             -3.65315727442169155270e-02, 1.62858201153657823623e-02};
    double ax = std::fabs(x);
    if (ax >= 0x1p66) return std::copysign(kHigh[3] + kLow[3], x);
    int id = -1;
    if (ax < 0.4375) {
        if (ax < 0x1p-27) return x;
    } else if (ax < 1.1875) {
        if (ax < 0.6875) {
            id = 0;
            ax = (2.0 * ax - 1.0) / (2.0 + ax);
        } else {
            id = 1;
            ax = (ax - 1.0) / (ax + 1.0);
        }
    } else if (ax < 2.4375) {
        id = 2;
        ax = (ax - 1.5) / (1.0 + 1.5 * ax);
    } else {
        id = 3;
        ax = -1.0 / ax;
    }
    const double z = ax * ax, w = z * z;
    const double s1 = z * (kT[0] + w * (kT[2] + w * (kT[4] + w * (kT[6] + w * (kT[8] + w * kT[10])))));
    const double s2 = w * (kT[1] + w * (kT[3] + w * (kT[5] + w * (kT[7] + w * kT[9]))));
    if (id < 0) return x - x * (s1 + s2);
    const double r = kHigh[id] - ((ax * (s1 + s2) - kLow[id]) - ax);
    return std::copysign(r, x);
}

}  // namespace transcendental_detail
}  // namespace
}  // namespace orrin::lanes

namespace orrin::math {
namespace {

// The scalar forms.
inline double sin(double x) noexcept { return lanes::sine<lanes::Scalar>(x); }
inline double cos(double x) noexcept { return lanes::cosine<lanes::Scalar>(x); }
// sin(x) and cos(x) from one reduction, with the bits of sin and cos.
inline void sincos(double x, double& s, double& c) noexcept {
    using V = lanes::Scalar;
    const double ax = V::abs(x);
    if (ax < lanes::transcendental_detail::kMediumLimit) {
        const auto r = lanes::transcendental_detail::reduce_small(ax);
        const double ps = lanes::transcendental_detail::sine_polynomial<V>(r.y0, r.y1);
        const double pc = lanes::transcendental_detail::cosine_polynomial<V>(r.y0, r.y1);
        const bool odd = (r.quadrant & 1) != 0;
        s = V::flip_sign(V::flip_sign(odd ? pc : ps, ((r.quadrant >> 1) & 1) != 0 ? -0.0 : 0.0), x);
        c = V::flip_sign(odd ? ps : pc, (((r.quadrant >> 1) + (r.quadrant & 1)) & 1) != 0 ? -0.0 : 0.0);
        return;
    }
    const auto p = lanes::sine_cosine<V>(ax);
    const bool negate_sine = lanes::transcendental_detail::odd_whole<V>(p.half);
    s = V::flip_sign(V::flip_sign(V::select(p.odd, p.cosine, p.sine), V::select(negate_sine, -0.0, 0.0)), x);
    const bool negate_cosine = lanes::transcendental_detail::odd_whole<V>(V::add(p.half, V::select(p.odd, 1.0, 0.0)));
    c = V::flip_sign(V::select(p.odd, p.sine, p.cosine), V::select(negate_cosine, -0.0, 0.0));
}
inline double exp(double x) noexcept { return lanes::exponential<lanes::Scalar>(x); }
inline double expm1(double x) noexcept { return lanes::exponential_minus_one<lanes::Scalar>(x); }
inline double tanh(double x) noexcept { return lanes::hyperbolic_tangent<lanes::Scalar>(x); }
inline double wrap_unit(double x) noexcept { return lanes::wrap_unit<lanes::Scalar>(x); }

// The natural logarithm in one double (the two-double form serves log1p, log2
// and pow); log(±0) = -inf, NaN below 0. At most 1 ulp.
inline double log(double x) noexcept {
    using namespace lanes::transcendental_detail;
    if (!(x > 0.0)) return x == 0.0 ? -HUGE_VAL : (x == x ? quiet_nan() : x);
    if (x == HUGE_VAL) return x;
    int k = 0;
    const double m = split_exponent(x, k);
    return log_one_double(m, k);
}

// log(1 + x) without the rounding of 1 + x; log1p(-1) = -inf, NaN below -1,
// the sign of a zero kept. At most 1 ulp.
inline double log1p(double x) noexcept {
    using namespace lanes::transcendental_detail;
    if (!(x > -1.0)) return x == -1.0 ? -HUGE_VAL : (x == x ? quiet_nan() : x);
    if (x == HUGE_VAL) return x;
    // -x^2 / 2 lies below half an ulp of x.
    if (std::fabs(x) < 0x1p-54) return x;
    double u = 0.0, c = 0.0;
    two_sum(1.0, x, u, c);
    int k = 0;
    const double m = split_exponent(u, k);
    double hi = 0.0, lo = 0.0;
    log_reduced(m - 1.0, std::ldexp(c, -k), k, hi, lo);
    return hi + lo;
}

// The base-2 logarithm, exact at powers of 2; as log otherwise. At most 1 ulp.
inline double log2(double x) noexcept {
    using namespace lanes::transcendental_detail;
    if (!(x > 0.0) || x == HUGE_VAL) return log(x);
    double hi = 0.0, lo = 0.0;
    log_parts(x, hi, lo);
    return scaled(hi, lo, lanes::transcendental_detail::kInvLn2, kInvLn2Low);
}

// The base-10 logarithm: the one-double logarithm times 1/ln 10 in two parts;
// as log at the special values. At most 2 ulp.
inline double log10(double x) noexcept {
    using namespace lanes::transcendental_detail;
    if (!(x > 0.0) || x == HUGE_VAL) return log(x);
    int k = 0;
    const double m = split_exponent(x, k);
    return scaled(log_one_double(m, k), 0.0, kInvLn10, kInvLn10Low);
}

// 2^x, exact at whole x; exp2(-inf) = 0. At most 1 ulp.
inline double exp2(double x) noexcept {
    using namespace lanes::transcendental_detail;
    if (!(x == x)) return x;
    if (x >= 1024.0) return HUGE_VAL;
    if (x <= -1075.0) return 0.0;
    const double k = lanes::Scalar::floor(x + 0.5);
    const double r = x - k;  // exact, |r| <= 1/2
    if (r == 0.0) return std::ldexp(1.0, int(k));
    double a = 0.0, b = 0.0;
    exact_product(r, kLn2Full, a, b);
    b += r * kLn2FullLow;
    return std::ldexp(exponential_with_tail(a, b), int(k));
}

// x^y with the special values of C's pow (pow(x, ±0) = 1, pow(1, y) = 1, NaN
// for a negative x and a y not whole, the signs of zeros and infinities by
// the parity of y). At most 1 ulp.
inline double pow(double x, double y) noexcept {
    using namespace lanes::transcendental_detail;
    if (y == 0.0 || x == 1.0) return 1.0;
    if (!(x == x) || !(y == y)) return x + y;
    const double ax = std::fabs(x), ay = std::fabs(y);
    // Every double from 2^53 on is even.
    const bool whole = ay >= 0x1p53 ? ay != HUGE_VAL : lanes::Scalar::floor(y) == y;
    const bool odd = ay < 0x1p53 && whole && lanes::Scalar::floor(0.5 * y) != 0.5 * y;
    if (ay == HUGE_VAL) {
        if (ax == 1.0) return 1.0;
        return (ax > 1.0) == (y > 0.0) ? HUGE_VAL : 0.0;
    }
    if (x == 0.0) return y < 0.0 ? (odd ? std::copysign(HUGE_VAL, x) : HUGE_VAL) : (odd ? x : 0.0);
    if (ax == HUGE_VAL) {
        const double magnitude = y < 0.0 ? 0.0 : HUGE_VAL;
        return x < 0.0 && odd ? -magnitude : magnitude;
    }
    if (x < 0.0 && !whole) return quiet_nan();
    // The decibel laws' 10^y: y ln 10 in two parts, without the logarithm.
    if (x == 10.0 && ay < 400.0) {
        double p = 0.0, e = 0.0;
        exact_product(y, kLn10, p, e);
        e += y * kLn10Low;
        double th = 0.0, tl = 0.0;
        fast_two_sum(p, e, th, tl);
        return exponential_with_tail(th, tl);
    }
    const double sign = x < 0.0 && odd ? -1.0 : 1.0;
    double lh = 0.0, ll = 0.0;
    log_parts(ax, lh, ll);
    // |log x| is at least about 2^-53, so a finite product here keeps y's
    // split in range.
    double p = y * lh;
    if (p > 710.0) return sign * HUGE_VAL;
    if (p < -746.0) return sign * 0.0;
    double e = 0.0;
    exact_product(y, lh, p, e);
    e += y * ll;
    double th = 0.0, tl = 0.0;
    fast_two_sum(p, e, th, tl);
    return sign * exponential_with_tail(th, tl);
}

// For a base that stays while the exponent moves (a sweep law): whether
// pow(x, y) takes the logarithm path for x (positive, finite, neither 1 nor
// 10), and if so that logarithm's two parts.
inline bool pow_log_parts(double x, double& high, double& low) noexcept {
    if (!(x > 0.0) || x == HUGE_VAL || x == 1.0 || x == 10.0) return false;
    lanes::transcendental_detail::log_parts(x, high, low);
    return true;
}

// pow(x, y), bit for bit, for an x that pow_log_parts accepted with the parts
// it gave: pow's own steps past its logarithm (the sign is +1).
inline double pow_with_log(double x, double high, double low, double y) noexcept {
    using namespace lanes::transcendental_detail;
    if (y == 0.0) return 1.0;
    if (!(y == y)) return x + y;
    if (std::fabs(y) == HUGE_VAL) return (x > 1.0) == (y > 0.0) ? HUGE_VAL : 0.0;
    double p = y * high;
    if (p > 710.0) return HUGE_VAL;
    if (p < -746.0) return 0.0;
    double e = 0.0;
    exact_product(y, high, p, e);
    e += y * low;
    double th = 0.0, tl = 0.0;
    fast_two_sum(p, e, th, tl);
    return exponential_with_tail(th, tl);
}

// tan(x) from the sine and cosine of the one reduction; NaN at ±inf, the
// sign of a zero kept. At most 2.5 ulp.
inline double tan(double x) noexcept {
    using namespace lanes::transcendental_detail;
    const double ax = std::fabs(x);
    if (ax < kMediumLimit) {
        const SmallReduced r = reduce_small(ax);
        const double sine = sine_polynomial<lanes::Scalar>(r.y0, r.y1);
        const double cosine = cosine_polynomial<lanes::Scalar>(r.y0, r.y1);
        const double t = (r.quadrant & 1) != 0 ? -cosine / sine : sine / cosine;
        return std::copysign(1.0, x) * t;
    }
    const auto p = lanes::sine_cosine<lanes::Scalar>(ax);
    const double t = p.odd ? -p.cosine / p.sine : p.sine / p.cosine;
    return std::copysign(1.0, x) * t;
}

// atan(x); ±pi/2 at ±inf. At most 1 ulp.
inline double atan(double x) noexcept {
    if (!(x == x)) return x;
    return lanes::transcendental_detail::arc_tangent(x);
}

// The angle of (x, y) in [-pi, pi] with C's atan2 special values (the signs
// of zeros choose among 0, ±pi and ±pi/2). At most 2 ulp.
inline double atan2(double y, double x) noexcept {
    using namespace lanes::transcendental_detail;
    constexpr double kPi = 0x1.921fb54442d18p+1, kPiLow = 0x1.1a62633145c07p-53;
    constexpr double kHalfPi = 0x1.921fb54442d18p+0;
    if (!(x == x) || !(y == y)) return x + y;
    const bool x_negative = std::signbit(x);
    if (y == 0.0) return x_negative ? std::copysign(kPi, y) : y;
    if (x == 0.0) return std::copysign(kHalfPi, y);
    const double ax = std::fabs(x), ay = std::fabs(y);
    double z = 0.0;
    if (ax == HUGE_VAL) {
        if (ay == HUGE_VAL) {
            z = x_negative ? 3.0 * 0x1.921fb54442d18p-1 : 0x1.921fb54442d18p-1;
        } else {
            z = x_negative ? kPi : 0.0;
        }
        return std::copysign(z, y);
    }
    if (ay == HUGE_VAL) return std::copysign(kHalfPi, y);
    const int ey = std::ilogb(ay), ex = std::ilogb(ax);
    if (ey - ex > 60) {
        z = kHalfPi + 0.5 * kPiLow;
        return std::copysign(z, y);
    }
    z = x_negative && ey - ex < -60 ? 0.0 : arc_tangent(ay / ax);
    if (x_negative) z = kPi - (z - kPiLow);
    return std::copysign(z, y);
}

// sqrt(x^2 + y^2) without overflow or underflow in between; +inf where
// either is infinite, even beside a NaN. At most 1 ulp.
inline double hypot(double x, double y) noexcept {
    using namespace lanes::transcendental_detail;
    double a = std::fabs(x), b = std::fabs(y);
    if (a == HUGE_VAL || b == HUGE_VAL) return HUGE_VAL;
    if (!(a == a) || !(b == b)) return a + b;
    if (a < b) std::swap(a, b);
    if (b == 0.0 || b < a * 0x1p-60) return a + b;
    const int scale = std::ilogb(a);
    a = std::ldexp(a, -scale);
    b = std::ldexp(b, -scale);
    double aa = 0.0, aa_low = 0.0, bb = 0.0, bb_low = 0.0, h = 0.0, h_low = 0.0;
    exact_product(a, a, aa, aa_low);
    exact_product(b, b, bb, bb_low);
    two_sum(aa, bb, h, h_low);
    h_low += aa_low + bb_low;
    fast_two_sum(h, h_low, h, h_low);
    const double r = std::sqrt(h);
    double rr = 0.0, rr_low = 0.0;
    exact_product(r, r, rr, rr_low);
    return std::ldexp(r + (((h - rr) - rr_low) + h_low) / (2.0 * r), scale);
}

namespace binary32_detail {

// sin(j pi / 32) for j = 0 .. 16, rounded to double; 0 and 1 exact.
// clang-format off
constexpr double kSineEighths[17] = {
    0.0, 0x1.917a6bc29b42cp-4, 0x1.8f8b83c69a60bp-3, 0x1.294062ed59f06p-2,
    0x1.87de2a6aea963p-2, 0x1.e2b5d3806f63bp-2, 0x1.1c73b39ae68c8p-1, 0x1.44cf325091dd6p-1,
    0x1.6a09e667f3bcdp-1, 0x1.8bc806b151741p-1, 0x1.a9b66290ea1a3p-1, 0x1.c38b2f180bdb1p-1,
    0x1.d906bcf328d46p-1, 0x1.e9f4156c62ddap-1, 0x1.f6297cff75cb0p-1, 0x1.fd88da3d12526p-1,
    1.0,
};
// clang-format on

// sin(j pi / 32) for any j, from the first quadrant's entries.
inline double sine_step(std::int64_t j) noexcept {
    const std::int64_t q = (j >> 4) & 3, i = j & 15;
    const double v = (q & 1) ? kSineEighths[16 - i] : kSineEighths[i];
    return (q & 2) ? -v : v;
}

// sin x and cos x of a binary32 x with |x| <= 256, to about 2^-50 relative:
// x = k pi / 32 + y in two parts (the sine kernel's split of pi / 2, scaled
// exactly by 1/16), short series for |y| <= pi / 64 and the table's angle
// sum. Each result goes through binary32_rounds_alike before it is used.
inline void small_sine_cosine(double ax, double& s, double& c) noexcept {
    using namespace lanes::transcendental_detail;
    const double k = (ax * (16.0 * kTwoOverPiRounded) + 0x1.8p52) - 0x1.8p52;
    const double r1 = ax - k * (kHalfPi1 / 16.0);
    const double w1 = k * (kHalfPi1Tail / 16.0);
    const double y0 = r1 - w1;
    const double y1 = (r1 - y0) - w1;
    const double z = y0 * y0;
    const double sy =
        y0 + (y1 + y0 * z *
                       (-0x1.5555555555555p-3 +
                        z * (0x1.1111111111111p-7 + z * (-0x1.a01a01a01a01ap-13 + z * 0x1.71de3a556c734p-19))));
    const double cy1 =
        -(z * (0.5 - z * (0x1.5555555555555p-5 - z * (0x1.6c16c16c16c17p-10 - z * 0x1.a01a01a01a01ap-16)))) - y0 * y1;
    const auto j = static_cast<std::int64_t>(k);
    const double sj = sine_step(j), cj = sine_step(j + 16);
    s = sj + (sj * cy1 + cj * sy);
    c = cj + (cj * cy1 - sj * sy);
}

// Whether every value within 2^-40 relative of r rounds to the same binary32:
// then r and the binary64 kernel's value (both far closer to the exact one)
// give the same binary32 value.
inline bool binary32_rounds_alike(double r) noexcept {
    const double e = std::fabs(r) * 0x1p-40;
    return float(r - e) == float(r + e);
}

constexpr double kSmallSineLimit = 256.0;

// 2^(j / 32) for j = 0 .. 31, rounded to double.
// clang-format off
constexpr double kTwoToThe32nds[32] = {
    1.0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
    0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
    0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
    0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
    0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0,
};
// clang-format on

constexpr double kSmallExpLimit = 80.0;

// e^p for |p| <= 80, to about 2^-50 relative: p = (32 m + j) ln 2 / 32 + r
// (the exponential's split of ln 2, scaled exactly by 1/32), a short series
// for |r| <= ln 2 / 64, the table and an exact 2^m. Each result goes through
// binary32_rounds_alike before it is used.
// Its reduction and series, for a double or a vector of doubles (the same
// operations lane by lane): k = 32 p / ln 2 rounded, and e^r - 1.
template <class D>
inline D small_exponential_series(D p, D& k) noexcept {
    using namespace lanes::transcendental_detail;
    k = (p * (32.0 * kInvLn2) + 0x1.8p52) - 0x1.8p52;
    const D r = (p - k * (kLn2High / 32.0)) - k * (kLn2Low / 32.0);
    return r + r * r *
                   (0.5 + r * (0x1.5555555555555p-3 +
                               r * (0x1.5555555555555p-5 + r * (0x1.1111111111111p-7 + r * 0x1.6c16c16c16c17p-10))));
}

inline double small_exponential(double p) noexcept {
    double k = 0.0;
    const double e = small_exponential_series(p, k);
    const auto n = static_cast<std::int64_t>(k);
    const double scale = orrin::bit_cast<double>(static_cast<std::uint64_t>((n >> 5) + 1023) << 52);
    const double t = kTwoToThe32nds[n & 31];
    return (t + t * e) * scale;
}

}  // namespace binary32_detail

// The binary32 forms: the binary64 kernel's value rounded once more; the
// logarithms, exp2f and powf (for a positive finite base and a finite
// exponent) from a binary64 logarithm or product good to about 2^-45, which
// rounds to the binary32 value of the exact result but for about one argument
// in 2^21, at a fraction of the two-double work.
// sinf, cosf and sincosf take a short path for |x| <= 256 (phases, angular
// frequencies) whose value is used only where it rounds as the full kernel's
// does; TranscendentalKernels.ShortSineGivesTheKernelBits checks every
// binary32 argument of that range against the full kernel.
inline float sinf(float x) noexcept {
    const double xd = x, ax = std::fabs(xd);
    if (ax <= binary32_detail::kSmallSineLimit) {
        double s = 0.0, c = 0.0;
        binary32_detail::small_sine_cosine(ax, s, c);
        if (binary32_detail::binary32_rounds_alike(s)) return float(lanes::Scalar::flip_sign(s, xd));
    }
    return float(sin(xd));
}
inline float cosf(float x) noexcept {
    const double xd = x, ax = std::fabs(xd);
    if (ax <= binary32_detail::kSmallSineLimit) {
        double s = 0.0, c = 0.0;
        binary32_detail::small_sine_cosine(ax, s, c);
        if (binary32_detail::binary32_rounds_alike(c)) return float(c);
    }
    return float(cos(xd));
}
inline float tanf(float x) noexcept { return float(tan(double(x))); }
// expf and powf of base 10 take a short path for a result exponent |p| <= 80,
// checked like the short sine (TranscendentalKernels.ShortExpGivesTheKernelBits).
inline float expf(float x) noexcept {
    const double p = x;
    if (std::fabs(p) <= binary32_detail::kSmallExpLimit) {
        const double r = binary32_detail::small_exponential(p);
        if (binary32_detail::binary32_rounds_alike(r)) return float(r);
    }
    return float(exp(p));
}
inline float exp2f(float x) noexcept { return float(exp(double(x) * lanes::transcendental_detail::kLn2Full)); }
inline float expm1f(float x) noexcept { return float(expm1(double(x))); }
inline float logf(float x) noexcept {
    if (!(x > 0.0f) || x == HUGE_VALF) return float(log(double(x)));
    return float(lanes::transcendental_detail::log_single(double(x)));
}
inline float log2f(float x) noexcept {
    if (!(x > 0.0f) || x == HUGE_VALF) return float(log(double(x)));
    return float(lanes::transcendental_detail::log_single(double(x)) * lanes::transcendental_detail::kInvLn2);
}
inline float log10f(float x) noexcept {
    if (!(x > 0.0f) || x == HUGE_VALF) return float(log(double(x)));
    return float(lanes::transcendental_detail::log_single(double(x)) * lanes::transcendental_detail::kInvLn10);
}
// sin(x) and cos(x) from one reduction, each as sinf and cosf.
inline void sincosf(float x, float& s, float& c) noexcept {
    const double xd = x, ax = std::fabs(xd);
    double sd = 0.0, cd = 0.0;
    if (ax <= binary32_detail::kSmallSineLimit) {
        binary32_detail::small_sine_cosine(ax, sd, cd);
        if (binary32_detail::binary32_rounds_alike(sd) && binary32_detail::binary32_rounds_alike(cd)) {
            s = float(lanes::Scalar::flip_sign(sd, xd));
            c = float(cd);
            return;
        }
    }
    sincos(xd, sd, cd);
    s = float(sd);
    c = float(cd);
}
inline float powf(float x, float y) noexcept {
    if (x == 10.0f && std::fabs(y) < 400.0f) {
        const double p = double(y) * lanes::transcendental_detail::kLn10;
        if (std::fabs(p) <= binary32_detail::kSmallExpLimit) {
            const double r = binary32_detail::small_exponential(p);
            if (binary32_detail::binary32_rounds_alike(r)) return float(r);
        }
        return float(exp(p));
    }
    if (x > 0.0f && x < HUGE_VALF && std::fabs(y) < HUGE_VALF)
        return float(exp(double(y) * lanes::transcendental_detail::log_single(double(x))));
    return float(pow(double(x), double(y)));
}
inline float tanhf(float x) noexcept { return float(tanh(double(x))); }
inline float atan2f(float y, float x) noexcept { return float(atan2(double(y), double(x))); }

}  // namespace
}  // namespace orrin::math

namespace orrin::lanes {
namespace {

// sine<V>(x) and cosine<V>(x) from one reduction, with the bits of each: the
// vector forms keep both polynomials anyway, one lane takes math::sincos.
template <class V>
void sine_and_cosine(typename V::type x, typename V::type& s, typename V::type& c) noexcept {
    if constexpr (V::lanes == 1) {
        math::sincos(x, s, c);
    } else {
        using transcendental_detail::odd_whole;
        const auto p = sine_cosine<V>(V::abs(x));
        const auto negate_sine = odd_whole<V>(p.half);
        s = V::flip_sign(
            V::flip_sign(V::select(p.odd, p.cosine, p.sine), V::select(negate_sine, V::set(-0.0), V::set(0.0))), x);
        const auto negate_cosine = odd_whole<V>(V::add(p.half, V::select(p.odd, V::set(1.0), V::set(0.0))));
        c = V::flip_sign(V::select(p.odd, p.sine, p.cosine), V::select(negate_cosine, V::set(-0.0), V::set(0.0)));
    }
}

}  // namespace
}  // namespace orrin::lanes

namespace orrin::lanes {
namespace {

namespace transcendental_detail {

// sin(2 pi g) / g as a polynomial in g^2 over |g| <= 1/4, near-minimax:
// relative error about 2^-51.8 before rounding.
// clang-format off
constexpr double kTurnSine[8] = {
    0x1.921fb54442d17p+2, -0x1.4abbce625bd83p+5, 0x1.466bc677522bdp+6, -0x1.32d2cce1ea145p+6,
    0x1.5078327046959p+5, -0x1.e30631bdf732dp+3, 0x1.e89f6fe44fe7bp+1, -0x1.62903d02bb153p-1,
};
// clang-format on

// The short turn sine's distance from the kernel's sin(2 pi t), bounded by
// |r| 2^-40 + 2^-49: its own error (the polynomial's and its rounding, below
// 2^-48 |r|), the kernel's (1 ulp) and that of the rounded argument 2 pi t
// (below 2^-50 for t in [0, 1), which moves the sine by no more).
constexpr double kTurnSineRelative = 0x1p-40, kTurnSineAbsolute = 0x1p-49;
// 2 pi, as 2.0 * std::numbers::pi rounds.
constexpr double kTurn = 0x1.921fb54442d18p+2;

}  // namespace transcendental_detail

// sin(2 pi t) of a phase t in [0, 1) in turns, about 2^-50 relative to the
// exact value: the phase folds exactly (Sterbenz) to g in [-1/4, 1/4] with
// sin(2 pi g) = sin(2 pi t), so there is no reduction by pi. Other lanes give
// no meaningful value. Its bits are no kernel's: a caller proves its
// rounding (math::turn_sine_binary32), so the polynomial takes Estrin's
// shorter chain.
template <class V>
[[gnu::always_inline]] inline typename V::type turn_sine_short(typename V::type t) noexcept {
    using T = typename V::type;
    using transcendental_detail::kTurnSine;
    const T h = V::select(V::less(t, V::set(0.5)), t, V::sub(t, V::set(1.0)));
    // sin(2 pi h) = sin(2 pi (1/2 - h)) = sin(2 pi (-1/2 - h)).
    const T g = V::select(V::less(V::set(0.25), V::abs(h)), V::sub(V::flip_sign(V::set(0.5), h), h), h);
    const T z = V::mul(g, g);
    const T z2 = V::mul(z, z);
    const T z4 = V::mul(z2, z2);
    const auto pair = [z](double a, double b) noexcept { return V::add(V::set(a), V::mul(V::set(b), z)); };
    const T low = V::add(pair(kTurnSine[0], kTurnSine[1]), V::mul(pair(kTurnSine[2], kTurnSine[3]), z2));
    const T high = V::add(pair(kTurnSine[4], kTurnSine[5]), V::mul(pair(kTurnSine[6], kTurnSine[7]), z2));
    return V::mul(g, V::add(low, V::mul(high, z4)));
}

}  // namespace
}  // namespace orrin::lanes

namespace orrin::math {
namespace {

namespace binary32_detail {

// The kernel's value rounded to binary32 for the lanes of `phase` whose bit
// in `proved` is clear.
template <class V>
[[gnu::noinline, gnu::cold]] void turn_sine_unproved(typename V::type phase, unsigned proved, float* out) noexcept {
    alignas(64) double t[V::lanes];
    V::store(t, phase);
    for (std::size_t l = 0; l < V::lanes; ++l) {
        if ((proved >> l & 1u) == 0) {
            out[l] = static_cast<float>(sin(lanes::transcendental_detail::kTurn * t[l]));
        }
    }
}

}  // namespace binary32_detail

// float(sin(2 pi double(t))) for V::lanes phases from `in` into `out` (the
// same array or apart), with the bits of the scalar expression: the short
// turn sine where its value proves that rounding (every value within its
// bound rounds alike), the kernel in the other lanes (phases outside [0, 1),
// NaN, and values too close to a binary32 rounding boundary or to 0).
template <class V>
[[gnu::always_inline]] inline void turn_sine_binary32(const float* in, float* out) noexcept {
    using namespace lanes::transcendental_detail;
    typename V::type phase;
    lanes::load_binary32(in, phase);
    const auto r = lanes::turn_sine_short<V>(phase);
    const auto e = V::add(V::mul(V::abs(r), V::set(kTurnSineRelative)), V::set(kTurnSineAbsolute));
    const auto in_range = V::both(V::greater_equal(phase, V::set(0.0)), V::less(phase, V::set(1.0)));
    const unsigned proved = lanes::same_binary32_bits(V::sub(r, e), V::add(r, e)) & V::bits(in_range);
    lanes::store_binary32(out, r);
    if (proved != (1u << V::lanes) - 1u) binary32_detail::turn_sine_unproved<V>(phase, proved, out);
}

namespace tan_pair_detail {

// Two double lanes in a GNU vector with the lane types' interface, for the
// kernels' polynomials: each operation is one rounding per lane, as Scalar's.
struct GnuPair {
    using type = double __attribute__((vector_size(16)));
    static type set(double v) noexcept { return type{v, v}; }
    static type add(type a, type b) noexcept { return a + b; }
    static type sub(type a, type b) noexcept { return a - b; }
    static type mul(type a, type b) noexcept { return a * b; }
};

}  // namespace tan_pair_detail

// tan of two values at once, each with tan's bits: reduce_small's first round
// and the polynomials two lanes wide, so that one's latency overlaps the other's.
// A pair that is not both in the small range with that round enough takes tan
// one value at a time.
inline void tan_pair(const double (&x)[2], double (&out)[2]) noexcept {
    using namespace lanes::transcendental_detail;
    using V = tan_pair_detail::GnuPair;
    using T = V::type;
    const T ax = {std::fabs(x[0]), std::fabs(x[1])};
    if (!(ax[0] < kMediumLimit && ax[1] < kMediumLimit)) {
        out[0] = tan(x[0]);
        out[1] = tan(x[1]);
        return;
    }
    const T scaled = ax * kTwoOverPiRounded + 0.5;
    const std::int64_t q0 = static_cast<std::int64_t>(scaled[0]);
    const std::int64_t q1 = static_cast<std::int64_t>(scaled[1]);
    const T n = {static_cast<double>(q0), static_cast<double>(q1)};
    const T r1 = ax - n * kHalfPi1;
    const T w1 = n * kHalfPi1Tail;
    const T y1 = r1 - w1;
    const T bound = ax * 0x1p-17;
    if (std::fabs(y1[0]) < bound[0] || std::fabs(y1[1]) < bound[1]) {
        out[0] = tan(x[0]);
        out[1] = tan(x[1]);
        return;
    }
    const T tail = (r1 - y1) - w1;
    const T sine = sine_polynomial<V>(y1, tail);
    const T cosine = cosine_polynomial<V>(y1, tail);
    const T numerator = {(q0 & 1) != 0 ? -cosine[0] : sine[0], (q1 & 1) != 0 ? -cosine[1] : sine[1]};
    const T denominator = {(q0 & 1) != 0 ? sine[0] : cosine[0], (q1 & 1) != 0 ? sine[1] : cosine[1]};
    const T t = numerator / denominator;
    out[0] = std::copysign(1.0, x[0]) * t[0];
    out[1] = std::copysign(1.0, x[1]) * t[1];
}
}  // namespace
}  // namespace orrin::math

namespace orrin::lanes {
namespace {

// math::pow(10, y) lane by lane, with its bits, for finite y with |y| < 400
// (the decibel laws' range): 1 at y = ±0, otherwise y ln 10 in two parts
// (Dekker's product, as exact_product) and e to their sum.
template <class V>
typename V::type decimal_power(typename V::type y) noexcept {
    using namespace transcendental_detail;
    using T = typename V::type;
    const T split = V::set(134217729.0);  // 2^27 + 1
    const T ln10 = V::set(kLn10);
    const T ta = V::mul(y, split), tb = V::mul(ln10, split);
    const T ah = V::sub(ta, V::sub(ta, y)), al = V::sub(y, ah);
    const T bh = V::sub(tb, V::sub(tb, ln10)), bl = V::sub(ln10, bh);
    const T p = V::mul(y, ln10);
    T e = V::add(V::add(V::add(V::sub(V::mul(ah, bh), p), V::mul(ah, bl)), V::mul(al, bh)), V::mul(al, bl));
    e = V::add(e, V::mul(y, V::set(kLn10Low)));
    const T th = V::add(p, e);
    const T tl = V::sub(e, V::sub(th, p));
    const auto [k, hi, lo] = reduce_ln2<V>(th, -750.0);
    return V::select(V::equal(y, V::set(0.0)), V::set(1.0), exponential_reduced<V>(th, k, hi, V::sub(lo, tl)));
}

}  // namespace
}  // namespace orrin::lanes

namespace orrin::math {
namespace {

namespace exp2_pair_detail {

// Two double lanes in GNU vectors with the interface exp's reduction and
// kernel use: every operation is one rounding per lane, floor and pow2 are
// Scalar's per lane, so each lane gives Scalar's bits.
struct GnuPair {
    using type = double __attribute__((vector_size(16)));
    using mask = std::int64_t __attribute__((vector_size(16)));
    static type set(double v) noexcept { return type{v, v}; }
    static type add(type a, type b) noexcept { return a + b; }
    static type sub(type a, type b) noexcept { return a - b; }
    static type mul(type a, type b) noexcept { return a * b; }
    static type div(type a, type b) noexcept { return a / b; }
    static type floor(type a) noexcept { return type{lanes::Scalar::floor(a[0]), lanes::Scalar::floor(a[1])}; }
    static type pow2(type k) noexcept { return type{lanes::Scalar::pow2(k[0]), lanes::Scalar::pow2(k[1])}; }
    static mask less(type a, type b) noexcept { return a < b; }
    static mask equal(type a, type b) noexcept { return a == b; }
    static type select(mask m, type yes, type no) noexcept { return m ? yes : no; }
};

}  // namespace exp2_pair_detail

// exp2 of two values at once, each with exp2's bits: its steps two lanes
// wide. Below |x| = 1000 the final ldexp is a product by an exact normal
// power of 2 that gives a normal value, so it is exact too; a pair with a
// lane outside (or NaN) takes exp2 one value at a time.
inline void exp2_pair(const double (&x)[2], double (&out)[2]) noexcept {
    using namespace lanes::transcendental_detail;
    using V = exp2_pair_detail::GnuPair;
    using T = V::type;
    if (!(std::fabs(x[0]) < 1000.0 && std::fabs(x[1]) < 1000.0)) {
        out[0] = exp2(x[0]);
        out[1] = exp2(x[1]);
        return;
    }
    const T v = {x[0], x[1]};
    const T k = V::floor(v + 0.5);
    const T r = v - k;  // exact, |r| <= 1/2
    // exact_product(r, kLn2Full) lane by lane.
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    const T ta = r * kSplit, tb = V::set(kLn2Full) * kSplit;
    const T ah = ta - (ta - r), al = r - ah;
    const T bh = tb - (tb - kLn2Full), bl = kLn2Full - bh;
    const T a = r * kLn2Full;
    T b = ((ah * bh - a) + ah * bl + al * bh) + al * bl;
    b += r * kLn2FullLow;
    // exponential_with_tail(a, b).
    const auto [k2, hi, lo] = reduce_ln2<V>(a, -750.0);
    const T e = exponential_reduced<V>(a, k2, hi, lo - b);
    const T scaled = V::select(V::equal(r, V::set(0.0)), V::set(1.0), e) * V::pow2(k);
    out[0] = scaled[0];
    out[1] = scaled[1];
}

}  // namespace
}  // namespace orrin::math
