// Four double lanes of AVX (without FMA), for vector tier translation units
// only: a unit built for a wider tier includes its own header. Everything here
// has internal linkage, so no tier object exports a copy the linker could hand
// to baseline callers. Each operation rounds as its scalar counterpart does.
#pragma once

#if !defined(__AVX__)
#error "orrin/base/cpu/lanes/avx.hpp belongs to units built for the AVX tier"
#endif

#include <immintrin.h>

#include <cstddef>

namespace orrin::lanes {
namespace {

struct Avx {
    using type = __m256d;
    using mask = __m256d;  // all-ones or all-zero lanes
    static constexpr std::size_t lanes = 4;

    static type set(double v) noexcept { return _mm256_set1_pd(v); }
    static type load(const double* p) noexcept { return _mm256_loadu_pd(p); }
    static void store(double* p, type v) noexcept { _mm256_storeu_pd(p, v); }
    // The first n (< lanes) elements; the other lanes read as 0 and are not written.
    static __m256i first(std::size_t n) noexcept {
        return _mm256_castpd_si256(
            _mm256_cmp_pd(_mm256_set_pd(3.0, 2.0, 1.0, 0.0), _mm256_set1_pd(double(n)), _CMP_LT_OQ));
    }
    static type load_first(const double* p, std::size_t n) noexcept { return _mm256_maskload_pd(p, first(n)); }
    static void store_first(double* p, type v, std::size_t n) noexcept { _mm256_maskstore_pd(p, first(n), v); }
    static type add(type a, type b) noexcept { return _mm256_add_pd(a, b); }
    static type sub(type a, type b) noexcept { return _mm256_sub_pd(a, b); }
    static type mul(type a, type b) noexcept { return _mm256_mul_pd(a, b); }
    static type div(type a, type b) noexcept { return _mm256_div_pd(a, b); }
    static type sqrt(type a) noexcept { return _mm256_sqrt_pd(a); }
    static type floor(type a) noexcept { return _mm256_round_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static type abs(type a) noexcept { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    static type min(type a, type b) noexcept { return _mm256_min_pd(a, b); }
    static type max(type a, type b) noexcept { return _mm256_max_pd(a, b); }
    // a with its sign bit flipped where s's sign bit is set.
    static type flip_sign(type a, type s) noexcept { return _mm256_xor_pd(a, _mm256_and_pd(s, _mm256_set1_pd(-0.0))); }
    // 2^k for integer-valued k in -1022..1023 (AVX without AVX2 has no
    // 256-bit integer shifts: two 128-bit halves).
    static type pow2(type k) noexcept {
        const __m128i k32 = _mm256_cvtpd_epi32(k);
#if defined(__AVX2__)
        return _mm256_castsi256_pd(
            _mm256_slli_epi64(_mm256_add_epi64(_mm256_cvtepi32_epi64(k32), _mm256_set1_epi64x(1023)), 52));
#else
        const __m128i bias = _mm_set1_epi64x(1023);
        const __m128i lo = _mm_slli_epi64(_mm_add_epi64(_mm_cvtepi32_epi64(k32), bias), 52);
        const __m128i hi = _mm_slli_epi64(_mm_add_epi64(_mm_cvtepi32_epi64(_mm_srli_si128(k32, 8)), bias), 52);
        return _mm256_castsi256_pd(_mm256_set_m128i(hi, lo));
#endif
    }
    // Lanes in reverse order.
    static type reverse(type a) noexcept { return _mm256_permute_pd(_mm256_permute2f128_pd(a, a, 1), 0x5); }
    // A square block transposed in place: element j of r[k] becomes element
    // k of r[j].
    static void transpose(type (&r)[4]) noexcept {
        const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]);
        const __m256d t1 = _mm256_unpackhi_pd(r[0], r[1]);
        const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]);
        const __m256d t3 = _mm256_unpackhi_pd(r[2], r[3]);
        r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
        r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
        r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
        r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
    }

    static mask equal(type a, type b) noexcept { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static mask greater_equal(type a, type b) noexcept { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    static mask less(type a, type b) noexcept { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static mask both(mask a, mask b) noexcept { return _mm256_and_pd(a, b); }
    static mask and_not(mask a, mask b) noexcept { return _mm256_andnot_pd(b, a); }
    static bool any(mask m) noexcept { return _mm256_movemask_pd(m) != 0; }
    // The mask with lane i set where bit i of `bits` is, and the bits of a mask.
    static mask from_bits(unsigned bits) noexcept {
        const auto lane = [bits](unsigned i) noexcept { return -static_cast<long long>((bits >> i) & 1u); };
        return _mm256_castsi256_pd(_mm256_set_epi64x(lane(3), lane(2), lane(1), lane(0)));
    }
    static unsigned bits(mask m) noexcept { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
    // x - x is 0 exactly for finite x and NaN otherwise.
    static mask finite(type a) noexcept { return equal(sub(a, a), _mm256_setzero_pd()); }
    // Written out: GCC folds _mm256_blendv_pd into a signed integer test of
    // the mask, which without AVX2's 256-bit integer compare becomes a branch
    // on every lane.
    static type select(mask m, type yes, type no) noexcept {
        type r;
        __asm__("vblendvpd %3, %1, %2, %0" : "=x"(r) : "x"(yes), "x"(no), "x"(m));
        return r;
    }
};

// The binary32 conversions of lanes/scalar.hpp, rounding as it does.
inline void load_binary32(const float* p, Avx::type& v) noexcept { v = _mm256_cvtps_pd(_mm_loadu_ps(p)); }
inline void store_binary32(float* p, Avx::type v) noexcept { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
inline unsigned same_binary32_bits(Avx::type a, Avx::type b) noexcept {
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmp_ps(_mm256_cvtpd_ps(a), _mm256_cvtpd_ps(b), _CMP_EQ_OQ)));
}

}  // namespace
}  // namespace orrin::lanes
