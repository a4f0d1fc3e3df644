// Scenes that more than one renderer's tests draw against the same goldens.
#pragma once

#include <vector>

#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"

namespace orrin::ulvar::gui::testing {

// Rectangles, strokes, rounded corners, blur, circles, paths and lines on a
// 240 × 160 point screen (golden "shape_sheet_<n>x").
std::vector<ClippedShape> shape_sheet();

// The core's golden drawings, at 1 and 2 pixels per point: the shape sheet;
// a bottom panel, a scroll area with its bar, an open popup and a modal; the
// text edit's hint, caret, selection, pre-edit and password looks; the core
// widgets.
std::vector<Drawing> shape_sheet_drawings();
std::vector<Drawing> containers_drawings();
std::vector<Drawing> text_edit_drawings();
// Dark and light: a window with a striped grid of drag
// values, a checkbox, a slider, an open collapsing section and an open combo
// box; the combo box alone, closed and open.
std::vector<Drawing> core_widget_drawings();
// Dark and light: the multi-line edit with three lines and a selection across two.
std::vector<Drawing> multiline_edit_drawings();
std::vector<Drawing> gui_drawings();

}  // namespace orrin::ulvar::gui::testing
