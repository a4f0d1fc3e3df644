// Values moved down one slot of a run's rows (a column with a stride),
// four at a time in one register: a run's rows hold one row of every slot
// per sub-sample, so a node's values for one slot are strided there.
#pragma once

#include <cstddef>

#include <emmintrin.h>

#include "orrin/synth/modular/nodes/state/dispatch.hpp"

namespace orrin::synth::node_runtime {

// Whether all four lanes are within ±1e6; a NaN compares false.
inline bool lanes_in_range(__m128 v) noexcept {
    const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fff'ffff)));
    return _mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(1'000'000.0f))) == 0xf;
}

inline void store_lanes_down(__m128 v, float* out, std::size_t stride) noexcept {
    _mm_store_ss(out, v);
    _mm_store_ss(out + stride, _mm_shuffle_ps(v, v, 1));
    _mm_store_ss(out + 2 * stride, _mm_shuffle_ps(v, v, 2));
    _mm_store_ss(out + 3 * stride, _mm_shuffle_ps(v, v, 3));
}

// out[i · stride] = clamped_output(values[i]) for i < n; the clamp is worked
// out only for a group of four with a value out of range.
inline void store_clamped_down(const float* values, std::size_t n, float* out, std::size_t stride) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4, out += 4 * stride) {
        const __m128 v = _mm_loadu_ps(values + i);
        if (lanes_in_range(v)) {
            store_lanes_down(v, out, stride);
        } else {
            for (std::size_t k = 0; k < 4; ++k) out[k * stride] = clamped_output(values[i + k]);
        }
    }
    for (; i < n; ++i, out += stride) *out = clamped_output(values[i]);
}

// to[s · to_stride] = clamped_output(from[s · from_stride] + 0) for s < n:
// the sum turns −0 into +0 and keeps every other value.
inline void copy_down(const float* from, std::size_t from_stride, float* to, std::size_t to_stride,
                      std::size_t n) noexcept {
    std::size_t s = 0;
    for (; s + 4 <= n; s += 4, from += 4 * from_stride, to += 4 * to_stride) {
        const __m128 v = _mm_add_ps(
            _mm_set_ps(from[3 * from_stride], from[2 * from_stride], from[from_stride], from[0]), _mm_setzero_ps());
        if (lanes_in_range(v)) {
            store_lanes_down(v, to, to_stride);
        } else {
            alignas(16) float values[4];
            _mm_store_ps(values, v);
            for (std::size_t k = 0; k < 4; ++k) to[k * to_stride] = clamped_output(values[k]);
        }
    }
    for (; s < n; ++s, from += from_stride, to += to_stride) *to = clamped_output(*from + 0.0f);
}

}  // namespace orrin::synth::node_runtime
