// Shapes to triangle meshes for the CPU renderer, which draws without
// anti-aliasing or blur: every soft edge is in the meshes.
//
// Edges get a fringe one physical pixel wide whose outer vertices are
// transparent; a rectangle whose edges lie on whole physical pixels, and every
// glyph, is two triangles (0, 1, 2), (0, 2, 3) over corners (min, min),
// (max, min), (max, max), (min, max) with corner-mapped texture coordinates,
// so the renderer fills it as a rectangle. Solid colour samples the font
// atlas at (0, 0). Consecutive shapes of one layer, clip and texture share a
// primitive, so an unchanged layer gives the same bytes frame after frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "orrin/ulvar/gui/paint.hpp"

namespace orrin::ulvar::gui {

struct ClippedPrimitive {
    Rect clip;  // points
    Mesh mesh;  // positions in points
    friend bool operator==(const ClippedPrimitive&, const ClippedPrimitive&) = default;
};

// What the renderer gets for a frame.
struct PaintOutput {
    std::vector<ClippedPrimitive> primitives;
    TexturesDelta textures;
    float pixels_per_point = 1.0f;
};

class Tessellator {
public:
    // Writes the primitives of the shapes, in order, into `out`, reusing the
    // storage of the primitives it already holds: a frame like the previous one
    // allocates nothing. A pixels-per-point that is not positive and finite
    // counts as 1.
    void run(std::span<const ClippedShape> shapes, float pixels_per_point, std::vector<ClippedPrimitive>& out);

    void set_pixels_per_point(float pixels_per_point);

private:
    struct PathPoint {
        Pos2 pos;
        Vec2 normal;
    };
    bool shape_into(const Shape& shape, Mesh& m);
    Vertex* add_vertices(Mesh& m, std::size_t count);
    std::uint32_t* add_indices(Mesh& m, std::size_t count);
    void quad(Rect r, Rect uv, Color32 color, Mesh& m);
    void rect(const RectShape& r, Mesh& m);
    void circle(const CircleShape& c, Mesh& m);
    void path(std::span<const Pos2> points, bool closed, Color32 fill, const Stroke& line, Mesh& m);
    void text(const TextShape& t, Mesh& m);
    bool mesh(const Mesh& in, Mesh& m);
    void add_rounded_rect_path(Rect r, const float radii[4]);
    void add_circle_path(Pos2 c, float r);
    void compute_normals(bool closed);
    void fill_closed(Color32 color, float inner, float outer, Mesh& m);
    void stroke(bool closed, float width, Color32 color, float offset, Mesh& m, Color32 inside = {});
    std::size_t arc_segments(float radius);

    float ppp_ = 1.0f;
    float feather_ = 1.0f;  // one physical pixel, in points
    std::vector<PathPoint> path_;
    std::vector<Pos2> scratch_;
    std::size_t vertices_ = 0, indices_ = 0;  // written into the current mesh
    // Segment counts of the last few radii (in pixels): a screen uses a few
    // radii over and over, and each count costs an arc cosine.
    struct ArcCount {
        float pixels = -1.0f;
        std::size_t segments = 0;
    };
    std::array<ArcCount, 4> arc_counts_{};
    std::size_t arc_next_ = 0;
};

std::vector<ClippedPrimitive> tessellate(std::span<const ClippedShape> shapes, float pixels_per_point);

}  // namespace orrin::ulvar::gui
