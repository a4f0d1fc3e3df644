// The kit's menu bar: headings that open their menus on click, keys or by
// hovering while another menu is open, and submenu buttons inside menus.
#pragma once

#include <cstdint>
#include <string_view>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/menu/behavior_state.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

inline constexpr std::string_view kMeasureHoveredMenuReason = "measure the newly hovered menu";
inline constexpr std::string_view kHoverTargetDisabledReason = "menu hover target became disabled this pass";
inline constexpr std::string_view kSubmenuArrow = "\u23F5";

// What a menu body gets: the popup's region, the menu's ids, the bar's hover
// switch for this heading (stage 2 unless this heading is its target) and the theme.
using MenuBody = FunctionRef<void(gui::Ui&, const MenuIds&, const HoverSwitch&, const Theme&)>;

struct MenuBarMenuResponse {
    gui::Response response;
    bool shown = false;  // the popup or submenu was shown in this pass
};

// Draws the bar's headings (each a `menu_bar_menu`) between the bar's
// opening and closing steps. `ui` is the bar's region.
void menu_bar(gui::Ui& ui, FunctionRef<void(gui::Ui&)> headings);

// A bar heading, or inside a menu a submenu button, with its menu body.
MenuBarMenuResponse menu_bar_menu(gui::Ui& ui, std::string_view label, MenuBody body);

namespace menu {
// Drops the focus a pointer click left on a heading whose popup was open, and
// rings a keyboard-focused heading that is not hovered.
void paint_focus_ring(gui::Ui& ui, gui::Response& heading, bool popup_was_open, const Theme& theme);
}  // namespace menu

}  // namespace orrin::ulvar::kit
