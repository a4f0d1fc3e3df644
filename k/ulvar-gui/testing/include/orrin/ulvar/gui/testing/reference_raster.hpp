// A scalar reference of the plug-in's CPU renderer, byte for byte: mesh
// preparation, one layer per primitive over transparent 0 within its visible
// rectangle, triangle setup on a 1/256 (coarse: 1/4) subpixel grid with exact
// integer coverage, the triangle classes and rectangle pairs, the texture
// sampler, layers over a zero canvas and the canvas over the target. It has
// none of the renderer's tiles, cache or vector paths; the renderer's own tests
// must equal it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"

namespace orrin::ulvar::gui::testing {

// A surface of premultiplied pixels, rows top to bottom without padding.
struct Surface {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<Color32> pixels;
    Surface() = default;
    Surface(std::uint64_t w, std::uint64_t h, Color32 fill = {}) : width(w), height(h), pixels(w * h, fill) {}
    Color32& at(std::uint64_t x, std::uint64_t y) { return pixels[y * width + x]; }
    Color32 at(std::uint64_t x, std::uint64_t y) const { return pixels[y * width + x]; }
};

// x / 255 rounded, for a product of two bytes.
constexpr std::uint32_t div255(std::uint32_t x) { return ((x + 128u) * 257u) >> 16; }
// Premultiplied source-over with saturation.
Color32 source_over(Color32 s, Color32 d);

struct Texture {
    std::vector<Color32> pixels;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    float size_x = 0.0f;
    float size_y = 0.0f;
    TextureOptions options;
    Color32 first_texel;
    std::int32_t max_x = 0;
    std::int32_t max_y = 0;
    // The texel at normalised (u, v), by the texture's filter and wrap mode.
    Color32 sample(float u, float v) const;
};

class TextureStore {
public:
    void apply_sets(std::span<const ImageDelta> sets);
    void free(std::span<const TextureId> ids);
    const Texture* find(TextureId id) const;
    bool empty() const { return textures_.empty(); }

private:
    std::vector<std::pair<TextureId, Texture>> textures_;
};

// The store with a 1 × 1 opaque white font atlas, as solid fills expect.
TextureStore white_font_store();

struct PreparedMesh {
    TextureId texture;
    std::vector<std::uint32_t> indices;
    std::vector<Vertex> vertices;  // physical pixels, one winding
    Pos2 bbox_min;
    Pos2 bbox_max;
};
// Scales to physical pixels, turns every triangle to one winding and measures
// the bounds; none when an index is out of range or the count is not whole
// triangles.
std::optional<PreparedMesh> prepare_mesh(const Mesh& mesh, float pixels_per_point);

struct RectVertex {
    float x = 0.0f, y = 0.0f, u = 0.0f, v = 0.0f;
    Color32 color;
};
// True when two triangles are exactly one axis-aligned rectangle with
// corner-mapped texture coordinates and one colour.
bool detect_rect_pair(const RectVertex (&first)[3], const RectVertex (&second)[3], float min_x, float min_y,
                      float max_x, float max_y);

// The renderer's rectangle test on the prepared (pixel) form of a
// two-triangle mesh.
bool renderer_takes_as_rectangle(const Mesh& mesh, float pixels_per_point);

// The frame tessellation of one shape, under a clip that lets all of it
// through, appended to `mesh` (the meshes of its primitives in order; an empty
// mesh takes the texture of the first).
void append_tessellated(Mesh& mesh, const Shape& shape, float pixels_per_point);

enum class Precision : std::uint8_t { Fine, Coarse };

// Draws one prepared mesh into the target within clip (target pixels), each
// position moved by (dx, dy).
void rasterize_mesh(const TextureStore& textures, Surface& target, Rect clip, const PreparedMesh& mesh, float dx,
                    float dy, Precision precision);

// One frame: the delta's sets, every primitive as its own layer, the layers
// over a zero canvas, the canvas over the target, then the delta's frees.
void render(TextureStore& textures, Surface& target, std::span<const ClippedPrimitive> primitives,
            const TexturesDelta& delta, float pixels_per_point);

}  // namespace orrin::ulvar::gui::testing
