// Eight double lanes of AVX-512F, for vector tier translation units only (see
// lanes/avx.hpp): internal linkage throughout, each operation rounding as its
// scalar counterpart does.
#pragma once

#if !defined(__AVX512F__)
#error "orrin/base/cpu/lanes/avx512.hpp belongs to units built for the AVX-512F tier"
#endif

// GCC 12's AVX-512 intrinsics fill their unused pass-through operand with a
// self-initialised variable, which its uninitialised-use warnings report at every
// call site.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace orrin::lanes {
namespace {

struct Avx512 {
    using type = __m512d;
    using mask = __mmask8;
    static constexpr std::size_t lanes = 8;

    static type set(double v) noexcept { return _mm512_set1_pd(v); }
    static type load(const double* p) noexcept { return _mm512_loadu_pd(p); }
    static void store(double* p, type v) noexcept { _mm512_storeu_pd(p, v); }
    // The first n (< lanes) elements; the other lanes read as 0 and are not written.
    static type load_first(const double* p, std::size_t n) noexcept {
        return _mm512_maskz_loadu_pd(static_cast<__mmask8>((1u << n) - 1u), p);
    }
    static void store_first(double* p, type v, std::size_t n) noexcept {
        _mm512_mask_storeu_pd(p, static_cast<__mmask8>((1u << n) - 1u), v);
    }
    static type add(type a, type b) noexcept { return _mm512_add_pd(a, b); }
    static type sub(type a, type b) noexcept { return _mm512_sub_pd(a, b); }
    static type mul(type a, type b) noexcept { return _mm512_mul_pd(a, b); }
    static type div(type a, type b) noexcept { return _mm512_div_pd(a, b); }
    static type sqrt(type a) noexcept { return _mm512_sqrt_pd(a); }
    static type floor(type a) noexcept { return _mm512_roundscale_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static type abs(type a) noexcept { return _mm512_abs_pd(a); }
    static type min(type a, type b) noexcept { return _mm512_min_pd(a, b); }
    static type max(type a, type b) noexcept { return _mm512_max_pd(a, b); }
    // a with its sign bit flipped where s's sign bit is set (integer forms:
    // the double bitwise operations belong to AVX-512DQ).
    static type flip_sign(type a, type s) noexcept {
        const __m512i sign = _mm512_and_si512(_mm512_castpd_si512(s), _mm512_set1_epi64(INT64_MIN));
        return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a), sign));
    }
    // 2^k for integer-valued k in -1022..1023.
    static type pow2(type k) noexcept {
        const __m512i k64 = _mm512_cvtepi32_epi64(_mm512_cvtpd_epi32(k));
        return _mm512_castsi512_pd(_mm512_slli_epi64(_mm512_add_epi64(k64, _mm512_set1_epi64(1023)), 52));
    }
    // Lanes in reverse order.
    static type reverse(type a) noexcept { return _mm512_permutexvar_pd(_mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7), a); }
    // A square block transposed in place: element j of r[k] becomes element
    // k of r[j]. Pairs within 128-bit chunks, then chunks of rows 0-3 and 4-7
    // apart, then the two halves together.
    static void transpose(type (&r)[8]) noexcept {
        __m512d t[8];
        for (int i = 0; i < 8; i += 2) {
            t[i] = _mm512_unpacklo_pd(r[i], r[i + 1]);
            t[i + 1] = _mm512_unpackhi_pd(r[i], r[i + 1]);
        }
        // u[0..3] hold elements {0,4}, {1,5}, {2,6}, {3,7} of rows 0-3; u[4..7] of rows 4-7.
        __m512d u[8];
        for (int h = 0; h < 8; h += 4) {
            u[h] = _mm512_shuffle_f64x2(t[h], t[h + 2], 0x88);
            u[h + 1] = _mm512_shuffle_f64x2(t[h + 1], t[h + 3], 0x88);
            u[h + 2] = _mm512_shuffle_f64x2(t[h], t[h + 2], 0xDD);
            u[h + 3] = _mm512_shuffle_f64x2(t[h + 1], t[h + 3], 0xDD);
        }
        for (int i = 0; i < 4; ++i) {
            r[i] = _mm512_shuffle_f64x2(u[i], u[i + 4], 0x88);
            r[i + 4] = _mm512_shuffle_f64x2(u[i], u[i + 4], 0xDD);
        }
    }

    static mask equal(type a, type b) noexcept { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static mask greater_equal(type a, type b) noexcept { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
    static mask less(type a, type b) noexcept { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static mask both(mask a, mask b) noexcept { return static_cast<mask>(a & b); }
    static mask and_not(mask a, mask b) noexcept { return static_cast<mask>(a & ~b); }
    static bool any(mask m) noexcept { return m != 0; }
    // The mask with lane i set where bit i of `bits` is, and the bits of a mask.
    static mask from_bits(unsigned bits) noexcept { return static_cast<mask>(bits); }
    static unsigned bits(mask m) noexcept { return m; }
    // x - x is 0 exactly for finite x and NaN otherwise.
    static mask finite(type a) noexcept { return equal(sub(a, a), _mm512_setzero_pd()); }
    static type select(mask m, type yes, type no) noexcept { return _mm512_mask_blend_pd(m, no, yes); }
};

// The binary32 conversions of lanes/scalar.hpp, rounding as it does.
inline void load_binary32(const float* p, Avx512::type& v) noexcept { v = _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
inline void store_binary32(float* p, Avx512::type v) noexcept { _mm256_storeu_ps(p, _mm512_cvtpd_ps(v)); }
inline unsigned same_binary32_bits(Avx512::type a, Avx512::type b) noexcept {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(_mm512_cvtpd_ps(a), _mm512_cvtpd_ps(b), _CMP_EQ_OQ)));
}

}  // namespace
}  // namespace orrin::lanes
