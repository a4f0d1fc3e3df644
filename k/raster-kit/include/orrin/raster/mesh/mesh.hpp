// Mesh preparation and the classifying mesh rasterizer.
//
// prepare_mesh makes the renderer's copy of a GUI mesh: physical pixels, the
// renderer's channel order, one winding. rasterize_mesh draws it triangle by
// triangle in index order, each with the cheapest kernel that gives the same
// bytes: one texel sampled per triangle when its texture coordinates are equal,
// no colour interpolation when its colours are, a store when the result is
// opaque, and a rectangle fill for two consecutive triangles forming one.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orrin/raster/mesh/kernels.hpp"
#include "orrin/raster/mesh/setup.hpp"
#include "orrin/raster/rect.hpp"
#include "orrin/raster/simd_level.hpp"
#include "orrin/raster/surface.hpp"
#include "orrin/raster/texture.hpp"

namespace orrin::raster {

// Every index below the vertex count and whole triangles, each with
// (p1 − p0) × (p2 − p0) ≥ 0 (or not comparable, a NaN among its positions).
struct PreparedMesh {
    TextureId texture;
    std::vector<std::uint32_t> indices;
    std::vector<gui::Vertex> vertices;  // physical pixels, renderer's channel order
};

// Positions times pixels_per_point, bytes 0 and 2 of every colour exchanged
// when channel_swap, each triangle with e2.x × e1.y > e2.y × e1.x given its
// second and third index exchanged, into `out`, reusing its storage. Returns
// the bounds of the scaled positions, from ±3.4028235e38, so a mesh without a
// finite position keeps that empty box and an infinite one makes it infinite.
// Nothing for a mesh with an index at or beyond the vertex count or a count
// that is not a multiple of 3 (then `out` holds no defined mesh): such a mesh
// draws nothing.
std::optional<gui::Rect> prepare_mesh(const gui::Mesh& mesh, bool channel_swap, float pixels_per_point,
                                      PreparedMesh& out);

// Draws the mesh into the target within clip (target pixels: min coordinates
// truncated, max ones raised to whole pixels, clamped to the target), every
// position moved by (dx, dy). Nothing when the mesh is empty, the store is, or
// the mesh's texture is not in it. Writes no pixel outside the clip.
void rasterize_mesh(SimdLevel level, const TextureStore& textures, const PixelBuffer& target, const gui::Rect& clip,
                    const PreparedMesh& mesh, float dx, float dy, Precision precision);

// The same with the given routines, for tests that count which ran.
void rasterize_mesh_with(const TriangleKernels& kernels, const RectFills& fills, const TextureStore& textures,
                         const PixelBuffer& target, const gui::Rect& clip, const PreparedMesh& mesh, float dx,
                         float dy);

}  // namespace orrin::raster
