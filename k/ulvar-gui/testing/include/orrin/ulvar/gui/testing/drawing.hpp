// A golden picture as a renderer receives it: tessellated primitives and the
// textures they sample. The reference renderer's tests and the window shell's
// GL tests draw the same drawings against the same PNGs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace orrin::ulvar::gui::testing {

// One frame's output. A drawing of several cells lays them side by side, left
// to right, each drawn on its own (each cell's context has its own atlas).
struct DrawingCell {
    std::uint64_t width = 0;  // pixels
    std::uint64_t height = 0;
    std::vector<ClippedPrimitive> primitives;
    TexturesDelta textures;  // applied in order before drawing
};

struct Drawing {
    std::string name;
    std::filesystem::path golden_dir;
    float pixels_per_point = 1.0f;
    std::string versions;  // the text libraries that drew it, when it holds text
    std::vector<DrawingCell> cells;
};

// A cell of `size` points from shapes that sample no texture but the font's
// white texel.
DrawingCell shape_cell(Vec2 size, float pixels_per_point, const std::vector<ClippedShape>& shapes);
DrawingCell frame_cell(Vec2 size, float pixels_per_point, const std::vector<ClippedShape>& shapes,
                       TexturesDelta textures);

// Each cell drawn by `draw` (which returns its pixels) and the cells joined.
template <typename Draw>
Surface join_cells(const Drawing& drawing, Draw&& draw) {
    std::uint64_t width = 0, height = 0;
    for (const DrawingCell& c : drawing.cells) {
        width += c.width;
        height = std::max(height, c.height);
    }
    Surface out(width, height);
    std::uint64_t x0 = 0;
    for (const DrawingCell& c : drawing.cells) {
        const Surface part = draw(c);
        for (std::uint64_t y = 0; y < part.height && y < height; ++y) {
            for (std::uint64_t x = 0; x < part.width && x0 + x < width; ++x) out.at(x0 + x, y) = part.at(x, y);
        }
        x0 += c.width;
    }
    return out;
}

Surface render_reference(const Drawing& drawing);
// Empty when the reference renderer draws the golden (see compare_golden);
// failures go to golden-failures/ in the working folder.
std::string check_reference(const Drawing& drawing);

}  // namespace orrin::ulvar::gui::testing
