// Automatic arrangement of the patch graph: signal flows left to right, a
// module one column right of everything that feeds it, modules of a feedback
// cycle (through cables or modulation routes) in one column; the columns are
// then wrapped into sub-columns so that the picture best fits the viewport's
// shape. Gives fresh positions; the design is not changed.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/geometry.hpp"

namespace orrin::vale::workbench {

using ModulePositions = std::map<std::uint32_t, ulvar::gui::Pos2>;

namespace layout_geometry {
inline constexpr float kColumnPitch = 370.0f;  // box width 300 and a 70 gap
inline constexpr float kFirstColumn = 24.0f;
inline constexpr float kFirstRow = 24.0f;
inline constexpr float kRowGap = 36.0f;
inline constexpr float kFitMargin = 36.0f;
}  // namespace layout_geometry

struct LayoutEntry {
    std::uint32_t module = 0;
    float height = 0.0f;  // the box height
};
// The modules of each layer, ascending ids, by layer.
using LayoutColumns = std::map<std::uint32_t, std::vector<LayoutEntry>>;

// Adjacency by module index: successor (or predecessor) indices, ascending.
using LayoutAdjacency = std::vector<std::vector<std::uint32_t>>;

ModulePositions layout_placement(const synth::Patch& design, float viewport_width, float viewport_height);

// Depth-first from `start` over `adjacency`: every module reached that was not
// yet visited is marked and appended after its successors (post order).
void layout_visit_post_order(std::uint32_t start, const LayoutAdjacency& adjacency, std::vector<bool>& visited,
                             std::vector<std::uint32_t>& order);
// The plain layered placement or a wrapped one, whichever fits the viewport
// at the larger scale (the plain one on ties).
ModulePositions layout_fit_columns(const LayoutColumns& columns, const ModulePositions& positions, float module_width,
                                   float viewport_width, float viewport_height);
// The scale at which the placement fits the viewport with its margin.
float layout_columns_extent(const LayoutColumns& columns, const ModulePositions& positions, float module_width,
                            float viewport_width, float viewport_height);
// `bounds` grown by one module's box.
ulvar::gui::Rect layout_bounds(ulvar::gui::Rect bounds, const ModulePositions& positions, float module_width,
                               const LayoutEntry& entry);

}  // namespace orrin::vale::workbench
