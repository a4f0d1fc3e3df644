// What the mesh rasterizer hands a triangle kernel or rectangle fill: one
// triangle, classified, with the mesh's clip in whole pixels.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/ulvar/gui/paint.hpp"

namespace orrin::raster {

namespace gui = ::orrin::ulvar::gui;

// Fields the classification does not compute keep their defaults: 1.0 in
// every channel, all bits set.
struct TriangleJob {
    // Columns and rows that may be written, end exclusive, inside the target.
    std::int64_t clip_x0 = 0, clip_y0 = 0;
    std::int64_t clip_x1 = 0, clip_y1 = 0;
    std::array<std::array<float, 4>, 3> colors{};  // byte / 255, storage channel order
    std::array<float, 4> texel_color{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> flat_color{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<gui::Pos2, 3> positions{};  // the translation added
    std::array<gui::Pos2, 3> uvs{};
    gui::Pos2 bbox_min, bbox_max;
    std::uint32_t texel = 0xFFFFFFFFu;       // sampled at the shared texture coordinate
    std::uint32_t flat_rgba = 0xFFFFFFFFu;   // the one vertex colour
    std::uint32_t solid_rgba = 0xFFFFFFFFu;  // texel times the one colour
};

}  // namespace orrin::raster
