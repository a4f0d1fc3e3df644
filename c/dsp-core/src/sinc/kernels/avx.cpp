// AVX summation kernels (compiled with -mavx -mno-fma). Same arithmetic and
// summation order as the baseline kernels, four binary64 lanes per step.
#include "orrin/base/cpu/lanes/avx.hpp"
#include "sinc/kernels/kernels.hpp"

#include <immintrin.h>

namespace orrin::dsp::sinc_detail {

namespace {

struct Weights {
    __m256d a, ca, b, cb;
    bool full;  // false when b is 0: the second block adds exactly nothing
};

__m256d blend(__m256d ca, __m256d a, __m256d t0, __m256d t1) noexcept {
    return _mm256_add_pd(_mm256_mul_pd(ca, t0), _mm256_mul_pd(a, t1));
}

__m256d load4(const float* p) noexcept { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }

// Coefficients of taps k..k+3 of one read (every lane carries the same weights).
__m256d coefficients4(const float* row, const Weights& w) noexcept {
    __m256d c = blend(w.ca, w.a, load4(row), load4(row + kNextRow));
    if (w.full) {
        c = blend(w.cb, w.b, c, blend(w.ca, w.a, load4(row + kNextBlock), load4(row + kNextBlock + kNextRow)));
    }
    return c;
}

Weights weights_of(const SincPhase& phase) noexcept {
    return {_mm256_set1_pd(phase.a), _mm256_set1_pd(1.0 - phase.a), _mm256_set1_pd(phase.b),
            _mm256_set1_pd(1.0 - phase.b), phase.b != 0.0};
}

__m256d tree8(const __m256d* p) noexcept {
    return _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(p[0], p[1]), _mm256_add_pd(p[2], p[3])),
                         _mm256_add_pd(_mm256_add_pd(p[4], p[5]), _mm256_add_pd(p[6], p[7])));
}

// ((C0 + C1) + (C2 + C3)) + ((C4 + C5) + (C6 + C7)), zero turned into +0.0.
float total(__m256d c0123, __m256d c4567) noexcept {
    const __m256d pairs = _mm256_hadd_pd(c0123, c4567);  // C0+C1, C4+C5, C2+C3, C6+C7
    const __m128d halves = _mm_add_pd(_mm256_castpd256_pd128(pairs), _mm256_extractf128_pd(pairs, 1));
    const double s = _mm_cvtsd_f64(_mm_add_sd(halves, _mm_unpackhi_pd(halves, halves)));
    return static_cast<float>(s + 0.0);
}

}  // namespace

// Four taps per step; the products are added one tap at a time into a
// (left, right) accumulator.
SincFrame ordered_read1_avx(const SincPhase& phase, const float* left, const float* right) noexcept {
    const Weights w = weights_of(phase);
    __m128d acc = _mm_setzero_pd();
    for (int k = 0; k < 64; k += 4) {
        const __m256d c = coefficients4(phase.row + k, w);
        const __m256d pl = _mm256_mul_pd(c, load4(left + k));
        const __m256d pr = _mm256_mul_pd(c, load4(right + k));
        const __m256d even = _mm256_unpacklo_pd(pl, pr);  // taps k, k+2
        const __m256d odd = _mm256_unpackhi_pd(pl, pr);   // taps k+1, k+3
        acc = _mm_add_pd(acc, _mm256_castpd256_pd128(even));
        acc = _mm_add_pd(acc, _mm256_castpd256_pd128(odd));
        acc = _mm_add_pd(acc, _mm256_extractf128_pd(even, 1));
        acc = _mm_add_pd(acc, _mm256_extractf128_pd(odd, 1));
    }
    return {static_cast<float>(_mm_cvtsd_f64(acc)), static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(acc, acc)))};
}

// Four reads interleaved, one lane per read: each read forms the products of four
// taps, and a 4 x 4 transpose lines up each tap's products of all four reads so
// that they add at once.
void ordered_read4_avx(const SincPhase* phases, const SincWindow* windows, SincFrame* out) noexcept {
    double a[4], ca[4], b[4], cb[4];
    for (int j = 0; j < 4; ++j) {
        a[j] = phases[j].a;
        ca[j] = 1.0 - phases[j].a;
        b[j] = phases[j].b;
        cb[j] = 1.0 - phases[j].b;
    }
    __m256d acc_l = _mm256_setzero_pd();
    __m256d acc_r = _mm256_setzero_pd();
    for (int k = 0; k < 64; k += 4) {
        __m256d pl[4], pr[4];
        for (int j = 0; j < 4; ++j) {
            const Weights w{_mm256_broadcast_sd(&a[j]), _mm256_broadcast_sd(&ca[j]), _mm256_broadcast_sd(&b[j]),
                            _mm256_broadcast_sd(&cb[j]), b[j] != 0.0};
            const __m256d c = coefficients4(phases[j].row + k, w);
            pl[j] = _mm256_mul_pd(c, load4(windows[j].left + k));
            pr[j] = _mm256_mul_pd(c, load4(windows[j].right + k));
        }
        // Rows of four reads' taps become rows of one tap's four reads.
        lanes::Avx::transpose(pl);
        lanes::Avx::transpose(pr);
        for (int t = 0; t < 4; ++t) {
            acc_l = _mm256_add_pd(acc_l, pl[t]);
            acc_r = _mm256_add_pd(acc_r, pr[t]);
        }
    }
    const __m128 sl = _mm256_cvtpd_ps(acc_l);
    const __m128 sr = _mm256_cvtpd_ps(acc_r);
    _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_unpacklo_ps(sl, sr));
    _mm_storeu_ps(reinterpret_cast<float*>(out) + 4, _mm_unpackhi_ps(sl, sr));
}

void ordered_read8_avx(const SincPhase* phases, const SincWindow* windows, SincFrame* out) noexcept {
    ordered_read4_avx(phases, windows, out);
    ordered_read4_avx(phases + 4, windows + 4, out + 4);
}

// Columns in two groups of four; block j holds taps 8j..8j+7.
SincFrame balanced_read1_avx(const SincPhase& phase, const float* left, const float* right) noexcept {
    const Weights w = weights_of(phase);
    __m256d pl[2][8];
    __m256d pr[2][8];
    for (int j = 0; j < 8; ++j) {
        for (int h = 0; h < 2; ++h) {
            const int k = 8 * j + 4 * h;
            const __m256d c = coefficients4(phase.row + k, w);
            pl[h][j] = _mm256_mul_pd(c, load4(left + k));
            pr[h][j] = _mm256_mul_pd(c, load4(right + k));
        }
    }
    return {total(tree8(pl[0]), tree8(pl[1])), total(tree8(pr[0]), tree8(pr[1]))};
}

}  // namespace orrin::dsp::sinc_detail
