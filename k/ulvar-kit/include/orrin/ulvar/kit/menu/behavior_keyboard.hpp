// Keyboard navigation inside the kit's menus: picking the next focus target,
// closing a menu as with Escape, keeping a keyboard-opened submenu open, and
// keeping a chain of open menus alive and in front.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/menu/behavior_state.hpp"

namespace orrin::ulvar::kit::menu {

// `step_focus` modes.
inline constexpr std::uint8_t kModeFirst = 0;
inline constexpr std::uint8_t kModeLast = 1;
inline constexpr std::uint8_t kModeStep = 2;

// The id that should get the focus next among the enabled entries, 0 for none.
// A step wraps at both ends; from 0 or an id not among them it starts at the
// first (forwards) or the last (backwards).
std::uint64_t step_focus(std::span<const MenuItemEntry> items, std::uint64_t current, std::uint8_t mode,
                         bool backwards);

// Closes the menu as Escape does (a submenu through its parent's open item,
// a bar menu's popup), marks it closed by key and focuses its heading.
void sync_open_state(gui::Ui& ui, const MenuIds& ids);

// Keeps a keyboard-opened submenu the enclosing menu's open item.
void keep_submenu(gui::Ui& ui, std::uint64_t submenu, bool clicked, bool was_open);

// Marks the menu and each open submenu below it shown in this pass and moves
// them to the top, each once even when the open items form a loop.
void raise_chain(gui::Context& ctx, std::uint64_t menu);

// Moves to the previous or next bar heading: closes the current bar menu and
// asks the target heading to open its menu in the next pass.
void bar_navigation(gui::Ui& ui, const MenuIds& ids, bool backwards);

}  // namespace orrin::ulvar::kit::menu
