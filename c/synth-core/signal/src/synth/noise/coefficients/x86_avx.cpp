// Four-lane kernel; this unit is built with AVX and without FMA.
#include <immintrin.h>

#include "lanes.hpp"

namespace orrin::synth::noise {

namespace {

struct Avx {
    using type = __m256d;
    using mask = __m256d;
    static constexpr std::size_t lanes = 4;
    static type set(double v) noexcept { return _mm256_set1_pd(v); }
    static type load(const double* p) noexcept { return _mm256_loadu_pd(p); }
    static void store(double* p, type v) noexcept { _mm256_storeu_pd(p, v); }
    static type add(type a, type b) noexcept { return _mm256_add_pd(a, b); }
    static type sub(type a, type b) noexcept { return _mm256_sub_pd(a, b); }
    static type mul(type a, type b) noexcept { return _mm256_mul_pd(a, b); }
    static type div(type a, type b) noexcept { return _mm256_div_pd(a, b); }
    static type sqrt(type a) noexcept { return _mm256_sqrt_pd(a); }
    static mask equal(type a, type b) noexcept { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static type select(mask m, type yes, type no) noexcept { return _mm256_blendv_pd(no, yes, m); }
};

}  // namespace

void retune_sections_avx(const RetuneRequest& request, double x, SectionDesign* poles, NoiseSection* sections,
                         std::size_t first) noexcept {
    retune_lanes<Avx>(request, x, poles, sections, first);
}

}  // namespace orrin::synth::noise
