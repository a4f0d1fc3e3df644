// Scenes that more than one renderer's tests draw against the same goldens.
#pragma once

#include <vector>

#include "orrin/ulvar/gui/paint.hpp"

namespace orrin::ulvar::gui::testing {

// Rectangles, strokes, rounded corners, blur, circles, paths and lines on a
// 240 × 160 point screen (golden "shape_sheet_<n>x").
std::vector<ClippedShape> shape_sheet();

}  // namespace orrin::ulvar::gui::testing
