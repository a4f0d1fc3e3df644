// The Avx2 level: four pixels per step (16 bytes widened to sixteen 16-bit
// lanes), the remaining one to three pixels one at a time.
#include <immintrin.h>

#include <cstdint>

#include "color/kernels.hpp"
#include "color/pixel.hpp"

namespace orrin::raster::color_detail {
namespace {

__m256i div255(__m256i x) {
    const __m256i t = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Four pixels of source-over; s16 is the source widened.
__m128i over4(__m256i s16, __m128i d) {
    const __m256i pick = _mm256_set_epi8(15, 14, 15, 14, 15, 14, 15, 14, 7, 6, 7, 6, 7, 6, 7, 6,  //
                                         15, 14, 15, 14, 15, 14, 15, 14, 7, 6, 7, 6, 7, 6, 7, 6);
    const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), _mm256_shuffle_epi8(s16, pick));
    const __m256i sum = _mm256_add_epi16(s16, div255(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(d), inv)));
    return _mm_packus_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
}

__m128i load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store4(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

void blend_over(std::span<std::uint32_t> destination, std::span<const std::uint32_t> source) {
    const auto [d, s, n] = pixel_ops::equal_rows(destination, source);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store4(d + i, over4(_mm256_cvtepu8_epi16(load4(s + i)), load4(d + i)));
    for (; i < n; ++i) d[i] = pixel_ops::over(s[i], d[i]);
}

void tint_over(std::span<const std::uint32_t> source, std::uint32_t tint, std::span<std::uint32_t> destination) {
    const auto [d, s, n] = pixel_ops::equal_rows(destination, source);
    const __m256i t16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(tint)));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256i tinted = div255(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(load4(s + i)), t16));
        store4(d + i, over4(tinted, load4(d + i)));
    }
    for (; i < n; ++i) d[i] = pixel_ops::over(pixel_ops::modulate(s[i], tint), d[i]);
}

void fill(std::uint32_t* d, std::size_t n, std::uint32_t color) {
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i) d[i] = color;
        return;
    }
    // An unaligned store for the head, then stores aligned to 32 bytes (none
    // splits across cache lines, which halved the rate of long rows), and an
    // unaligned store ending the row; pixels stored twice get the same value.
    const __m256i c = _mm256_set1_epi32(static_cast<int>(color));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), c);
    std::uint32_t* const end = d + n;
    std::uint32_t* p = d + (8 - (reinterpret_cast<std::uintptr_t>(d) % 32) / 4);
    for (; end - p >= 32; p += 32) {
        for (std::size_t k = 0; k < 32; k += 8) _mm256_store_si256(reinterpret_cast<__m256i*>(p + k), c);
    }
    for (; end - p >= 8; p += 8) _mm256_store_si256(reinterpret_cast<__m256i*>(p), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 8), c);
}

// Four pixels per step; eight when the alpha is 0, a saturating add.
void solid_over(std::uint32_t* d, std::size_t n, std::uint32_t color) {
    std::size_t i = 0;
    if ((color >> 24) == 0u) {
        const __m256i s8 = _mm256_set1_epi32(static_cast<int>(color));
        for (; i + 8 <= n; i += 8) {
            const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_adds_epu8(s8, dv));
        }
    } else {
        const __m256i s16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(color)));
        for (; i + 4 <= n; i += 4) store4(d + i, over4(s16, load4(d + i)));
    }
    for (; i < n; ++i) d[i] = pixel_ops::over(color, d[i]);
}

// unit_to_byte of four channels, as the Sse41 level forms it.
__m128i unit_bytes(__m128 x) {
    const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
    return _mm_cvttps_epi32(_mm_min_ps(v, _mm_set1_ps(255.0f)));
}

// Four pixels per step, each colour one step_x added to the one before.
void gouraud_over(std::uint32_t texel, AttributePlane& plane, std::uint32_t* d, std::size_t n) {
    const __m256i t16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(texel)));
    const __m128 step = _mm_loadu_ps(plane.step_x.data());
    __m128 c0 = _mm_loadu_ps(plane.current.data());
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 c1 = _mm_add_ps(c0, step), c2 = _mm_add_ps(c1, step), c3 = _mm_add_ps(c2, step);
        // packs works within each half: pixels 0, 1 in the low half, 2, 3 in the high.
        const __m256i bytes = _mm256_packs_epi32(_mm256_set_m128i(unit_bytes(c2), unit_bytes(c0)),
                                                 _mm256_set_m128i(unit_bytes(c3), unit_bytes(c1)));
        store4(d + i, over4(div255(_mm256_mullo_epi16(bytes, t16)), load4(d + i)));
        c0 = _mm_add_ps(c3, step);
    }
    _mm_storeu_ps(plane.current.data(), c0);
    pixel_ops::gouraud_over_each(texel, plane.current.data(), plane.step_x.data(), d + i, n - i);
}

}  // namespace

const BlendKernels kAvx2Kernels{blend_over, tint_over};
const SpanKernels kAvx2Spans{fill, solid_over, gouraud_over};

}  // namespace orrin::raster::color_detail
