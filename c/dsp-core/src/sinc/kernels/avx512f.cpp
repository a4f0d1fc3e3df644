// AVX-512F summation kernels and the eight-read addressing routine (compiled with
// -mavx512f -mno-fma). Same arithmetic and summation order as the baseline
// kernels.
#include "enclosure/packed/avx512f.hpp"
#include "orrin/base/cpu/lanes/avx512.hpp"
#include "sinc/kernels/kernels.hpp"

#include <immintrin.h>

namespace orrin::dsp::sinc_detail {

namespace {

__m512d blend(__m512d ca, __m512d a, __m512d t0, __m512d t1) noexcept {
    return _mm512_add_pd(_mm512_mul_pd(ca, t0), _mm512_mul_pd(a, t1));
}

__m512d load8(const float* p) noexcept { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }

__m512d tree8(const __m512d* p) noexcept {
    return _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(p[0], p[1]), _mm512_add_pd(p[2], p[3])),
                         _mm512_add_pd(_mm512_add_pd(p[4], p[5]), _mm512_add_pd(p[6], p[7])));
}

// ((C0 + C1) + (C2 + C3)) + ((C4 + C5) + (C6 + C7)) of the eight column lanes,
// zero turned into +0.0.
float total(__m512d columns) noexcept {
    const __m256d pairs = _mm256_hadd_pd(_mm512_castpd512_pd256(columns), _mm512_extractf64x4_pd(columns, 1));
    const __m128d halves = _mm_add_pd(_mm256_castpd256_pd128(pairs), _mm256_extractf128_pd(pairs, 1));
    const double s = _mm_cvtsd_f64(_mm_add_sd(halves, _mm_unpackhi_pd(halves, halves)));
    return static_cast<float>(s + 0.0);
}

}  // namespace

// Eight reads, one lane per read and separate left and right accumulators,
// eight taps per step: each read forms its products of eight taps, and a
// transpose lines up each tap's products of all eight reads so that they add at
// once. A read with b = 0 reads only the first block, one with b = 1 only the
// second.
void ordered_read8_avx512f(const SincPhase* phases, const SincWindow* windows, SincFrame* out) noexcept {
    double a[8], ca[8], b[8], cb[8];
    for (int j = 0; j < 8; ++j) {
        a[j] = phases[j].a;
        ca[j] = 1.0 - phases[j].a;
        b[j] = phases[j].b;
        cb[j] = 1.0 - phases[j].b;
    }
    __m512d acc_l = _mm512_setzero_pd();
    __m512d acc_r = _mm512_setzero_pd();
    for (long k = 0; k < 64; k += 8) {
        __m512d pl[8];
        __m512d pr[8];
        for (int j = 0; j < 8; ++j) {
            const __m512d wa = _mm512_set1_pd(a[j]);
            const __m512d wca = _mm512_set1_pd(ca[j]);
            const float* row = phases[j].row + k;
            __m512d c;
            if (b[j] == 1.0) {
                c = blend(wca, wa, load8(row + kNextBlock), load8(row + kNextBlock + kNextRow));
            } else {
                c = blend(wca, wa, load8(row), load8(row + kNextRow));
                if (b[j] != 0.0) {
                    const __m512d t1 = blend(wca, wa, load8(row + kNextBlock), load8(row + kNextBlock + kNextRow));
                    c = blend(_mm512_set1_pd(cb[j]), _mm512_set1_pd(b[j]), c, t1);
                }
            }
            pl[j] = _mm512_mul_pd(c, load8(windows[j].left + k));
            pr[j] = _mm512_mul_pd(c, load8(windows[j].right + k));
        }
        // Rows of eight reads' products of taps k..k+7 become rows of one tap's
        // products of all eight reads.
        lanes::Avx512::transpose(pl);
        lanes::Avx512::transpose(pr);
        for (int t = 0; t < 8; ++t) {
            acc_l = _mm512_add_pd(acc_l, pl[t]);
            acc_r = _mm512_add_pd(acc_r, pr[t]);
        }
    }
    const __m256 sl = _mm512_cvtpd_ps(acc_l);
    const __m256 sr = _mm512_cvtpd_ps(acc_r);
    // Interleave into (left, right) pairs in request order.
    const __m256 lo = _mm256_unpacklo_ps(sl, sr);  // pairs 0, 1 | 4, 5
    const __m256 hi = _mm256_unpackhi_ps(sl, sr);  // pairs 2, 3 | 6, 7
    float* dst = reinterpret_cast<float*>(out);
    _mm256_storeu_ps(dst, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(dst + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
}

// All eight columns in one vector; block j holds taps 8j..8j+7.
SincFrame balanced_read1_avx512f(const SincPhase& phase, const float* left, const float* right) noexcept {
    const __m512d a = _mm512_set1_pd(phase.a);
    const __m512d ca = _mm512_set1_pd(1.0 - phase.a);
    const __m512d b = _mm512_set1_pd(phase.b);
    const __m512d cb = _mm512_set1_pd(1.0 - phase.b);
    const bool full = phase.b != 0.0;
    __m512d pl[8];
    __m512d pr[8];
    for (int j = 0; j < 8; ++j) {
        const float* row = phase.row + 8 * j;
        __m512d c = blend(ca, a, load8(row), load8(row + kNextRow));
        if (full) {
            c = blend(cb, b, c, blend(ca, a, load8(row + kNextBlock), load8(row + kNextBlock + kNextRow)));
        }
        pl[j] = _mm512_mul_pd(c, load8(left + 8 * j));
        pr[j] = _mm512_mul_pd(c, load8(right + 8 * j));
    }
    return {total(tree8(pl)), total(tree8(pr))};
}

bool address_eight_reads_avx512f(const double* positions, const double* rates, const float* table, SincPhase* phases,
                                 std::int64_t* integer_parts) noexcept {
    const __m512d p = _mm512_loadu_pd(positions);
    const __m512d q = _mm512_loadu_pd(rates);
    const __m512d zero = _mm512_setzero_pd();
    const __m512d one = _mm512_set1_pd(1.0);
    // Ordered comparisons: a NaN fails them and declines the batch.
    const __mmask8 accepted =
        _mm512_cmp_pd_mask(p, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask(p, _mm512_set1_pd(2147483648.0), _CMP_LT_OQ) &
        _mm512_cmp_pd_mask(q, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask(q, _mm512_set1_pd(2.0), _CMP_LE_OQ);
    if (accepted != 0xFF) {
        return false;
    }
    const __m256i i = _mm512_cvttpd_epi32(p);
    const __m512d phase = _mm512_mul_pd(_mm512_sub_pd(p, _mm512_cvtepi32_pd(i)), _mm512_set1_pd(512.0));
    const __m256i o = _mm512_cvttpd_epi32(_mm512_min_pd(phase, _mm512_set1_pd(511.0)));
    const __m512d bw =
        _mm512_mul_pd(_mm512_min_pd(_mm512_sub_pd(_mm512_max_pd(q, one), one), one), _mm512_set1_pd(32.0));
    const __m256i r = _mm512_cvttpd_epi32(_mm512_min_pd(bw, _mm512_set1_pd(31.0)));
    const __m512d a = _mm512_sub_pd(phase, _mm512_cvtepi32_pd(o));
    const __m512d b = _mm512_sub_pd(bw, _mm512_cvtepi32_pd(r));
    // Row offset (r * 513 + o) * 64 stays below 2^21.
    const __m256i row = _mm256_slli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(513)), o), 6);

    alignas(64) double av[8];
    alignas(64) double bv[8];
    alignas(32) int iv[8];
    alignas(32) int rowv[8];
    _mm512_store_pd(av, a);
    _mm512_store_pd(bv, b);
    _mm256_store_si256(reinterpret_cast<__m256i*>(iv), i);
    _mm256_store_si256(reinterpret_cast<__m256i*>(rowv), row);
    for (int j = 0; j < 8; ++j) {
        phases[j].row = table + rowv[j];
        phases[j].a = av[j];
        phases[j].b = bv[j];
        integer_parts[j] = iv[j];
    }
    return true;
}

}  // namespace orrin::dsp::sinc_detail
