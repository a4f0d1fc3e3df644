// Eight-lane point kernels; this unit is built with AVX-512F (without FMA where
// the compiler allows it; the global -ffp-contract=off keeps products and sums
// apart either way).
#include "lanes.hpp"
#include "tiers.hpp"

// GCC 12's AVX-512 intrinsics fill their unused pass-through operand with a
// self-initialised variable, which its uninitialised-use warnings report at every
// call site.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

namespace orrin::synth::phase_kernels {

namespace {

struct Avx512 {
    using type = __m512d;
    static constexpr std::size_t lanes = 8;
    static type set(double v) noexcept { return _mm512_set1_pd(v); }
    static type load(const double* p) noexcept { return _mm512_loadu_pd(p); }
    static void store(double* p, type v) noexcept { _mm512_storeu_pd(p, v); }
    static type add(type a, type b) noexcept { return _mm512_add_pd(a, b); }
    static type sub(type a, type b) noexcept { return _mm512_sub_pd(a, b); }
    static type mul(type a, type b) noexcept { return _mm512_mul_pd(a, b); }
    static type floor(type a) noexcept { return _mm512_roundscale_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    // Masks travel as all-ones or all-zero lanes so the shared templates need one type.
    static type from_mask(__mmask8 m) noexcept { return _mm512_castsi512_pd(_mm512_maskz_set1_epi64(m, -1)); }
    static __mmask8 to_mask(type m) noexcept {
        return _mm512_test_epi64_mask(_mm512_castpd_si512(m), _mm512_castpd_si512(m));
    }
    static type select(type mask, type yes, type no) noexcept { return _mm512_mask_blend_pd(to_mask(mask), no, yes); }
    static type finite(type a) noexcept {
        return from_mask(_mm512_cmp_pd_mask(_mm512_sub_pd(a, a), _mm512_setzero_pd(), _CMP_EQ_OQ));
    }
    static type in_period(type u) noexcept {
        return from_mask(_mm512_cmp_pd_mask(u, _mm512_setzero_pd(), _CMP_GE_OQ) &
                         _mm512_cmp_pd_mask(u, _mm512_set1_pd(1024.0), _CMP_LT_OQ));
    }
    static type reverse(type a) noexcept { return _mm512_permutexvar_pd(_mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7), a); }
    static void gather_cells(const double* cells, type cell, type* c) noexcept {
        const __m256i index = _mm256_slli_epi32(_mm512_cvttpd_epi32(cell), 2);
        c[0] = _mm512_i32gather_pd(index, cells + 0, 8);
        c[1] = _mm512_i32gather_pd(index, cells + 1, 8);
        c[2] = _mm512_i32gather_pd(index, cells + 2, 8);
        c[3] = _mm512_i32gather_pd(index, cells + 3, 8);
    }
};

}  // namespace

void interpolate_avx512(const double* weights, const double* h, double* out) noexcept {
    interpolate_lanes<Avx512>(weights, h, out);
}

void sine_avx512(const double* cells, const double* phases, double* out) noexcept {
    sine_lanes<Avx512>(cells, phases, out);
}

void halfband_avx512(const double* even, const double* centres, const double* c, double* out, std::size_t n) noexcept {
    halfband_lanes<Avx512>(even, centres, c, out, n);
}

double final_lanes_avx512(const double* h, const double* w) noexcept { return final_lanes<Avx512>(h, w); }

}  // namespace orrin::synth::phase_kernels
