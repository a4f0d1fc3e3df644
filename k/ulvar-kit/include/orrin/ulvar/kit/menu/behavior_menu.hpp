// The body every kit menu runs around its rows: row registration, aligned row
// widths, Home, End and arrow keys, Escape; and the plain list row and the
// separator menus are built from.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/menu/behavior_state.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"

namespace orrin::ulvar::kit {

inline constexpr float kMenuMinWidth = 232.0f;
inline constexpr float kMenuWidthSlack = 0.5f;
inline constexpr float kMenuRowHeight = 26.0f;
inline constexpr float kMenuRowMinWidth = 120.0f;
inline constexpr std::string_view kAlignRowWidthsReason = "align menu row widths";

// Runs `rows` inside the menu's region, then aligns the row widths and
// handles the menu's keys.
void menu_content(gui::Ui& ui, const MenuIds& ids, FunctionRef<void(gui::Ui&)> rows);

namespace menu {
// Registers a row (id and enabled flag) with the enclosing menu of this pass.
void navigation_update(gui::Ui& ui, const gui::Response& row);
// Reports a row's natural width to the enclosing menu; non-finite is ignored.
void record_width(gui::Ui& ui, float width);
// The width the menu's rows take: at least 232; nothing without a record.
std::optional<float> width(gui::Context& ctx, std::uint64_t menu);
// The width rows of the menu enclosing the region take, when it has a record.
std::optional<float> width_for(const gui::Ui& ui);
}  // namespace menu

// One list row: icon, label, enabled state and an optional hover text (for a
// disabled row, the reason).
gui::Response menu_row(gui::Ui& ui, KitIcon icon, gui::Color32 icon_color, std::string_view label, bool enabled,
                       std::string_view hover_text = {});
// A rule between groups of rows.
void menu_separator(gui::Ui& ui);

// The relative luminance of the colour's red, green and blue.
double relative_luminance(gui::Color32 color);
// The text colour stepped 15 % at a time toward black (light backgrounds) or
// white until it reaches a contrast of 4.5 (at most 32 steps).
gui::Color32 ensure_contrast(gui::Color32 text, gui::Color32 background);

}  // namespace orrin::ulvar::kit
