// The painted shapes kit widgets share: shadows, focus rings, top highlights,
// gradient faces, and the compact style of menus.
#pragma once

#include <vector>

#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/style.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

// The rectangle moved by the offset and grown by the spread, blurred; nothing
// for a rectangle at most 1 wide or high or a transparent colour.
void paint_shadow(gui::Painter& painter, gui::Rect rect, gui::CornerRadius radius, const gui::Shadow& shadow);
// A soft halo outside the edge and a 1.5-wide ring inside it.
void paint_focus_ring(gui::Painter& painter, gui::Rect rect, gui::CornerRadius radius, gui::Color32 color);
// A one-point line one point below the top edge, between the top corners.
void paint_top_highlight(gui::Painter& painter, gui::Rect rect, gui::CornerRadius radius, gui::Color32 color);
// A rounded rectangle whose colour eases from `top` to `bottom`, as a mesh of
// rows (one plain rectangle when the colours are equal).
void paint_gradient_round_rect(gui::Painter& painter, gui::Rect rect, gui::CornerRadius radius, gui::Color32 top,
                               gui::Color32 bottom);

// The distance from a side to the rounded outline at height dt below the top
// and db above the bottom.
float corner_inset(float dt, float db, float r_top, float r_bottom);
// Sorts the rows and drops each one within 0.05 of the last kept.
void gradient_row_dedup(std::vector<float>& rows);

// A border inside the rectangle, as wide as the style's window stroke and at
// least 2 physical pixels.
void paint_bordered_rect(gui::Painter& painter, const gui::Style& style, float pixels_per_point, gui::Rect rect,
                         gui::CornerRadius radius, gui::Color32 color);

// The compact look of menus, written over the region's style.
void apply_menu_style(gui::Style& style, const Theme& theme);

}  // namespace orrin::ulvar::kit
