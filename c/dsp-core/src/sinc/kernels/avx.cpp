// AVX summation kernels (compiled with -mavx -mno-fma). Same arithmetic and
// summation order as the baseline kernels, four binary64 lanes per step.
#include "sinc/kernels/kernels.hpp"

#include <immintrin.h>

namespace orrin::dsp::sinc_detail {

namespace {

struct Weights {
    __m256d a, ca, b, cb;
    bool full;  // false when every b is 0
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

// Four reads interleaved, one lane per read: rows and windows are transposed four
// taps at a time so that each tap's products of all four reads add at once.
void ordered_read4_avx(const SincPhase* phases, const SincWindow* windows, SincFrame* out) noexcept {
    const __m256d a = _mm256_set_pd(phases[3].a, phases[2].a, phases[1].a, phases[0].a);
    const __m256d b = _mm256_set_pd(phases[3].b, phases[2].b, phases[1].b, phases[0].b);
    const __m256d one = _mm256_set1_pd(1.0);
    const Weights w{a, _mm256_sub_pd(one, a), b, _mm256_sub_pd(one, b),
                    phases[0].b != 0.0 || phases[1].b != 0.0 || phases[2].b != 0.0 || phases[3].b != 0.0};
    __m256d acc_l = _mm256_setzero_pd();
    __m256d acc_r = _mm256_setzero_pd();
    for (int k = 0; k < 64; k += 4) {
        __m128 t00[4], t01[4], l[4], r[4];
        for (int j = 0; j < 4; ++j) {
            t00[j] = _mm_loadu_ps(phases[j].row + k);
            t01[j] = _mm_loadu_ps(phases[j].row + kNextRow + k);
            l[j] = _mm_loadu_ps(windows[j].left + k);
            r[j] = _mm_loadu_ps(windows[j].right + k);
        }
        _MM_TRANSPOSE4_PS(t00[0], t00[1], t00[2], t00[3]);
        _MM_TRANSPOSE4_PS(t01[0], t01[1], t01[2], t01[3]);
        _MM_TRANSPOSE4_PS(l[0], l[1], l[2], l[3]);
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        __m256d c[4];
        for (int t = 0; t < 4; ++t) {
            c[t] = blend(w.ca, w.a, _mm256_cvtps_pd(t00[t]), _mm256_cvtps_pd(t01[t]));
        }
        if (w.full) {
            __m128 t10[4], t11[4];
            for (int j = 0; j < 4; ++j) {
                t10[j] = _mm_loadu_ps(phases[j].row + kNextBlock + k);
                t11[j] = _mm_loadu_ps(phases[j].row + kNextBlock + kNextRow + k);
            }
            _MM_TRANSPOSE4_PS(t10[0], t10[1], t10[2], t10[3]);
            _MM_TRANSPOSE4_PS(t11[0], t11[1], t11[2], t11[3]);
            for (int t = 0; t < 4; ++t) {
                c[t] = blend(w.cb, w.b, c[t], blend(w.ca, w.a, _mm256_cvtps_pd(t10[t]), _mm256_cvtps_pd(t11[t])));
            }
        }
        for (int t = 0; t < 4; ++t) {
            acc_l = _mm256_add_pd(acc_l, _mm256_mul_pd(c[t], _mm256_cvtps_pd(l[t])));
            acc_r = _mm256_add_pd(acc_r, _mm256_mul_pd(c[t], _mm256_cvtps_pd(r[t])));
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
