// Baseline summation kernels. Coefficients are formed in binary64 from the four
// table rows around the read; each multiplication and addition is rounded
// separately.
#include "sinc/kernels/kernels.hpp"

#include <emmintrin.h>

namespace orrin::dsp::sinc_detail {

namespace {

struct Weights {
    __m128d a, ca, b, cb;
    bool full;  // false when b == 0: the second block adds exactly nothing
};

Weights weights_of(const SincPhase& phase) noexcept {
    return {_mm_set1_pd(phase.a), _mm_set1_pd(1.0 - phase.a), _mm_set1_pd(phase.b), _mm_set1_pd(1.0 - phase.b),
            phase.b != 0.0};
}

__m128d low_pd(__m128 v) noexcept { return _mm_cvtps_pd(v); }
__m128d high_pd(__m128 v) noexcept { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); }

__m128d blend(__m128d ca, __m128d a, __m128d t0, __m128d t1) noexcept {
    return _mm_add_pd(_mm_mul_pd(ca, t0), _mm_mul_pd(a, t1));
}

// Coefficients of taps k..k+3 in two two-lane halves.
void coefficients4(const float* row, const Weights& w, __m128d& lo, __m128d& hi) noexcept {
    const __m128 t00 = _mm_loadu_ps(row);
    const __m128 t01 = _mm_loadu_ps(row + kNextRow);
    lo = blend(w.ca, w.a, low_pd(t00), low_pd(t01));
    hi = blend(w.ca, w.a, high_pd(t00), high_pd(t01));
    if (w.full) {
        const __m128 t10 = _mm_loadu_ps(row + kNextBlock);
        const __m128 t11 = _mm_loadu_ps(row + kNextBlock + kNextRow);
        lo = blend(w.cb, w.b, lo, blend(w.ca, w.a, low_pd(t10), low_pd(t11)));
        hi = blend(w.cb, w.b, hi, blend(w.ca, w.a, high_pd(t10), high_pd(t11)));
    }
}

__m128d tree8(const __m128d* p) noexcept {
    return _mm_add_pd(_mm_add_pd(_mm_add_pd(p[0], p[1]), _mm_add_pd(p[2], p[3])),
                      _mm_add_pd(_mm_add_pd(p[4], p[5]), _mm_add_pd(p[6], p[7])));
}

// ((C0 + C1) + (C2 + C3)) + ((C4 + C5) + (C6 + C7)) from four column pairs, with
// a zero sum turned into +0.0.
float total(const __m128d* columns) noexcept {
    double pair[4];
    for (int g = 0; g < 4; ++g) {
        const __m128d c = columns[g];
        pair[g] = _mm_cvtsd_f64(_mm_add_sd(c, _mm_unpackhi_pd(c, c)));
    }
    const double s = (pair[0] + pair[1]) + (pair[2] + pair[3]);
    return static_cast<float>(s + 0.0);
}

}  // namespace

// Left and right sums share one two-lane accumulator, added tap by tap.
SincFrame ordered_read1_sse2(const SincPhase& phase, const float* left, const float* right) noexcept {
    const Weights w = weights_of(phase);
    __m128d acc = _mm_setzero_pd();
    for (int k = 0; k < 64; k += 4) {
        __m128d c_lo, c_hi;
        coefficients4(phase.row + k, w, c_lo, c_hi);
        const __m128 l = _mm_loadu_ps(left + k);
        const __m128 r = _mm_loadu_ps(right + k);
        const __m128 lr01 = _mm_unpacklo_ps(l, r);  // L0 R0 L1 R1
        const __m128 lr23 = _mm_unpackhi_ps(l, r);  // L2 R2 L3 R3
        acc = _mm_add_pd(acc, _mm_mul_pd(_mm_unpacklo_pd(c_lo, c_lo), low_pd(lr01)));
        acc = _mm_add_pd(acc, _mm_mul_pd(_mm_unpackhi_pd(c_lo, c_lo), high_pd(lr01)));
        acc = _mm_add_pd(acc, _mm_mul_pd(_mm_unpacklo_pd(c_hi, c_hi), low_pd(lr23)));
        acc = _mm_add_pd(acc, _mm_mul_pd(_mm_unpackhi_pd(c_hi, c_hi), high_pd(lr23)));
    }
    return {static_cast<float>(_mm_cvtsd_f64(acc)), static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(acc, acc)))};
}

// Columns in four groups of two adjacent columns; block j holds taps 8j..8j+7.
SincFrame balanced_read1_sse2(const SincPhase& phase, const float* left, const float* right) noexcept {
    const Weights w = weights_of(phase);
    __m128d pl[4][8];
    __m128d pr[4][8];
    for (int j = 0; j < 8; ++j) {
        for (int h = 0; h < 2; ++h) {
            const int k = 8 * j + 4 * h;
            __m128d c_lo, c_hi;
            coefficients4(phase.row + k, w, c_lo, c_hi);
            const __m128 l = _mm_loadu_ps(left + k);
            const __m128 r = _mm_loadu_ps(right + k);
            pl[2 * h][j] = _mm_mul_pd(c_lo, low_pd(l));
            pl[2 * h + 1][j] = _mm_mul_pd(c_hi, high_pd(l));
            pr[2 * h][j] = _mm_mul_pd(c_lo, low_pd(r));
            pr[2 * h + 1][j] = _mm_mul_pd(c_hi, high_pd(r));
        }
    }
    __m128d cl[4];
    __m128d cr[4];
    for (int g = 0; g < 4; ++g) {
        cl[g] = tree8(pl[g]);
        cr[g] = tree8(pr[g]);
    }
    return {total(cl), total(cr)};
}

}  // namespace orrin::dsp::sinc_detail
