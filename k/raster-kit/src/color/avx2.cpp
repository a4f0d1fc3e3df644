// The Avx2 level: four pixels per step (16 bytes widened to sixteen 16-bit
// lanes), the remaining one to three pixels one at a time.
#include <immintrin.h>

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

}  // namespace

const BlendKernels kAvx2Kernels{blend_over, tint_over};

}  // namespace orrin::raster::color_detail
