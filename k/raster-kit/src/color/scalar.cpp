// The Scalar level: the x86-64 baseline (SSE2) four pixels per step, then one
// pixel at a time; blend_over takes the rule's two shortcuts.
#include <emmintrin.h>

#include "color/kernels.hpp"
#include "color/pixel.hpp"

namespace orrin::raster {
namespace color_detail {
namespace {

// Four pixels of source-over in 16-bit lanes, two pixels per register half.
__m128i over4(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ff = _mm_set1_epi16(0xFF);
    auto half = [&](__m128i s16, __m128i d16) {
        // Immediate 0xFF picks word 3 of each half four times, spreading each pixel's alpha over
        // its own four lanes.
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        // The largest sum, 255 × 255 + 128 = 65153, still fits an unsigned 16-bit lane, so the low
        // product loses nothing. For d = 200 and alpha 128: 200 × 127 + 128 = 25528, which the
        // multiply below turns into 100.
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(ff, a)), _mm_set1_epi16(128));
        // (t × 257) >> 16 equals (t + (t >> 8)) >> 8 for every 16-bit t.
        return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
    };
    const __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    // Saturates because a colour byte larger than its alpha can push the sum past 255;
    // pixel_ops::over clamps the same way.
    return _mm_adds_epu8(s, _mm_packus_epi16(lo, hi));
}

void blend_over(std::span<std::uint32_t> destination, std::span<const std::uint32_t> source) {
    const auto [d, s, n] = pixel_ops::equal_rows(destination, source);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i a = _mm_and_si128(sv, alpha);
        __m128i out;
        // The shortcut needs all four pixels opaque, and then the destination is not read; one
        // differing pixel sends the whole group on.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha)) == 0xFFFF) {
            out = sv;
        } else {
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            // With alpha 0 the factor is 255 and div255(d × 255) is exactly d, so the plain add
            // gives the bytes over4 would.
            out = _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF ? _mm_adds_epu8(sv, dv)
                                                                                       : over4(sv, dv);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
    }
    for (; i < n; ++i) d[i] = pixel_ops::over_shortcut(s[i], d[i]);
}

// Four source pixels times the tint, byte by byte, rounded by div255.
__m128i tint4(__m128i s, __m128i tint16) {
    const __m128i zero = _mm_setzero_si128();
    auto half = [&](__m128i s16) {
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(s16, tint16), _mm_set1_epi16(128));
        return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
    };
    return _mm_packus_epi16(half(_mm_unpacklo_epi8(s, zero)), half(_mm_unpackhi_epi8(s, zero)));
}

void tint_over(std::span<const std::uint32_t> source, std::uint32_t tint, std::span<std::uint32_t> destination) {
    const auto [d, s, n] = pixel_ops::equal_rows(destination, source);
    // Two widened copies of the tint fill the register, so it serves both halves in tint4.
    const __m128i tint16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(tint)), _mm_setzero_si128());
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = tint4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), tint16);
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        // The tint has already scaled the source's alpha here, and over4 weights the destination
        // by that product.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), over4(sv, dv));
    }
    for (; i < n; ++i) d[i] = pixel_ops::over(pixel_ops::modulate(s[i], tint), d[i]);
}

void solid_over(std::uint32_t* d, std::size_t n, std::uint32_t color) {
    const std::uint32_t a = color >> 24;
    if (a == 255u) {
        pixel_ops::fill8(d, n, color);
        return;
    }
    const __m128i s = _mm_set1_epi32(static_cast<int>(color));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        // One colour serves the whole run, so its alpha picks the same branch for every group.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), a == 0u ? _mm_adds_epu8(s, dv) : over4(s, dv));
    }
    for (; i < n; ++i) d[i] = pixel_ops::over_shortcut(color, d[i]);
}

void gouraud_over(std::uint32_t texel, AttributePlane& plane, std::uint32_t* d, std::size_t n) {
    // Leaves plane.current n steps further on. The steps are added one by one because i × step
    // would round differently and could change bytes between levels.
    pixel_ops::gouraud_over_each(texel, plane.current.data(), plane.step_x.data(), d, n);
}

}  // namespace

const BlendKernels kScalarKernels{blend_over, tint_over};
// Members are matched by position, and the first two share a signature, so swapping them would
// still compile.
const SpanKernels kScalarSpans{pixel_ops::fill8, solid_over, gouraud_over};

}  // namespace color_detail
}  // namespace orrin::raster
