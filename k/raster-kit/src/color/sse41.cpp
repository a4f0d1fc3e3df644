// The Sse41 level: the blends four pixels per step (16 bytes widened in two
// halves of 16-bit lanes), the Gouraud span two; the rest one at a time.
#include <smmintrin.h>

#include "color/kernels.hpp"
#include "color/pixel.hpp"

namespace orrin::raster::color_detail {
namespace {

// Alpha (byte 3 of each pixel) into the four 16-bit lanes of its pixel.
__m128i alpha16(__m128i s16) {
    return _mm_shuffle_epi8(s16, _mm_set_epi8(15, 14, 15, 14, 15, 14, 15, 14, 7, 6, 7, 6, 7, 6, 7, 6));
}

__m128i div255(__m128i x) {
    const __m128i t = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// (d × (255 - alpha) + 128) / 255 rounded as div255, for two pixels in
// 16-bit lanes: (t × 257) >> 16 equals (t + (t >> 8)) >> 8 for every 16-bit t.
__m128i scaled_by_inverse(__m128i s16, __m128i d16) {
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), alpha16(s16));
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, inv), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// Four pixels of source-over, the source given widened in two halves.
__m128i over4(__m128i s_lo, __m128i s_hi, __m128i s, __m128i d) {
    const __m128i lo = scaled_by_inverse(s_lo, _mm_cvtepu8_epi16(d));
    const __m128i hi = scaled_by_inverse(s_hi, _mm_unpackhi_epi8(d, _mm_setzero_si128()));
    return _mm_adds_epu8(s, _mm_packus_epi16(lo, hi));
}

__m128i over4(__m128i s, __m128i d) {
    return over4(_mm_cvtepu8_epi16(s), _mm_unpackhi_epi8(s, _mm_setzero_si128()), s, d);
}

// Up to two pixels (the low 8 bytes) of source-over in 16-bit lanes.
__m128i over2(__m128i s16, __m128i d) {
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), alpha16(s16));
    const __m128i sum = _mm_add_epi16(s16, div255(_mm_mullo_epi16(_mm_cvtepu8_epi16(d), inv)));
    return _mm_packus_epi16(sum, sum);
}

__m128i load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store4(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
__m128i load2(const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
void store2(std::uint32_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// Four pixels per step with the rule's two exact shortcuts (every source
// opaque, every alpha 0), then one pixel at a time.
void blend_over(std::span<std::uint32_t> destination, std::span<const std::uint32_t> source) {
    const auto [d, s, n] = pixel_ops::equal_rows(destination, source);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = load4(s + i);
        if (_mm_testc_si128(sv, alpha)) {
            store4(d + i, sv);
        } else if (_mm_testz_si128(sv, alpha)) {
            store4(d + i, _mm_adds_epu8(sv, load4(d + i)));
        } else {
            store4(d + i, over4(sv, load4(d + i)));
        }
    }
    for (; i < n; ++i) d[i] = pixel_ops::over_shortcut(s[i], d[i]);
}

// Four source pixels times the tint, byte by byte, rounded by div255.
void tint_over(std::span<const std::uint32_t> source, std::uint32_t tint, std::span<std::uint32_t> destination) {
    const auto [d, s, n] = pixel_ops::equal_rows(destination, source);
    const __m128i t16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(tint)));
    const auto tinted = [&](__m128i s16) {
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(s16, t16), _mm_set1_epi16(128));
        return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = load4(s + i);
        const __m128i lo = tinted(_mm_cvtepu8_epi16(sv));
        const __m128i hi = tinted(_mm_unpackhi_epi8(sv, _mm_setzero_si128()));
        store4(d + i, over4(lo, hi, _mm_packus_epi16(lo, hi), load4(d + i)));
    }
    for (; i < n; ++i) d[i] = pixel_ops::over(pixel_ops::modulate(s[i], tint), d[i]);
}

// Four pixels per step, a saturating add when the alpha is 0.
void solid_over(std::uint32_t* d, std::size_t n, std::uint32_t color) {
    const std::uint32_t a = color >> 24;
    if (a == 255u) {
        pixel_ops::fill8(d, n, color);
        return;
    }
    const __m128i s8 = _mm_set1_epi32(static_cast<int>(color));
    const __m128i s16 = _mm_cvtepu8_epi16(s8);
    std::size_t i = 0;
    if (a == 0u) {
        for (; i + 4 <= n; i += 4) store4(d + i, _mm_adds_epu8(s8, load4(d + i)));
    } else {
        for (; i + 4 <= n; i += 4) store4(d + i, over4(s16, s16, s8, load4(d + i)));
    }
    for (; i < n; ++i) d[i] = pixel_ops::over_shortcut(color, d[i]);
}

// max(0, x) × 255 + 0.5, at most 255, truncated: unit_to_byte of four channels
// (maxps gives its second operand, 0, for NaN; above 1 the minimum gives 255).
__m128i unit_bytes(__m128 x) {
    const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
    return _mm_cvttps_epi32(_mm_min_ps(v, _mm_set1_ps(255.0f)));
}

// Two pixels per step, the second colour one step_x added to the first.
void gouraud_over(std::uint32_t texel, AttributePlane& plane, std::uint32_t* d, std::size_t n) {
    const __m128i t16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(texel)));
    const __m128 step = _mm_loadu_ps(plane.step_x.data());
    __m128 c = _mm_loadu_ps(plane.current.data());
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128 c1 = _mm_add_ps(c, step);
        const __m128i bytes = _mm_packs_epi32(unit_bytes(c), unit_bytes(c1));
        store2(d + i, over2(div255(_mm_mullo_epi16(bytes, t16)), load2(d + i)));
        c = _mm_add_ps(c1, step);
    }
    _mm_storeu_ps(plane.current.data(), c);
    pixel_ops::gouraud_over_each(texel, plane.current.data(), plane.step_x.data(), d + i, n - i);
}

}  // namespace

const BlendKernels kSse41Kernels{blend_over, tint_over};
const SpanKernels kSse41Spans{pixel_ops::fill8, solid_over, gouraud_over};

}  // namespace orrin::raster::color_detail
