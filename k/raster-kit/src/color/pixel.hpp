// One pixel of the blend rule, for every level's translation unit: internal
// linkage, so no vector-tier object exports a copy baseline callers could get.
#pragma once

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

// The rows as pointer and length, their lengths checked equal.
struct Rows {
    std::uint32_t* d;
    const std::uint32_t* s;
    std::size_t n;
};
Rows equal_rows(std::span<std::uint32_t> destination, std::span<const std::uint32_t> source) {
    if (destination.size() != source.size()) [[unlikely]] {
        stop_unequal("destination.size()", "source.size()", destination.size(), source.size());
    }
    return {destination.data(), source.data(), destination.size()};
}

}  // namespace
}  // namespace orrin::raster::pixel_ops
