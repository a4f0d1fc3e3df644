// Four binary32 lanes (the baseline SSE2 width) and the few operations a
// shaper written once over `float` or `Lanes4` needs, so its scalar and lane
// forms share one definition and one operation order. Square root and
// division are correctly rounded in every lane, and contraction is off, so
// each lane gives the scalar form's bits.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orrin::filter {

using Lanes4 = float __attribute__((vector_size(16)));
using LaneMask4 = std::int32_t __attribute__((vector_size(16)));
// Eight binary32 lanes: two SSE halves at the baseline, one register where a unit is built for AVX.
using Lanes8 = float __attribute__((vector_size(32)));
using LaneMask8 = std::int32_t __attribute__((vector_size(32)));

inline Lanes4 splat4(float v) noexcept { return Lanes4{v, v, v, v}; }

inline float lane_sqrt(float v) noexcept { return std::sqrt(v); }
inline Lanes4 lane_sqrt(Lanes4 v) noexcept { return _mm_sqrt_ps(v); }

// std::clamp's choices lane by lane: a NaN and a signed zero pass unchanged.
inline float lane_clamp(float v, float lo, float hi) noexcept { return std::clamp(v, lo, hi); }
inline Lanes4 lane_clamp(Lanes4 v, float lo, float hi) noexcept {
    const Lanes4 low = splat4(lo);
    const Lanes4 high = splat4(hi);
    return v < low ? low : (high < v ? high : v);
}

}  // namespace orrin::filter
