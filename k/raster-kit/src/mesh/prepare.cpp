/*
 * Copies a GUI mesh into the form the rasterizer draws, with positions in pixels and triangles in
 * one winding, and returns the box around its vertices.
 */
#include <algorithm>
#include <utility>

#include "orrin/raster/mesh/mesh.hpp"

namespace orrin::raster {

std::optional<gui::Rect> prepare_mesh(const gui::Mesh& mesh, bool channel_swap, float pixels_per_point,
                                      PreparedMesh& out) {
    // Both checks come before out is written: a rejected mesh leaves it unchanged, and the winding
    // loop can index vs unchecked.
    if (mesh.indices.size() % 3 != 0) return std::nullopt;
    const std::size_t n = mesh.vertices.size();
    if (std::any_of(mesh.indices.begin(), mesh.indices.end(), [n](std::uint32_t i) { return i >= n; })) {
        return std::nullopt;
    }
    constexpr float kLargest = 3.4028235e38f;
    out.texture = mesh.texture;
    out.indices.assign(mesh.indices.begin(), mesh.indices.end());
    out.vertices.assign(mesh.vertices.begin(), mesh.vertices.end());
    // Inverted at first, and returned so when there are no vertices.
    gui::Rect box{{kLargest, kLargest}, {-kLargest, -kLargest}};
    for (gui::Vertex& v : out.vertices) {
        v.pos.x *= pixels_per_point;
        v.pos.y *= pixels_per_point;
        if (channel_swap) std::swap(v.color.r, v.color.b);
        // std::min and std::max keep the box for a NaN coordinate.
        box.min = {std::min(box.min.x, v.pos.x), std::min(box.min.y, v.pos.y)};
        box.max = {std::max(box.max.x, v.pos.x), std::max(box.max.y, v.pos.y)};
    }
    std::vector<std::uint32_t>& idx = out.indices;
    const std::vector<gui::Vertex>& vs = out.vertices;
    for (std::size_t t = 0; t < idx.size(); t += 3) {
        const gui::Pos2 a = vs[idx[t]].pos, b = vs[idx[t + 1]].pos, c = vs[idx[t + 2]].pos;
        const gui::Vec2 e1 = b - a, e2 = c - a;
        // setup_triangle drops a doubled area below 1, so negative ones are turned: (0,0), (0,1),
        // (1,0) gives 1 > 0 and swaps the last two.
        if (e2.x * e1.y > e2.y * e1.x) std::swap(idx[t + 1], idx[t + 2]);
    }
    return box;
}

}  // namespace orrin::raster
