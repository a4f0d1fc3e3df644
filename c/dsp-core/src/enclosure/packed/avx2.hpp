// Four-lane interval arithmetic on AVX2, reproducing the scalar RoundedInterval
// operations bit for bit. Include only from translation units compiled for
// AVX2; everything here has internal linkage.
#pragma once

#include "enclosure/packed/kernels.hpp"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace orrin::dsp::packed_detail {
namespace {

// Four intervals with the ends split into two vectors. Lanes are held in the
// order 0, 2, 1, 3, which the unpack on store undoes; lanes never interact.
struct Ends4 {
    __m256d lo;
    __m256d hi;
};

[[gnu::always_inline]] inline Ends4 load4(const RoundedInterval* row) noexcept {
    const auto* d = reinterpret_cast<const double*>(row);
    const __m256d m0 = _mm256_loadu_pd(d);      // l0 u0 l1 u1
    const __m256d m1 = _mm256_loadu_pd(d + 4);  // l2 u2 l3 u3
    return {_mm256_unpacklo_pd(m0, m1), _mm256_unpackhi_pd(m0, m1)};
}

[[gnu::always_inline]] inline void store4(RoundedInterval* row, Ends4 v) noexcept {
    auto* d = reinterpret_cast<double*>(row);
    _mm256_storeu_pd(d, _mm256_unpacklo_pd(v.lo, v.hi));
    _mm256_storeu_pd(d + 4, _mm256_unpackhi_pd(v.lo, v.hi));
}

[[gnu::always_inline]] inline Ends4 broadcast(double lower, double upper) noexcept {
    return {_mm256_set1_pd(lower), _mm256_set1_pd(upper)};
}

[[gnu::always_inline]] inline __m256d infinity4() noexcept {
    return _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FF0000000000000));
}

[[gnu::always_inline]] inline Ends4 whole4() noexcept {
    return {_mm256_xor_pd(infinity4(), _mm256_set1_pd(-0.0)), infinity4()};
}

// All-ones lanes where |v| < inf (false for NaN).
[[gnu::always_inline]] inline __m256d finite_mask(__m256d v) noexcept {
    return _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), v), infinity4(), _CMP_LT_OQ);
}

[[gnu::always_inline]] inline bool all_finite(Ends4 v) noexcept {
    return _mm256_movemask_pd(_mm256_and_pd(finite_mask(v.lo), finite_mask(v.hi))) == 0xF;
}

[[gnu::always_inline]] inline bool all_finite_ordered(Ends4 v) noexcept {
    const __m256d ordered = _mm256_cmp_pd(v.lo, v.hi, _CMP_LE_OQ);
    return _mm256_movemask_pd(_mm256_and_pd(ordered, _mm256_and_pd(finite_mask(v.lo), finite_mask(v.hi)))) == 0xF;
}

// Lanes whose two ends both compare equal to zero.
[[gnu::always_inline]] inline __m256d exact_zero(Ends4 v) noexcept {
    const __m256d z = _mm256_setzero_pd();
    return _mm256_and_pd(_mm256_cmp_pd(v.lo, z, _CMP_EQ_OQ), _mm256_cmp_pd(v.hi, z, _CMP_EQ_OQ));
}

// Takes b where mask is set, a elsewhere.
[[gnu::always_inline]] inline Ends4 select(Ends4 a, Ends4 b, __m256d mask) noexcept {
    return {_mm256_blendv_pd(a.lo, b.lo, mask), _mm256_blendv_pd(a.hi, b.hi, mask)};
}

// The outward steps on the lane patterns: +-1 by sign, zeros to -+2^-1074, the
// infinity on the side of the step kept.
[[gnu::always_inline]] inline __m256d step_down4(__m256d x) noexcept {
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i negative = _mm256_cmpgt_epi64(zero, bits);
    // +1 for a negative pattern, -1 for a positive one.
    const __m256i delta = _mm256_sub_epi64(zero, _mm256_or_si256(negative, _mm256_set1_epi64x(1)));
    __m256d r = _mm256_castsi256_pd(_mm256_add_epi64(bits, delta));
    const __m256d tiny = _mm256_castsi256_pd(_mm256_set1_epi64x(std::int64_t(0x8000000000000001u)));
    r = _mm256_blendv_pd(r, tiny, _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_EQ_OQ));
    const __m256d minus_inf = _mm256_xor_pd(infinity4(), _mm256_set1_pd(-0.0));
    return _mm256_blendv_pd(r, x, _mm256_cmp_pd(x, minus_inf, _CMP_EQ_OQ));
}

[[gnu::always_inline]] inline __m256d step_up4(__m256d x) noexcept {
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256i negative = _mm256_cmpgt_epi64(_mm256_setzero_si256(), bits);
    // -1 for a negative pattern, +1 for a positive one.
    const __m256i delta = _mm256_or_si256(negative, _mm256_set1_epi64x(1));
    __m256d r = _mm256_castsi256_pd(_mm256_add_epi64(bits, delta));
    const __m256d tiny = _mm256_castsi256_pd(_mm256_set1_epi64x(1));
    r = _mm256_blendv_pd(r, tiny, _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_EQ_OQ));
    return _mm256_blendv_pd(r, x, _mm256_cmp_pd(x, infinity4(), _CMP_EQ_OQ));
}

// interval_add: unordered sums (including a NaN end) give the whole line.
[[gnu::always_inline]] inline Ends4 add4(Ends4 a, Ends4 b) noexcept {
    const __m256d l = _mm256_add_pd(a.lo, b.lo);
    const __m256d u = _mm256_add_pd(a.hi, b.hi);
    const __m256d unordered = _mm256_cmp_pd(u, l, _CMP_NGE_UQ);
    return select({step_down4(l), step_up4(u)}, whole4(), unordered);
}

// interval_add_exact_zero: an exactly zero a gives b, else an exactly zero b gives a.
[[gnu::always_inline]] inline Ends4 add_exact_zero4(Ends4 a, Ends4 b) noexcept {
    const Ends4 sum = select(add4(a, b), a, exact_zero(b));
    return select(sum, b, exact_zero(a));
}

// Outward hull of two end products; a NaN gives the whole line.
[[gnu::always_inline]] inline Ends4 hull2(__m256d p, __m256d q) noexcept {
    const __m256d nan = _mm256_cmp_pd(p, q, _CMP_UNORD_Q);
    const Ends4 r{step_down4(_mm256_min_pd(p, q)), step_up4(_mm256_max_pd(p, q))};
    return select(r, whole4(), nan);
}

// interval_mul.
[[gnu::always_inline]] inline Ends4 mul4(Ends4 a, Ends4 b) noexcept {
    const __m256d p0 = _mm256_mul_pd(a.lo, b.lo);
    const __m256d p1 = _mm256_mul_pd(a.lo, b.hi);
    const __m256d p2 = _mm256_mul_pd(a.hi, b.lo);
    const __m256d p3 = _mm256_mul_pd(a.hi, b.hi);
    const __m256d nan = _mm256_or_pd(_mm256_cmp_pd(p0, p1, _CMP_UNORD_Q), _mm256_cmp_pd(p2, p3, _CMP_UNORD_Q));
    // Without NaNs min and max differ from the scalar choice only in the sign
    // of a zero, which the outward step erases.
    const __m256d lo = _mm256_min_pd(_mm256_min_pd(p0, p1), _mm256_min_pd(p2, p3));
    const __m256d hi = _mm256_max_pd(_mm256_max_pd(p0, p1), _mm256_max_pd(p2, p3));
    return select({step_down4(lo), step_up4(hi)}, whole4(), nan);
}

}  // namespace
}  // namespace orrin::dsp::packed_detail
