// The painted layers of a dialog card: the dimmed window behind it, its
// shadow and its border.
#pragma once

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

namespace modal {

// The card's shadow, beneath it; nothing at a progress of 0.01 or less.
gui::Shape shadow(gui::Rect rect, std::uint8_t corner_radius, bool dark, float progress);
// The card's border (and in dark themes a highlight along its top), faded
// in by `progress`.
void paint_surface(gui::Painter& painter, gui::Rect rect, std::uint8_t corner_radius, const Theme& theme,
                   float progress);

}  // namespace modal

// Dims the whole screen; nothing at a progress of 0.002 or less or for a
// rectangle at most 2 points wide or high.
void paint_backdrop(gui::Painter& painter, gui::Rect screen, std::uint8_t corner_radius, bool dark, float progress);
// The backdrop over the window, square when it is maximized or fullscreen.
void paint_window_background(gui::Context& ctx, gui::Ui& ui, bool dark, float progress);
void paint_sheet_backdrop(gui::Context& ctx, gui::Ui& ui, const Theme& theme, float progress);

}  // namespace orrin::ulvar::kit
