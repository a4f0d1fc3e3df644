// The menus' records in the context's memory: the ids a menu body receives,
// a menu's navigation state and a menu bar's, with their reads and writes.
// Ids are raw 64-bit values, because 0 stands for "none" here.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/id.hpp"
#include "orrin/ulvar/gui/ui.hpp"

namespace orrin::ulvar::kit {

// The four ids a menu body gets from the button that opened it.
struct MenuIds {
    std::uint64_t heading = 0;  // the bar heading or submenu button; focus returns here
    std::uint64_t menu = 0;     // heading joined with "popup" (bar) or "submenu" (submenu)
    std::uint64_t parent = 0;   // the enclosing menu of a submenu; 0 from the bar
    std::uint64_t bar = 0;      // the bar's id; 0 without one
    friend bool operator==(const MenuIds&, const MenuIds&) = default;
};

// One row or heading as navigation sees it; only `enabled` == 1 counts.
struct MenuItemEntry {
    std::uint64_t id = 0;
    std::uint8_t enabled = 0;
    friend bool operator==(const MenuItemEntry&, const MenuItemEntry&) = default;
};

// `pending_focus` values.
inline constexpr std::uint8_t kFocusFirst = 0;
inline constexpr std::uint8_t kFocusLast = 1;
inline constexpr std::uint8_t kFocusNone = 2;

// One menu's navigation state, under C(menu, "ulvar-menu-navigation").
struct MenuNavigation {
    std::vector<MenuItemEntry> items{};  // rows of the current pass, in drawing order
    std::uint64_t pass = 0;              // the cumulative pass the list belongs to
    std::uint64_t bar = 0;
    float widest = 0.0f;  // widest row reported in this pass
    float width = 0.0f;   // the width rows are aligned to
    bool keyboard = false;
    bool closed_by_key = false;
    std::uint8_t pending_focus = kFocusNone;
    friend bool operator==(const MenuNavigation&, const MenuNavigation&) = default;
};

// `MenuBarNavigation::switch_stage` values.
inline constexpr std::uint8_t kSwitchNow = 1;    // moved before the headings; another pass follows
inline constexpr std::uint8_t kSwitchAtEnd = 0;  // the move waits for the end of the bar
inline constexpr std::uint8_t kSwitchNone = 2;

// A menu bar's navigation state, under C(bar, "ulvar-menu-bar-navigation").
struct MenuBarNavigation {
    std::vector<MenuItemEntry> headings{};  // registered in the current pass
    std::uint64_t hover_target = 0;
    std::uint8_t switch_stage = kSwitchNone;  // the record's `switch`
    std::uint64_t pass = 0;
    std::uint64_t pending_open = 0;
    std::uint64_t refocus_heading = 0;
    std::uint64_t refocus_target = 0;
    std::optional<gui::Pos2> pointer{};
    friend bool operator==(const MenuBarNavigation&, const MenuBarNavigation&) = default;
};

// The bar's headings of its last complete pass, under C(C(bar, "ulvar-menu-bar-navigation"), "complete").
struct MenuBarComplete {
    std::vector<MenuItemEntry> headings{};
    friend bool operator==(const MenuBarComplete&, const MenuBarComplete&) = default;
};

namespace menu {

gui::Id navigation_id(std::uint64_t menu);
gui::Id root_heading_id(std::uint64_t menu);
gui::Id bar_navigation_id(std::uint64_t bar);
gui::Id bar_complete_id(std::uint64_t bar);

}  // namespace menu

// A copy of the menu's record, or nothing.
std::optional<MenuNavigation> menu_navigation_get(gui::Context& ctx, std::uint64_t menu);

// The root bar heading stored for a menu, 0 when none.
std::uint64_t menu_root_heading_get(gui::Context& ctx, std::uint64_t menu);
void menu_root_heading_put(gui::Context& ctx, std::uint64_t menu, std::uint64_t heading);

std::optional<MenuBarNavigation> menu_bar_navigation_read(gui::Context& ctx, std::uint64_t bar);
void menu_bar_navigation_put(gui::Context& ctx, std::uint64_t bar, MenuBarNavigation nav);
// Inside one write access: when not in a menu and `pending_open` is the
// heading, clears it and answers true; otherwise writes nothing.
bool menu_bar_navigation_get(gui::Context& ctx, std::uint64_t bar, bool in_menu, std::uint64_t heading);
struct HoverSwitch {
    std::uint64_t hover_target = 0;
    std::uint8_t switch_stage = kSwitchNone;
    friend bool operator==(const HoverSwitch&, const HoverSwitch&) = default;
};
// The bar's hover target and switch (the default record is inserted when absent).
HoverSwitch menu_bar_navigation_clear(gui::Context& ctx, std::uint64_t bar);
// Appends the heading (its id and enabled flag) to the bar's `headings`.
void menu_bar_navigation_update(gui::Context& ctx, std::uint64_t bar, const gui::Response& heading);

std::optional<std::vector<MenuItemEntry>> menu_bar_complete_get(gui::Context& ctx, std::uint64_t bar);

// True when the frame's scroll delta is zero on both axes.
bool ctx_scroll_is_zero(const gui::Context& ctx);

}  // namespace orrin::ulvar::kit
