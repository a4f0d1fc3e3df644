// The four-target step shared by the AVX2 and AVX-512F kernels (included only
// by tier translation units). Lanes whose value is zero keep their base;
// max/min keep a NaN sum as the scalar clamp does.
#pragma once

#include <immintrin.h>

#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"

namespace orrin::synth::modulation_kernels {
// Internal linkage: a tier object must export no weak copy of shared code.
namespace {
namespace tier {

// The scalar per-target rule (as `modulated`), kept local for the same reason.
float lane(float base, double v, ModulationRange range) noexcept {
    if (v == 0.0) return base;
    const double sum = static_cast<double>(base) + v;
    const double lo = static_cast<double>(range.minimum);
    const double hi = static_cast<double>(range.maximum);
    return static_cast<float>(sum < lo ? lo : (hi < sum ? hi : sum));
}

void four(float* p, float* saved, const ModulationRange* r, const double* scratch, const std::uint64_t* e) noexcept {
    const __m128 base32 = _mm_loadu_ps(p);
    _mm_storeu_ps(saved, base32);
    const __m256d base = _mm256_cvtps_pd(base32);
    const __m256d v = _mm256_set_pd(scratch[e[3]], scratch[e[2]], scratch[e[1]], scratch[e[0]]);
    const __m256d lo = _mm256_set_pd(r[3].minimum, r[2].minimum, r[1].minimum, r[0].minimum);
    const __m256d hi = _mm256_set_pd(r[3].maximum, r[2].maximum, r[1].maximum, r[0].maximum);
    const __m256d clamped = _mm256_min_pd(hi, _mm256_max_pd(lo, _mm256_add_pd(base, v)));
    const __m256d zero = _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_EQ_OQ);
    _mm_storeu_ps(p, _mm256_cvtpd_ps(_mm256_blendv_pd(clamped, base, zero)));
}

void rest(float* p, float* saved, const ModulationRange* r, const double* scratch, const std::uint64_t* e,
          std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        saved[i] = p[i];
        p[i] = lane(p[i], scratch[e[i]], r[i]);
    }
}

}  // namespace tier
}  // namespace
}  // namespace orrin::synth::modulation_kernels
