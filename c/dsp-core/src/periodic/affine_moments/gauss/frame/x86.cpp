// AVX2 form of the Gauss quadrature of one affine crossing (compiled with
// -mavx2, no FMA), in two parts: the frame (node maps, powers and Bernstein
// factors, which depend only on the crossing) and the cell (the polynomial at
// the mapped nodes and the weighted sums). Every operation is the one the lane
// kernels apply, on the same operands, so with finite values throughout the
// result has their bits; anything else is declined. Calls no inline function
// besides intrinsics and the packed lane helpers.
#include "enclosure/packed/avx2.hpp"
#include "orrin/base/cpu/lanes/avx.hpp"
#include "periodic/affine_moments/gauss/frame/kernel.hpp"

namespace orrin::dsp::affine_detail {
namespace {

using packed_detail::Ends4;

// Lanes in natural order here: every operation below is lane-wise, and the
// loads, stores and transposes keep lane j for element j.

// Four intervals stored as lower, upper pairs, ends apart.
[[gnu::always_inline]] inline Ends4 load_pairs(const double* d) noexcept {
    const __m256d m0 = _mm256_loadu_pd(d);      // l0 u0 l1 u1
    const __m256d m1 = _mm256_loadu_pd(d + 4);  // l2 u2 l3 u3
    return {_mm256_permute4x64_pd(_mm256_unpacklo_pd(m0, m1), 0xD8),
            _mm256_permute4x64_pd(_mm256_unpackhi_pd(m0, m1), 0xD8)};
}

[[gnu::always_inline]] inline void store_pairs(double* d, Ends4 v) noexcept {
    const __m256d a = _mm256_unpacklo_pd(v.lo, v.hi);  // l0 u0 l2 u2
    const __m256d b = _mm256_unpackhi_pd(v.lo, v.hi);  // l1 u1 l3 u3
    _mm256_storeu_pd(d, _mm256_permute2f128_pd(a, b, 0x20));
    _mm256_storeu_pd(d + 4, _mm256_permute2f128_pd(a, b, 0x31));
}

[[gnu::always_inline]] inline Ends4 zero4() noexcept { return {_mm256_setzero_pd(), _mm256_setzero_pd()}; }

[[gnu::always_inline]] inline Ends4 point4(double x) noexcept { return {_mm256_set1_pd(x), _mm256_set1_pd(x)}; }

// The outward steps for finite x. An infinite x gives a NaN pattern or the
// largest finite value of that side, as step_up(-inf) and step_down(inf) do,
// so the only results that differ from the general steps are not finite, and
// the finite checks below turn those back to the lane kernels.
[[gnu::always_inline]] inline __m256d step_down_finite(__m256d x) noexcept {
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i delta =
        _mm256_sub_epi64(zero, _mm256_or_si256(_mm256_cmpgt_epi64(zero, bits), _mm256_set1_epi64x(1)));
    const __m256d r = _mm256_castsi256_pd(_mm256_add_epi64(bits, delta));
    const __m256d tiny = _mm256_castsi256_pd(_mm256_set1_epi64x(std::int64_t(0x8000000000000001u)));
    return _mm256_blendv_pd(r, tiny, _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_EQ_OQ));
}

[[gnu::always_inline]] inline __m256d step_up_finite(__m256d x) noexcept {
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256i delta = _mm256_or_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), bits), _mm256_set1_epi64x(1));
    const __m256d r = _mm256_castsi256_pd(_mm256_add_epi64(bits, delta));
    const __m256d tiny = _mm256_castsi256_pd(_mm256_set1_epi64x(1));
    return _mm256_blendv_pd(r, tiny, _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_EQ_OQ));
}

// interval_mul and interval_add on finite ordered operands, which give no NaN
// product and no unordered sum, so the whole-line cases never arise.
[[gnu::always_inline]] inline Ends4 mul_finite(Ends4 a, Ends4 b) noexcept {
    const __m256d p0 = _mm256_mul_pd(a.lo, b.lo);
    const __m256d p1 = _mm256_mul_pd(a.lo, b.hi);
    const __m256d p2 = _mm256_mul_pd(a.hi, b.lo);
    const __m256d p3 = _mm256_mul_pd(a.hi, b.hi);
    const __m256d lo = _mm256_min_pd(_mm256_min_pd(p0, p1), _mm256_min_pd(p2, p3));
    const __m256d hi = _mm256_max_pd(_mm256_max_pd(p0, p1), _mm256_max_pd(p2, p3));
    return {step_down_finite(lo), step_up_finite(hi)};
}

[[gnu::always_inline]] inline Ends4 add_finite(Ends4 a, Ends4 b) noexcept {
    return {step_down_finite(_mm256_add_pd(a.lo, b.lo)), step_up_finite(_mm256_add_pd(a.hi, b.hi))};
}

// interval_mul_exact_zero and interval_add_exact_zero on finite operands.
[[gnu::always_inline]] inline Ends4 mul_exact_zero4(Ends4 a, Ends4 b) noexcept {
    using namespace packed_detail;
    return select(mul_finite(a, b), zero4(), _mm256_or_pd(exact_zero(a), exact_zero(b)));
}

[[gnu::always_inline]] inline Ends4 add_exact_zero_finite(Ends4 a, Ends4 b) noexcept {
    using namespace packed_detail;
    return select(select(add_finite(a, b), a, exact_zero(b)), b, exact_zero(a));
}

// The product of two intervals whose lower ends are not negative, neither
// exactly zero: then the least end product is lower * lower and the greatest
// upper * upper (the others only tie with them), the greatest is above zero,
// and a zero least one (either sign) steps to -2^-1074.
[[gnu::always_inline]] inline Ends4 mul_nonnegative(Ends4 a, Ends4 b) noexcept {
    const __m256d lo = _mm256_mul_pd(a.lo, b.lo);
    const __m256d hi = _mm256_mul_pd(a.hi, b.hi);
    const __m256d tiny = _mm256_castsi256_pd(_mm256_set1_epi64x(std::int64_t(0x8000000000000001u)));
    const __m256d down = _mm256_castsi256_pd(_mm256_sub_epi64(_mm256_castpd_si256(lo), _mm256_set1_epi64x(1)));
    return {_mm256_blendv_pd(down, tiny, _mm256_cmp_pd(lo, _mm256_setzero_pd(), _CMP_EQ_OQ)),
            _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(hi), _mm256_set1_epi64x(1)))};
}

// The product of two intervals whose lower end product is above zero: the
// steps are one pattern step each way.
[[gnu::always_inline]] inline Ends4 mul_positive(Ends4 a, Ends4 b) noexcept {
    const __m256i one = _mm256_set1_epi64x(1);
    return {_mm256_castsi256_pd(_mm256_sub_epi64(_mm256_castpd_si256(_mm256_mul_pd(a.lo, b.lo)), one)),
            _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(_mm256_mul_pd(a.hi, b.hi)), one))};
}

// A product of the frame: with no operand exactly zero (`zero_free`) and both
// lower ends not negative, the short form; otherwise the general one.
[[gnu::always_inline]] inline Ends4 mul_frame(Ends4 a, Ends4 b, bool zero_free) noexcept {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d nonnegative =
        _mm256_and_pd(_mm256_cmp_pd(a.lo, zero, _CMP_GE_OQ), _mm256_cmp_pd(b.lo, zero, _CMP_GE_OQ));
    if (zero_free && _mm256_movemask_pd(nonnegative) == 0xF) return mul_nonnegative(a, b);
    return mul_exact_zero4(a, b);
}

// v < 0 ? 0 : (v > 1 ? 1 : v), end by end.
[[gnu::always_inline]] inline __m256d clamp01_end(__m256d v) noexcept {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d r = _mm256_blendv_pd(v, one, _mm256_cmp_pd(v, one, _CMP_GT_OQ));
    return _mm256_blendv_pd(r, zero, _mm256_cmp_pd(v, zero, _CMP_LT_OQ));
}

[[gnu::always_inline]] inline Ends4 clamp01(Ends4 v) noexcept { return {clamp01_end(v.lo), clamp01_end(v.hi)}; }

// All-ones lanes where both ends are finite.
[[gnu::always_inline]] inline __m256d finite4(Ends4 v) noexcept {
    return _mm256_and_pd(packed_detail::finite_mask(v.lo), packed_detail::finite_mask(v.hi));
}

// The Horner lane rule: c for a zero x; else P = 0 for a zero accumulator,
// else acc * x; then c for a zero P, P for a zero c, else P + c. Operands
// finite (a step after a value that was not finite is discarded anyway).
[[gnu::always_inline]] inline Ends4 horner_lane4(Ends4 acc, Ends4 x, Ends4 c) noexcept {
    using namespace packed_detail;
    const Ends4 product = select(mul_finite(acc, x), zero4(), exact_zero(acc));
    const Ends4 r = select(select(add_finite(product, c), product, exact_zero(c)), c, exact_zero(product));
    return select(r, c, exact_zero(x));
}

// rows[k][h] (k = 0..7, nodes 4h..4h+3) into out[node][k].
[[gnu::always_inline]] inline void store_by_node(const __m256d (&rows)[8][2], double (&out)[8][8]) noexcept {
    for (int h = 0; h < 2; ++h) {
        for (int g = 0; g < 2; ++g) {
            __m256d r[4] = {rows[4 * g][h], rows[4 * g + 1][h], rows[4 * g + 2][h], rows[4 * g + 3][h]};
            lanes::Avx::transpose(r);
            for (int j = 0; j < 4; ++j) _mm256_store_pd(&out[4 * h + j][4 * g], r[j]);
        }
    }
}

[[gnu::always_inline]] inline bool ordered_finite(double lower, double upper) noexcept {
    const __m256d v = _mm256_set_pd(0.0, 0.0, upper, lower);
    const bool finite = (_mm256_movemask_pd(packed_detail::finite_mask(v)) & 0x3) == 0x3;
    return finite && lower <= upper;
}

constexpr double kBinomials[8] = {1.0, 7.0, 21.0, 35.0, 35.0, 21.0, 7.0, 1.0};

}  // namespace

bool gauss_frame_avx2(const double* nodes, const double* crossing, GaussFrame& frame) noexcept {
    using namespace packed_detail;
    for (int i = 0; i < 8; i += 2) {
        if (!ordered_finite(crossing[i], crossing[i + 1])) return false;
    }
    const Ends4 u0 = broadcast(crossing[0], crossing[1]);
    const Ends4 du = broadcast(crossing[2], crossing[3]);
    const Ends4 t0 = broadcast(crossing[4], crossing[5]);
    const Ends4 dt = broadcast(crossing[6], crossing[7]);
    const Ends4 one = point4(1.0);

    // Every value is checked before its clamp, which would hide an overflow.
    __m256d ok = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    Ends4 t[2];
    Ends4 s[2];
    for (int h = 0; h < 2; ++h) {
        const Ends4 x = load_pairs(nodes + 8 * h);
        const Ends4 u_raw = add_exact_zero_finite(u0, mul_exact_zero4(du, x));
        const Ends4 t_raw = add_exact_zero_finite(t0, mul_exact_zero4(dt, x));
        ok = _mm256_and_pd(ok, _mm256_and_pd(finite4(u_raw), finite4(t_raw)));
        const Ends4 u = clamp01(u_raw);
        _mm256_store_pd(frame.u_lower + 4 * h, u.lo);
        _mm256_store_pd(frame.u_upper + 4 * h, u.hi);
        t[h] = clamp01(t_raw);
        const __m256d sign = _mm256_set1_pd(-0.0);
        const Ends4 minus_t{_mm256_xor_pd(t[h].hi, sign), _mm256_xor_pd(t[h].lo, sign)};
        s[h] = select(clamp01(add_finite(one, minus_t)), one, exact_zero(minus_t));
    }
    if (_mm256_movemask_pd(ok) != 0xF) return false;
    // Powers and products of intervals that are not exactly zero never are.
    const __m256d zeros = _mm256_or_pd(_mm256_or_pd(exact_zero(t[0]), exact_zero(t[1])),
                                       _mm256_or_pd(exact_zero(s[0]), exact_zero(s[1])));
    const bool zero_free = _mm256_movemask_pd(zeros) == 0;

    // With every t and s at least 2^-140, each power and factor below is a
    // product of at most eight such ends (and a binomial), far above the
    // subnormals: every lower end product is positive.
    const __m256d least = _mm256_set1_pd(0x1p-140);
    const __m256d above = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(t[0].lo, least, _CMP_GE_OQ), _mm256_cmp_pd(t[1].lo, least, _CMP_GE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(s[0].lo, least, _CMP_GE_OQ), _mm256_cmp_pd(s[1].lo, least, _CMP_GE_OQ)));
    const bool positive = _mm256_movemask_pd(above) == 0xF;

    // Powers by order, nodes in lanes: tp[k] = t^k, sp[k] = s^k.
    Ends4 tp[8][2];
    Ends4 sp[8][2];
    __m256d lower[8][2];
    __m256d upper[8][2];
    if (positive) {
        for (int h = 0; h < 2; ++h) {
            tp[0][h] = one;
            sp[0][h] = one;
            for (int k = 1; k < 8; ++k) {
                tp[k][h] = mul_positive(tp[k - 1][h], t[h]);
                sp[k][h] = mul_positive(sp[k - 1][h], s[h]);
            }
        }
        for (int k = 0; k < 8; ++k) {
            for (int h = 0; h < 2; ++h) {
                const Ends4 q = mul_positive(point4(kBinomials[k]), mul_positive(tp[k][h], sp[7 - k][h]));
                lower[k][h] = q.lo;
                upper[k][h] = q.hi;
            }
        }
        frame.plain_basis = true;
    } else {
        for (int h = 0; h < 2; ++h) {
            tp[0][h] = one;
            sp[0][h] = one;
            for (int k = 1; k < 8; ++k) {
                tp[k][h] = mul_frame(tp[k - 1][h], t[h], zero_free);
                sp[k][h] = mul_frame(sp[k - 1][h], s[h], zero_free);
            }
        }
        __m256d nonnegative = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        for (int k = 0; k < 8; ++k) {
            for (int h = 0; h < 2; ++h) {
                const Ends4 q =
                    mul_frame(point4(kBinomials[k]), mul_frame(tp[k][h], sp[7 - k][h], zero_free), zero_free);
                lower[k][h] = q.lo;
                upper[k][h] = q.hi;
                nonnegative = _mm256_and_pd(nonnegative, _mm256_cmp_pd(q.lo, _mm256_setzero_pd(), _CMP_GE_OQ));
            }
        }
        frame.plain_basis = zero_free && _mm256_movemask_pd(nonnegative) == 0xF;
    }
    store_by_node(lower, frame.basis_lower);
    store_by_node(upper, frame.basis_upper);
    frame.dt_lower = crossing[6];
    frame.dt_upper = crossing[7];
    return true;
}

bool gauss_cell_avx2(const GaussFrame& frame, const double* cell, const double* weights, double* out) noexcept {
    using namespace packed_detail;
    __m256d ok = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    alignas(32) double wv_lower[8];
    alignas(32) double wv_upper[8];
    bool dense = true;
    for (int k = 0; k < 8; ++k) dense = dense && cell[k] != 0.0;
    for (int h = 0; h < 2; ++h) {
        const Ends4 u{_mm256_load_pd(frame.u_lower + 4 * h), _mm256_load_pd(frame.u_upper + 4 * h)};
        Ends4 p = point4(cell[7]);
        if (dense && _mm256_movemask_pd(exact_zero(u)) == 0) {
            // No operand is exactly zero, and no product or sum ever is.
            for (int k = 7; k-- > 0;) {
                p = add_finite(mul_finite(p, u), point4(cell[k]));
                ok = _mm256_and_pd(ok, finite4(p));
            }
        } else {
            for (int k = 7; k-- > 0;) {
                p = horner_lane4(p, u, point4(cell[k]));
                ok = _mm256_and_pd(ok, finite4(p));
            }
        }
        const Ends4 wv = mul_exact_zero4(load_pairs(weights + 8 * h), p);
        ok = _mm256_and_pd(ok, finite4(wv));
        _mm256_store_pd(wv_lower + 4 * h, wv.lo);
        _mm256_store_pd(wv_upper + 4 * h, wv.hi);
    }
    // Node after node, as the row accumulation adds them; orders in lanes.
    Ends4 acc[2] = {zero4(), zero4()};
    if (frame.plain_basis) {
        // Factors not negative and never exactly zero: a zero weight adds
        // nothing, the first product is the sum, and each product's ends come
        // from the two end products the weight's signs pick.
        bool started = false;
        for (int i = 0; i < 8; ++i) {
            const double wl = wv_lower[i];
            const double wu = wv_upper[i];
            if (wl == 0.0 && wu == 0.0) continue;
            const __m256d a = _mm256_set1_pd(wl);
            const __m256d b = _mm256_set1_pd(wu);
            for (int g = 0; g < 2; ++g) {
                const __m256d ql = _mm256_load_pd(&frame.basis_lower[i][4 * g]);
                const __m256d qu = _mm256_load_pd(&frame.basis_upper[i][4 * g]);
                __m256d lo;
                __m256d hi;
                if (wl >= 0.0) {
                    lo = _mm256_mul_pd(a, ql);
                    hi = _mm256_mul_pd(b, qu);
                } else if (wu <= 0.0) {
                    lo = _mm256_mul_pd(a, qu);
                    hi = _mm256_mul_pd(b, ql);
                } else {
                    lo = _mm256_mul_pd(a, qu);
                    hi = _mm256_mul_pd(b, qu);
                }
                const Ends4 r{step_down_finite(lo), step_up_finite(hi)};
                acc[g] = started ? add_finite(acc[g], r) : r;
                ok = _mm256_and_pd(ok, finite4(acc[g]));
            }
            started = true;
        }
    } else {
        for (int i = 0; i < 8; ++i) {
            const Ends4 wv = broadcast(wv_lower[i], wv_upper[i]);
            for (int g = 0; g < 2; ++g) {
                const Ends4 q{_mm256_load_pd(&frame.basis_lower[i][4 * g]),
                              _mm256_load_pd(&frame.basis_upper[i][4 * g])};
                acc[g] = add_exact_zero_finite(acc[g], mul_exact_zero4(wv, q));
                ok = _mm256_and_pd(ok, finite4(acc[g]));
            }
        }
    }
    const Ends4 dt = broadcast(frame.dt_lower, frame.dt_upper);
    for (int g = 0; g < 2; ++g) {
        const Ends4 m = mul_exact_zero4(dt, acc[g]);
        ok = _mm256_and_pd(ok, finite4(m));
        store_pairs(out + 8 * g, m);
    }
    return _mm256_movemask_pd(ok) == 0xF;
}

}  // namespace orrin::dsp::affine_detail
