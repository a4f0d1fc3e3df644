// Four-lane point kernels; this unit is built with AVX and without FMA.
#include <immintrin.h>

#include "lanes.hpp"
#include "tiers.hpp"

namespace orrin::synth::phase_kernels {

namespace {

struct Avx {
    using type = __m256d;
    static constexpr std::size_t lanes = 4;
    static type set(double v) noexcept { return _mm256_set1_pd(v); }
    static type load(const double* p) noexcept { return _mm256_loadu_pd(p); }
    static void store(double* p, type v) noexcept { _mm256_storeu_pd(p, v); }
    static type add(type a, type b) noexcept { return _mm256_add_pd(a, b); }
    static type sub(type a, type b) noexcept { return _mm256_sub_pd(a, b); }
    static type mul(type a, type b) noexcept { return _mm256_mul_pd(a, b); }
    static type floor(type a) noexcept { return _mm256_round_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static type select(type mask, type yes, type no) noexcept { return _mm256_blendv_pd(no, yes, mask); }
    // x - x is 0 exactly for finite x and NaN otherwise.
    static type finite(type a) noexcept { return _mm256_cmp_pd(_mm256_sub_pd(a, a), _mm256_setzero_pd(), _CMP_EQ_OQ); }
    static type in_period(type u) noexcept {
        return _mm256_and_pd(_mm256_cmp_pd(u, _mm256_setzero_pd(), _CMP_GE_OQ),
                             _mm256_cmp_pd(u, _mm256_set1_pd(1024.0), _CMP_LT_OQ));
    }
    static type reverse(type a) noexcept { return _mm256_permute_pd(_mm256_permute2f128_pd(a, a, 1), 0x5); }
    // AVX has no gather: the four cells are read lane by lane.
    static void gather_cells(const double* cells, type cell, type* c) noexcept {
        alignas(16) int index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm256_cvttpd_epi32(cell));
        const double* p0 = cells + 4 * index[0];
        const double* p1 = cells + 4 * index[1];
        const double* p2 = cells + 4 * index[2];
        const double* p3 = cells + 4 * index[3];
        for (int i = 0; i < 4; ++i) {
            c[i] = _mm256_set_pd(p3[i], p2[i], p1[i], p0[i]);
        }
    }
};

}  // namespace

void interpolate_avx(const double* weights, const double* h, double* out) noexcept {
    interpolate_lanes<Avx>(weights, h, out);
}

void sine_avx(const double* cells, const double* phases, double* out) noexcept { sine_lanes<Avx>(cells, phases, out); }

void halfband_avx(const double* even, const double* centres, const double* c, double* out, std::size_t n) noexcept {
    halfband_lanes<Avx>(even, centres, c, out, n);
}

double final_lanes_avx(const double* h, const double* w) noexcept { return final_lanes<Avx>(h, w); }

}  // namespace orrin::synth::phase_kernels
