// AVX-512F form of the Gauss quadrature of one affine crossing (compiled with
// -mavx512f, no FMA): the AVX2 kernels' operations in the same order, with the
// eight nodes (frame) or the eight orders (cell) in the lanes of one register,
// so with finite values throughout the result has the lane kernels' bits;
// anything else is declined at the same points. Calls no inline function
// besides intrinsics and the packed lane helpers.
#include "enclosure/packed/avx512f.hpp"
#include "orrin/base/cpu/lanes/avx512.hpp"
#include "periodic/affine_moments/gauss/frame/kernel.hpp"

namespace orrin::dsp::affine_detail {
namespace {

using namespace packed_detail;

// The product of two intervals whose lower ends are not negative, neither
// exactly zero: the least end product is lower * lower and the greatest
// upper * upper, the greatest is above zero, and a zero least one steps to
// -2^-1074.
[[gnu::always_inline]] inline Ends8 mul_nonnegative8(Ends8 a, Ends8 b) noexcept {
    const __m512d lo = _mm512_mul_pd(a.lo, b.lo);
    const __m512d hi = _mm512_mul_pd(a.hi, b.hi);
    const __m512d down = _mm512_castsi512_pd(_mm512_sub_epi64(_mm512_castpd_si512(lo), _mm512_set1_epi64(1)));
    return {_mm512_mask_mov_pd(down, _mm512_cmp_pd_mask(lo, _mm512_setzero_pd(), _CMP_EQ_OQ),
                               bits8(std::int64_t(0x8000000000000001u))),
            _mm512_castsi512_pd(_mm512_add_epi64(_mm512_castpd_si512(hi), _mm512_set1_epi64(1)))};
}

// The product of two intervals whose lower end product is above zero.
[[gnu::always_inline]] inline Ends8 mul_positive8(Ends8 a, Ends8 b) noexcept {
    const __m512i one = _mm512_set1_epi64(1);
    return {_mm512_castsi512_pd(_mm512_sub_epi64(_mm512_castpd_si512(_mm512_mul_pd(a.lo, b.lo)), one)),
            _mm512_castsi512_pd(_mm512_add_epi64(_mm512_castpd_si512(_mm512_mul_pd(a.hi, b.hi)), one))};
}

// A product of the frame: the short form with no operand exactly zero and both
// lower ends not negative, otherwise the general one (the same bits wherever
// the short form applies).
[[gnu::always_inline]] inline Ends8 mul_frame8(Ends8 a, Ends8 b, bool zero_free) noexcept {
    const __m512d zero = _mm512_setzero_pd();
    const __mmask8 nonnegative =
        _mm512_cmp_pd_mask(a.lo, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask(b.lo, zero, _CMP_GE_OQ);
    if (zero_free && nonnegative == 0xFF) return mul_nonnegative8(a, b);
    return mul_exact_zero_finite8(a, b);
}

// v < 0 ? 0 : (v > 1 ? 1 : v), end by end.
[[gnu::always_inline]] inline __m512d clamp01_end8(__m512d v) noexcept {
    const __m512d zero = _mm512_setzero_pd();
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d r = _mm512_mask_mov_pd(v, _mm512_cmp_pd_mask(v, one, _CMP_GT_OQ), one);
    return _mm512_mask_mov_pd(r, _mm512_cmp_pd_mask(v, zero, _CMP_LT_OQ), zero);
}

[[gnu::always_inline]] inline Ends8 clamp01_8(Ends8 v) noexcept { return {clamp01_end8(v.lo), clamp01_end8(v.hi)}; }

// The Horner lane rule: c for a zero x; else P = 0 for a zero accumulator,
// else acc * x; then c for a zero P, P for a zero c, else P + c.
[[gnu::always_inline]] inline Ends8 horner_lane8(Ends8 acc, Ends8 x, Ends8 c) noexcept {
    const Ends8 product = select8(mul_finite8(acc, x), zero8(), exact_zero8(acc));
    const Ends8 r = select8(select8(add_finite8(product, c), product, exact_zero8(c)), c, exact_zero8(product));
    return select8(r, c, exact_zero8(x));
}

[[gnu::always_inline]] inline bool ordered_finite(double lower, double upper) noexcept {
    return __builtin_isfinite(lower) && __builtin_isfinite(upper) && lower <= upper;
}

constexpr double kBinomials[8] = {1.0, 7.0, 21.0, 35.0, 35.0, 21.0, 7.0, 1.0};

}  // namespace

bool gauss_frame_avx512f(const double* nodes, const double* crossing, GaussFrame& frame) noexcept {
    for (int i = 0; i < 8; i += 2) {
        if (!ordered_finite(crossing[i], crossing[i + 1])) return false;
    }
    const Ends8 u0 = broadcast8(crossing[0], crossing[1]);
    const Ends8 du = broadcast8(crossing[2], crossing[3]);
    const Ends8 t0 = broadcast8(crossing[4], crossing[5]);
    const Ends8 dt = broadcast8(crossing[6], crossing[7]);
    const Ends8 one = point8(1.0);

    // Every value is checked before its clamp, which would hide an overflow.
    const Ends8 x = load_pairs8(nodes);
    const Ends8 u_raw = add_exact_zero_finite8(u0, mul_exact_zero_finite8(du, x));
    const Ends8 t_raw = add_exact_zero_finite8(t0, mul_exact_zero_finite8(dt, x));
    if ((finite8(u_raw) & finite8(t_raw)) != 0xFF) return false;
    const Ends8 u = clamp01_8(u_raw);
    _mm512_storeu_pd(frame.u_lower, u.lo);
    _mm512_storeu_pd(frame.u_upper, u.hi);
    const Ends8 t = clamp01_8(t_raw);
    const __m512d sign = _mm512_set1_pd(-0.0);
    const Ends8 minus_t{xor8(t.hi, sign), xor8(t.lo, sign)};
    const Ends8 s = select8(clamp01_8(add_finite8(one, minus_t)), one, exact_zero8(minus_t));
    // Powers and products of intervals that are not exactly zero never are.
    const bool zero_free = (exact_zero8(t) | exact_zero8(s)) == 0;

    // With every t and s at least 2^-140, each power and factor below is a
    // product of at most eight such ends (and a binomial), far above the
    // subnormals: every lower end product is positive.
    const __m512d least = _mm512_set1_pd(0x1p-140);
    const bool positive =
        (_mm512_cmp_pd_mask(t.lo, least, _CMP_GE_OQ) & _mm512_cmp_pd_mask(s.lo, least, _CMP_GE_OQ)) == 0xFF;

    // Powers by order, nodes in lanes: tp[k] = t^k, sp[k] = s^k; factors by
    // order, turned to rows by node for the cell kernel.
    Ends8 tp[8];
    Ends8 sp[8];
    __m512d lower[8];
    __m512d upper[8];
    tp[0] = one;
    sp[0] = one;
    if (positive) {
        for (int k = 1; k < 8; ++k) {
            tp[k] = mul_positive8(tp[k - 1], t);
            sp[k] = mul_positive8(sp[k - 1], s);
        }
        for (int k = 0; k < 8; ++k) {
            const Ends8 q = mul_positive8(point8(kBinomials[k]), mul_positive8(tp[k], sp[7 - k]));
            lower[k] = q.lo;
            upper[k] = q.hi;
        }
        frame.plain_basis = true;
    } else {
        for (int k = 1; k < 8; ++k) {
            tp[k] = mul_frame8(tp[k - 1], t, zero_free);
            sp[k] = mul_frame8(sp[k - 1], s, zero_free);
        }
        __mmask8 nonnegative = 0xFF;
        for (int k = 0; k < 8; ++k) {
            const Ends8 q = mul_frame8(point8(kBinomials[k]), mul_frame8(tp[k], sp[7 - k], zero_free), zero_free);
            lower[k] = q.lo;
            upper[k] = q.hi;
            nonnegative &= _mm512_cmp_pd_mask(q.lo, _mm512_setzero_pd(), _CMP_GE_OQ);
        }
        frame.plain_basis = zero_free && nonnegative == 0xFF;
    }
    lanes::Avx512::transpose(lower);
    lanes::Avx512::transpose(upper);
    for (int i = 0; i < 8; ++i) {
        _mm512_storeu_pd(frame.basis_lower[i], lower[i]);
        _mm512_storeu_pd(frame.basis_upper[i], upper[i]);
    }
    frame.dt_lower = crossing[6];
    frame.dt_upper = crossing[7];
    return true;
}

bool gauss_cell_avx512f(const GaussFrame& frame, const double* cell, const double* weights, double* out) noexcept {
    __mmask8 ok = 0xFF;
    bool dense = true;
    for (int k = 0; k < 8; ++k) dense = dense && cell[k] != 0.0;
    const Ends8 u{_mm512_loadu_pd(frame.u_lower), _mm512_loadu_pd(frame.u_upper)};
    Ends8 p = point8(cell[7]);
    if (dense && exact_zero8(u) == 0) {
        // No operand is exactly zero, and no product or sum ever is.
        for (int k = 7; k-- > 0;) {
            p = add_finite8(mul_finite8(p, u), point8(cell[k]));
            ok &= finite8(p);
        }
    } else {
        for (int k = 7; k-- > 0;) {
            p = horner_lane8(p, u, point8(cell[k]));
            ok &= finite8(p);
        }
    }
    const Ends8 wv = mul_exact_zero_finite8(load_pairs8(weights), p);
    ok &= finite8(wv);
    alignas(64) double wv_lower[8];
    alignas(64) double wv_upper[8];
    _mm512_store_pd(wv_lower, wv.lo);
    _mm512_store_pd(wv_upper, wv.hi);

    // Node after node, as the row accumulation adds them; orders in lanes.
    Ends8 acc = zero8();
    if (frame.plain_basis) {
        // Factors not negative and never exactly zero: a zero weight adds
        // nothing, the first product is the sum, and each product's ends come
        // from the two end products the weight's signs pick.
        bool started = false;
        for (int i = 0; i < 8; ++i) {
            const double wl = wv_lower[i];
            const double wu = wv_upper[i];
            if (wl == 0.0 && wu == 0.0) continue;
            const __m512d a = _mm512_set1_pd(wl);
            const __m512d b = _mm512_set1_pd(wu);
            const __m512d ql = _mm512_loadu_pd(frame.basis_lower[i]);
            const __m512d qu = _mm512_loadu_pd(frame.basis_upper[i]);
            __m512d lo;
            __m512d hi;
            if (wl >= 0.0) {
                lo = _mm512_mul_pd(a, ql);
                hi = _mm512_mul_pd(b, qu);
            } else if (wu <= 0.0) {
                lo = _mm512_mul_pd(a, qu);
                hi = _mm512_mul_pd(b, ql);
            } else {
                lo = _mm512_mul_pd(a, qu);
                hi = _mm512_mul_pd(b, qu);
            }
            const Ends8 r{step_down_finite8(lo), step_up_finite8(hi)};
            acc = started ? add_finite8(acc, r) : r;
            ok &= finite8(acc);
            started = true;
        }
    } else {
        for (int i = 0; i < 8; ++i) {
            const Ends8 q{_mm512_loadu_pd(frame.basis_lower[i]), _mm512_loadu_pd(frame.basis_upper[i])};
            acc = add_exact_zero_finite8(acc, mul_exact_zero_finite8(broadcast8(wv_lower[i], wv_upper[i]), q));
            ok &= finite8(acc);
        }
    }
    const Ends8 m = mul_exact_zero_finite8(broadcast8(frame.dt_lower, frame.dt_upper), acc);
    ok &= finite8(m);
    store_pairs8(out, m);
    return ok == 0xFF;
}

}  // namespace orrin::dsp::affine_detail
