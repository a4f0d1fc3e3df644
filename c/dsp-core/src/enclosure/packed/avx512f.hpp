// Eight-lane interval arithmetic on AVX-512F, the lane rules of avx2.hpp on
// twice the lanes, so every kernel built on it gives the scalar bits. Include
// only from translation units compiled for AVX-512F; everything here has
// internal linkage. Uses no AVX-512DQ instruction: the bitwise operations on
// doubles go through the integer forms.
#pragma once

// GCC 12's AVX-512 intrinsics fill their unused pass-through operand with a
// self-initialised variable, which its uninitialised-use warnings report at every
// call site.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstdint>

namespace orrin::dsp::packed_detail {
namespace {

// Eight intervals with the ends split into two vectors, lanes in natural order.
struct Ends8 {
    __m512d lo;
    __m512d hi;
};

[[gnu::always_inline]] inline __m512d xor8(__m512d a, __m512d b) noexcept {
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
}

[[gnu::always_inline]] inline __m512d bits8(std::int64_t pattern) noexcept {
    return _mm512_castsi512_pd(_mm512_set1_epi64(pattern));
}

[[gnu::always_inline]] inline Ends8 broadcast8(double lower, double upper) noexcept {
    return {_mm512_set1_pd(lower), _mm512_set1_pd(upper)};
}

[[gnu::always_inline]] inline Ends8 point8(double x) noexcept { return broadcast8(x, x); }

[[gnu::always_inline]] inline Ends8 zero8() noexcept { return {_mm512_setzero_pd(), _mm512_setzero_pd()}; }

// Eight intervals stored as lower, upper pairs, ends apart, and back.
[[gnu::always_inline]] inline Ends8 load_pairs8(const double* d) noexcept {
    const __m512d m0 = _mm512_loadu_pd(d);
    const __m512d m1 = _mm512_loadu_pd(d + 8);
    const __m512i even = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i odd = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    return {_mm512_permutex2var_pd(m0, even, m1), _mm512_permutex2var_pd(m0, odd, m1)};
}

[[gnu::always_inline]] inline void store_pairs8(double* d, Ends8 v) noexcept {
    const __m512i first = _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11);
    const __m512i second = _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15);
    _mm512_storeu_pd(d, _mm512_permutex2var_pd(v.lo, first, v.hi));
    _mm512_storeu_pd(d + 8, _mm512_permutex2var_pd(v.lo, second, v.hi));
}

// Lanes where |v| < inf (false for NaN).
[[gnu::always_inline]] inline __mmask8 finite8(__m512d v) noexcept {
    const __m512d magnitude =
        _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(0x7FFFFFFFFFFFFFFF)));
    return _mm512_cmp_pd_mask(magnitude, bits8(0x7FF0000000000000), _CMP_LT_OQ);
}

[[gnu::always_inline]] inline __mmask8 finite8(Ends8 v) noexcept { return finite8(v.lo) & finite8(v.hi); }

// Lanes whose two ends both compare equal to zero.
[[gnu::always_inline]] inline __mmask8 exact_zero8(Ends8 v) noexcept {
    const __m512d z = _mm512_setzero_pd();
    return _mm512_cmp_pd_mask(v.lo, z, _CMP_EQ_OQ) & _mm512_cmp_pd_mask(v.hi, z, _CMP_EQ_OQ);
}

// Takes b where mask is set, a elsewhere.
[[gnu::always_inline]] inline Ends8 select8(Ends8 a, Ends8 b, __mmask8 mask) noexcept {
    return {_mm512_mask_blend_pd(mask, a.lo, b.lo), _mm512_mask_blend_pd(mask, a.hi, b.hi)};
}

// The outward steps for finite x: +-1 on the pattern by sign, zeros to
// -+2^-1074. An infinite x gives a NaN pattern or the largest finite value of
// that side, so the only results that differ from the general steps are not
// finite, which the kernels' finite checks catch.
[[gnu::always_inline]] inline __m512d step_down_finite8(__m512d x) noexcept {
    const __m512i bits = _mm512_castpd_si512(x);
    // -1 for a negative pattern, +1 for a positive one.
    const __m512i sign = _mm512_or_si512(_mm512_srai_epi64(bits, 63), _mm512_set1_epi64(1));
    const __m512d r = _mm512_castsi512_pd(_mm512_sub_epi64(bits, sign));
    return _mm512_mask_mov_pd(r, _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_EQ_OQ),
                              bits8(std::int64_t(0x8000000000000001u)));
}

[[gnu::always_inline]] inline __m512d step_up_finite8(__m512d x) noexcept {
    const __m512i bits = _mm512_castpd_si512(x);
    const __m512i sign = _mm512_or_si512(_mm512_srai_epi64(bits, 63), _mm512_set1_epi64(1));
    const __m512d r = _mm512_castsi512_pd(_mm512_add_epi64(bits, sign));
    return _mm512_mask_mov_pd(r, _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_EQ_OQ), bits8(1));
}

// The general outward steps (as step_down4 and step_up4): the infinity on the
// side of the step kept.
[[gnu::always_inline]] inline __m512d step_down8(__m512d x) noexcept {
    const __m512d r = step_down_finite8(x);
    return _mm512_mask_mov_pd(r, _mm512_cmp_pd_mask(x, bits8(std::int64_t(0xFFF0000000000000u)), _CMP_EQ_OQ), x);
}

[[gnu::always_inline]] inline __m512d step_up8(__m512d x) noexcept {
    const __m512d r = step_up_finite8(x);
    return _mm512_mask_mov_pd(r, _mm512_cmp_pd_mask(x, bits8(0x7FF0000000000000), _CMP_EQ_OQ), x);
}

[[gnu::always_inline]] inline Ends8 whole8() noexcept {
    return {bits8(std::int64_t(0xFFF0000000000000u)), bits8(0x7FF0000000000000)};
}

// interval_add: unordered sums (including a NaN end) give the whole line.
[[gnu::always_inline]] inline Ends8 add8(Ends8 a, Ends8 b) noexcept {
    const __m512d l = _mm512_add_pd(a.lo, b.lo);
    const __m512d u = _mm512_add_pd(a.hi, b.hi);
    return select8({step_down8(l), step_up8(u)}, whole8(), _mm512_cmp_pd_mask(u, l, _CMP_NGE_UQ));
}

// interval_add_exact_zero: an exactly zero a gives b, else an exactly zero b gives a.
[[gnu::always_inline]] inline Ends8 add_exact_zero8(Ends8 a, Ends8 b) noexcept {
    return select8(select8(add8(a, b), a, exact_zero8(b)), b, exact_zero8(a));
}

// Outward hull of two end products; a NaN gives the whole line.
[[gnu::always_inline]] inline Ends8 hull2_8(__m512d p, __m512d q) noexcept {
    const Ends8 r{step_down8(_mm512_min_pd(p, q)), step_up8(_mm512_max_pd(p, q))};
    return select8(r, whole8(), _mm512_cmp_pd_mask(p, q, _CMP_UNORD_Q));
}

// interval_mul.
[[gnu::always_inline]] inline Ends8 mul8(Ends8 a, Ends8 b) noexcept {
    const __m512d p0 = _mm512_mul_pd(a.lo, b.lo);
    const __m512d p1 = _mm512_mul_pd(a.lo, b.hi);
    const __m512d p2 = _mm512_mul_pd(a.hi, b.lo);
    const __m512d p3 = _mm512_mul_pd(a.hi, b.hi);
    const __mmask8 nan = _mm512_cmp_pd_mask(p0, p1, _CMP_UNORD_Q) | _mm512_cmp_pd_mask(p2, p3, _CMP_UNORD_Q);
    const __m512d lo = _mm512_min_pd(_mm512_min_pd(p0, p1), _mm512_min_pd(p2, p3));
    const __m512d hi = _mm512_max_pd(_mm512_max_pd(p0, p1), _mm512_max_pd(p2, p3));
    return select8({step_down8(lo), step_up8(hi)}, whole8(), nan);
}

[[gnu::always_inline]] inline bool all_finite8(Ends8 v) noexcept { return finite8(v) == 0xFF; }

[[gnu::always_inline]] inline bool all_finite_ordered8(Ends8 v) noexcept {
    return (finite8(v) & _mm512_cmp_pd_mask(v.lo, v.hi, _CMP_LE_OQ)) == 0xFF;
}

// interval_mul and interval_add on finite ordered operands, which give no NaN
// product and no unordered sum, so the whole-line cases never arise. Min and
// max differ from the scalar choice only in the sign of a zero, which the
// outward step erases.
[[gnu::always_inline]] inline Ends8 mul_finite8(Ends8 a, Ends8 b) noexcept {
    const __m512d p0 = _mm512_mul_pd(a.lo, b.lo);
    const __m512d p1 = _mm512_mul_pd(a.lo, b.hi);
    const __m512d p2 = _mm512_mul_pd(a.hi, b.lo);
    const __m512d p3 = _mm512_mul_pd(a.hi, b.hi);
    const __m512d lo = _mm512_min_pd(_mm512_min_pd(p0, p1), _mm512_min_pd(p2, p3));
    const __m512d hi = _mm512_max_pd(_mm512_max_pd(p0, p1), _mm512_max_pd(p2, p3));
    return {step_down_finite8(lo), step_up_finite8(hi)};
}

[[gnu::always_inline]] inline Ends8 add_finite8(Ends8 a, Ends8 b) noexcept {
    return {step_down_finite8(_mm512_add_pd(a.lo, b.lo)), step_up_finite8(_mm512_add_pd(a.hi, b.hi))};
}

// interval_mul_exact_zero and interval_add_exact_zero on finite operands.
[[gnu::always_inline]] inline Ends8 mul_exact_zero_finite8(Ends8 a, Ends8 b) noexcept {
    return select8(mul_finite8(a, b), zero8(), exact_zero8(a) | exact_zero8(b));
}

[[gnu::always_inline]] inline Ends8 add_exact_zero_finite8(Ends8 a, Ends8 b) noexcept {
    return select8(select8(add_finite8(a, b), a, exact_zero8(b)), b, exact_zero8(a));
}

}  // namespace
}  // namespace orrin::dsp::packed_detail
