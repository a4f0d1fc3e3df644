// One pixel of the blend rule, for every level's translation unit: internal
// linkage, so no vector-tier object exports a copy baseline callers could get.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <span>

#include "orrin/raster/surface.hpp"

namespace orrin::raster::pixel_ops {
namespace {

constexpr std::uint32_t div255(std::uint32_t x) noexcept { return ((x + 128u) * 257u) >> 16; }

constexpr std::uint32_t over(std::uint32_t s, std::uint32_t d) noexcept {
    const std::uint32_t inv = 255u - (s >> 24);
    std::uint32_t out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const std::uint32_t v = ((s >> shift) & 0xFFu) + div255(((d >> shift) & 0xFFu) * inv);
        out |= (v < 255u ? v : 255u) << shift;
    }
    return out;
}

// The rule's two exact shortcuts: opaque source replaces, alpha 0 adds.
constexpr std::uint32_t over_shortcut(std::uint32_t s, std::uint32_t d) noexcept {
    const std::uint32_t a = s >> 24;
    if (a == 255u) return s;
    if (a == 0u) {
        std::uint32_t out = 0;
        for (unsigned shift = 0; shift < 32; shift += 8) {
            const std::uint32_t v = ((s >> shift) & 0xFFu) + ((d >> shift) & 0xFFu);
            out |= (v < 255u ? v : 255u) << shift;
        }
        return out;
    }
    return over(s, d);
}

constexpr std::uint32_t modulate(std::uint32_t a, std::uint32_t b) noexcept {
    std::uint32_t out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        out |= div255(((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu)) << shift;
    }
    return out;
}

// 255 above 1, else max(0, x) × 255 + 0.5 clamped and truncated; NaN 0.
constexpr std::uint32_t unit_to_byte(float x) noexcept {
    if (x > 1.0f) return 255;
    const float v = (x > 0.0f ? x : 0.0f) * 255.0f + 0.5f;
    return static_cast<std::uint32_t>(v < 255.0f ? v : 255.0f);
}

// div255(unit_to_byte(c[i]) × t[i]) per byte: an interpolated colour times a texel.
constexpr std::uint32_t shade(const float* c, std::uint32_t t) noexcept {
    std::uint32_t out = 0;
    for (unsigned i = 0; i < 4; ++i) out |= div255(unit_to_byte(c[i]) * ((t >> (8 * i)) & 0xFFu)) << (8 * i);
    return out;
}

// One pixel of the Gouraud span at a time, current stepped after each.
inline void gouraud_over_each(std::uint32_t texel, float* current, const float* step, std::uint32_t* d, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        d[i] = over_shortcut(shade(current, texel), d[i]);
        for (unsigned c = 0; c < 4; ++c) current[c] += step[c];
    }
}

// Every pixel set to the colour, eight per step (the baseline's two stores).
inline void fill8(std::uint32_t* d, std::size_t n, std::uint32_t color) {
    const __m128i c = _mm_set1_epi32(static_cast<int>(color));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), c);
    }
    for (; i < n; ++i) d[i] = color;
}

// The rows as pointer and length, their lengths checked equal.
struct Rows {
    std::uint32_t* d;
    const std::uint32_t* s;
    std::size_t n;
};
inline Rows equal_rows(std::span<std::uint32_t> destination, std::span<const std::uint32_t> source) {
    if (destination.size() != source.size()) [[unlikely]] {
        stop_unequal("destination.size()", "source.size()", destination.size(), source.size());
    }
    return {destination.data(), source.data(), destination.size()};
}

}  // namespace
}  // namespace orrin::raster::pixel_ops
