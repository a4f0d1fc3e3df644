// The one blending rule of the renderer, premultiplied source-over in 8-bit
// arithmetic, and the row kernels that apply it at each instruction-set level.
//
// Every level gives the same bytes: d'[i] = min(255, s[i] + div255(d[i] × (255 −
// s[3]))) for all four bytes, alpha included, never wrapping.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/raster/simd_level.hpp"

namespace orrin::raster {

// x / 255 rounded to nearest for a product of two bytes (never halfway).
constexpr std::uint32_t div255(std::uint32_t x) noexcept { return ((x + 128u) * 257u) >> 16; }

// Blends every source pixel onto the destination pixel at its position. Rows
// of unequal length stop the process with both lengths.
using BlendOverKernel = void (*)(std::span<std::uint32_t> destination, std::span<const std::uint32_t> source);
// Each source pixel modulated by the tint, then blended; equal lengths as above.
using TintOverKernel = void (*)(std::span<const std::uint32_t> source, std::uint32_t tint,
                                std::span<std::uint32_t> destination);

struct BlendKernels {
    BlendOverKernel blend_over;
    TintOverKernel tint_over;
};

// The kernels of one level. A level the machine lacks may be asked for, not
// run: the caller holds the set of its renderer's level.
const BlendKernels& blend_kernels(SimdLevel level) noexcept;

inline void blend_over(SimdLevel level, std::span<std::uint32_t> destination, std::span<const std::uint32_t> source) {
    blend_kernels(level).blend_over(destination, source);
}
inline void tint_over(SimdLevel level, std::span<const std::uint32_t> source, std::uint32_t tint,
                      std::span<std::uint32_t> destination) {
    blend_kernels(level).tint_over(source, tint, destination);
}

}  // namespace orrin::raster
