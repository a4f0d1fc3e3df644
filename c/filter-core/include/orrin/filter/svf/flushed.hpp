// The binary64 state-variable filter tick whose integrators flush subnormals
// to 0, so a decaying tail never falls into slow subnormal arithmetic.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "orrin/filter/svf/design.hpp"

namespace orrin::filter {

// +0 for a subnormal binary64, anything else unchanged.
inline double flush_subnormal64(double value) noexcept { return std::fpclassify(value) == FP_SUBNORMAL ? 0.0 : value; }

// Two binary64 lanes, a stereo pair's left and right.
using Lanes2d = double __attribute__((vector_size(16)));

// flush_subnormal64 in each lane: +0 for a subnormal, anything else (-0 and
// NaN too) unchanged. In SSE2 masks: left to itself the compiler takes the
// 64-bit lanes apart.
inline Lanes2d flush_subnormal64(Lanes2d v) noexcept {
#if defined(__SSE2__)
    const __m128d x = reinterpret_cast<__m128d>(v);
    const __m128d magnitude =
        _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(std::numeric_limits<std::int64_t>::max())));
    const __m128d subnormal = _mm_and_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(std::numeric_limits<double>::min())),
                                         _mm_cmpneq_pd(magnitude, _mm_setzero_pd()));
    return reinterpret_cast<Lanes2d>(_mm_andnot_pd(subnormal, x));
#else
    return Lanes2d{flush_subnormal64(v[0]), flush_subnormal64(v[1])};
#endif
}

// One tick of `d` whose new integrator states are flushed.
inline SvfOutputs64 svf_tick_flushed(SvfDesign64& d, double x) noexcept {
    const SvfOutputs64 out = d.tick(x);
    d.ic1eq = flush_subnormal64(d.ic1eq);
    d.ic2eq = flush_subnormal64(d.ic2eq);
    return out;
}

}  // namespace orrin::filter
