// Eight-lane kernel; this unit is built with AVX-512F and, under GCC, without
// FMA.

// GCC 12's AVX-512 intrinsics fill their unused pass-through operand with a
// self-initialised variable, which its uninitialised-use warnings report at every
// call site.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include "lanes.hpp"

namespace orrin::synth::noise {

namespace {

struct Avx512 {
    using type = __m512d;
    using mask = __mmask8;
    static constexpr std::size_t lanes = 8;
    static type set(double v) noexcept { return _mm512_set1_pd(v); }
    static type load(const double* p) noexcept { return _mm512_loadu_pd(p); }
    static void store(double* p, type v) noexcept { _mm512_storeu_pd(p, v); }
    static type add(type a, type b) noexcept { return _mm512_add_pd(a, b); }
    static type sub(type a, type b) noexcept { return _mm512_sub_pd(a, b); }
    static type mul(type a, type b) noexcept { return _mm512_mul_pd(a, b); }
    static type div(type a, type b) noexcept { return _mm512_div_pd(a, b); }
    static type sqrt(type a) noexcept { return _mm512_sqrt_pd(a); }
    static mask equal(type a, type b) noexcept { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static type select(mask m, type yes, type no) noexcept { return _mm512_mask_blend_pd(m, no, yes); }
};

}  // namespace

void retune_sections_avx512(const RetuneRequest& request, double x, SectionDesign* poles, NoiseSection* sections,
                            std::size_t first) noexcept {
    retune_lanes<Avx512>(request, x, poles, sections, first);
}

}  // namespace orrin::synth::noise
