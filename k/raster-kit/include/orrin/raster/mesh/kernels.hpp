// The six triangle kernels, per instruction-set level and precision.
//
// A kernel sets its triangle up, walks the covered runs row by row and stores
// or blends each pixel's colour; every level of a kernel writes the same bytes
// for the same triangle and precision, only its loop width differs. A triangle
// without a setup draws nothing.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/raster/mesh/job.hpp"
#include "orrin/raster/mesh/setup.hpp"
#include "orrin/raster/simd_level.hpp"
#include "orrin/raster/surface.hpp"
#include "orrin/raster/texture.hpp"

namespace orrin::raster {

using TriangleKernel = void (*)(const PixelBuffer& target, const TriangleJob& job);
using TexturedTriangleKernel = void (*)(const PixelBuffer& target, const Texture& texture, const TriangleJob& job);
// One run of the Gouraud blend: the plane's current colour times the texel
// over each pixel; current is left past the run.
using GouraudSpanKernel = void (*)(std::uint32_t texel, AttributePlane& plane, std::span<std::uint32_t> pixels);

struct TriangleKernels {
    TriangleKernel shade_solid_opaque;              // stores solid_rgba
    TriangleKernel shade_solid_blend;               // solid_rgba over
    TriangleKernel shade_gouraud_opaque;            // stores colour × texel
    TriangleKernel shade_gouraud_blend;             // colour × texel over, by runs
    TexturedTriangleKernel shade_textured_flat;     // sample × flat_rgba over
    TexturedTriangleKernel shade_textured_gouraud;  // sample × colour over
    GouraudSpanKernel blend_gouraud_span;
};

// The kernels of one level (any value above Avx2 counts as Avx2) and precision.
const TriangleKernels& triangle_kernels(SimdLevel level, Precision precision) noexcept;

}  // namespace orrin::raster
