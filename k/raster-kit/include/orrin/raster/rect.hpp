// Axis-aligned rectangles drawn without edge functions: the test that two
// triangles are one rectangle, and its three fills per instruction-set level.
//
// A fill covers the columns r(min x) to r(max x) and rows r(min y) to r(max
// y), end exclusive, within the job's clip: r(v) = v + 0.5 truncated,
// saturating, the triangles' rule for pixel centres.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "orrin/raster/mesh/job.hpp"
#include "orrin/raster/simd_level.hpp"
#include "orrin/raster/surface.hpp"
#include "orrin/raster/texture.hpp"

namespace orrin::raster {

struct RectVertex {
    float x = 0.0f, y = 0.0f, u = 0.0f, v = 0.0f;
    std::uint32_t color = 0;
};

// True when every vertex of both triangles lies on a corner of the first's
// bounding box with the corner's u and v (left and top the first triangle's
// least) and the first vertex's colour, each triangle on three corners, the
// two on all four, sharing a diagonal. Exact float equality throughout.
bool detect_rect_pair(const std::array<RectVertex, 3>& first, const std::array<RectVertex, 3>& second, float min_x,
                      float min_y, float max_x, float max_y);

using RectFill = void (*)(const PixelBuffer& target, const TriangleJob& job);
using TexturedRectFill = void (*)(const PixelBuffer& target, const Texture& texture, const TriangleJob& job);

struct RectFills {
    RectFill fill_rect_opaque;  // stores solid_rgba
    RectFill fill_rect_blend;   // solid_rgba over
    // The texture tinted by flat_rgba over: texel rows copied when the texture
    // maps one texel to one pixel, sampled per pixel otherwise.
    TexturedRectFill fill_rect_textured;
};

// The fills of one level (any value above Avx2 counts as Avx2); the same for
// both precisions.
const RectFills& rect_fills(SimdLevel level) noexcept;

struct TexelOrigin {
    std::uint64_t x = 0, y = 0;
    friend constexpr bool operator==(TexelOrigin, TexelOrigin) = default;
};
// The texel under the first covered pixel when every sample of the rectangle
// lies within 0.01 texel of a texel centre, one texel per pixel, inside the
// texture: the textured fill then copies rows from it. Nothing otherwise,
// and when nothing is covered.
std::optional<TexelOrigin> aligned_texel_origin(const Texture& texture, const TriangleJob& job);

}  // namespace orrin::raster
