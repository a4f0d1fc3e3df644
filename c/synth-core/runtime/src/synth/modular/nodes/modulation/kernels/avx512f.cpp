// Eight targets per step, then one four-target step, then the scalar rule.
#include "four.hpp"

// GCC 12's AVX-512 intrinsics fill their unused pass-through operand with a
// self-initialised variable, which its uninitialised-use warnings report at
// every call site.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace orrin::synth::modulation_kernels {

namespace {

// Works in double and narrows once at the end, as `lane` does. The bases go to saved before p is
// overwritten.
void eight(float* p, float* saved, const ModulationRange* r, const double* scratch, const std::uint64_t* e) noexcept {
    const __m256 base32 = _mm256_loadu_ps(p);
    _mm256_storeu_ps(saved, base32);
    const __m512d base = _mm512_cvtps_pd(base32);
    // _mm512_set_pd takes its highest lane first, so index 7 leads and lane k lines up with p[k].
    const __m512d v = _mm512_set_pd(scratch[e[7]], scratch[e[6]], scratch[e[5]], scratch[e[4]], scratch[e[3]],
                                    scratch[e[2]], scratch[e[1]], scratch[e[0]]);
    const __m512d lo = _mm512_set_pd(r[7].minimum, r[6].minimum, r[5].minimum, r[4].minimum, r[3].minimum, r[2].minimum,
                                     r[1].minimum, r[0].minimum);
    const __m512d hi = _mm512_set_pd(r[7].maximum, r[6].maximum, r[5].maximum, r[4].maximum, r[3].maximum, r[2].maximum,
                                     r[1].maximum, r[0].maximum);
    // max and min return their second operand when either one is NaN, so the sum has to stay
    // second in both. Swapped, a NaN sum would become a bound.
    const __m512d clamped = _mm512_min_pd(hi, _mm512_max_pd(lo, _mm512_add_pd(base, v)));
    // A zero value bypasses the clamp: base 1.5 with range 0 to 1 stays 1.5, not 1.0.
    const __mmask8 zero = _mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_EQ_OQ);
    _mm256_storeu_ps(p, _mm512_cvtpd_ps(_mm512_mask_blend_pd(zero, clamped, base)));
}

}  // namespace

void run_avx512(float* parameters, float* saved, const ModulationRange* ranges, const double* scratch,
                const std::uint64_t* expressions, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) eight(parameters + i, saved + i, ranges + i, scratch, expressions + i);
    // At most seven targets remain, so one four-target step is enough: 15 splits into 8, 4 and 3.
    if (i + 4 <= count) {
        tier::four(parameters + i, saved + i, ranges + i, scratch, expressions + i);
        i += 4;
    }
    tier::rest(parameters + i, saved + i, ranges + i, scratch, expressions + i, count - i);
}

}  // namespace orrin::synth::modulation_kernels
