/*
 * Moves focus and open menus for the keyboard. step_focus is the pure choice of the next entry,
 * used for rows and bar headings alike, while the other functions apply a close, a step along the
 * bar or a raised chain to the context. They share the menu and bar records in memory, whose flags
 * are read by later drawing code.
 */
#include "orrin/ulvar/kit/menu/behavior_keyboard.hpp"

#include <algorithm>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit::menu {

namespace {
gui::Id raw(std::uint64_t id) { return gui::Id::from_raw(id); }
}  // namespace

// Skips disabled entries and wraps at both ends; 0 means none is enabled. With entries 1, 2, 3 and
// 2 disabled, a forward step goes from 1 to 3 and from 3 to 1.
std::uint64_t step_focus(std::span<const MenuItemEntry> items, std::uint64_t current, std::uint8_t mode,
                         bool backwards) {
    const auto enabled = [](const MenuItemEntry& e) { return e.enabled == 1; };
    const auto first = std::ranges::find_if(items, enabled);
    if (first == items.end()) return 0;
    const auto last = std::ranges::find_if(items.rbegin(), items.rend(), enabled);
    if (mode == kModeFirst) return first->id;
    if (mode == kModeLast) return last->id;
    const auto at = current == 0 ? items.end() : std::ranges::find_if(items, [&](const MenuItemEntry& e) {
        return e.id == current && e.enabled == 1;
    });
    // With no usable current entry, Down starts at the first and Up at the last.
    if (at == items.end()) return backwards ? last->id : first->id;
    if (backwards) {
        // A reverse iterator made from at refers to the entry before it, so the current one is not
        // tested.
        for (auto it = std::make_reverse_iterator(at); it != items.rend(); ++it) {
            if (enabled(*it)) return it->id;
        }
        return last->id;
    }
    for (auto it = at + 1; it != items.end(); ++it) {
        if (enabled(*it)) return it->id;
    }
    return first->id;
}

void sync_open_state(gui::Ui& ui, const MenuIds& ids) {
    gui::Context& ctx = ui.ctx();
    if (ids.parent != 0) {
        gui::menu::set_open_item(ctx, raw(ids.parent), std::nullopt);
    } else {
        gui::popup::close(ctx, raw(ids.menu));
    }
    // closed_by_key keeps a resting pointer from reopening a submenu straight away.
    ctx_update<MenuNavigation>(ctx, navigation_id(ids.menu), [](MenuNavigation& n) {
        n.keyboard = false;
        n.closed_by_key = true;
    });
    ctx_request_focus(ctx, raw(ids.heading));
    ctx.request_repaint();
}

// Sets a keyboard-opened submenu as the parent's open item again after it is drawn, unless a click
// on its open heading asked to close it.
void keep_submenu(gui::Ui& ui, std::uint64_t submenu, bool clicked, bool was_open) {
    const bool kept = ctx_read_temp<MenuNavigation>(ui.ctx(), navigation_id(submenu), [](const MenuNavigation& n) {
                          return n.keyboard && !n.closed_by_key;
                      }).value_or(false);
    if (!kept || (clicked && was_open)) return;
    if (const auto parent = gui::menu::enclosing(ui)) gui::menu::set_open_item(ui.ctx(), parent->id, raw(submenu));
}

void raise_chain(gui::Context& ctx, std::uint64_t menu) {
    std::vector<std::uint64_t> visited;
    // The visited list ends the walk should open items form a loop.
    while (menu != 0 && std::ranges::find(visited, menu) == visited.end()) {
        visited.push_back(menu);
        gui::menu::mark_shown(ctx, raw(menu));
        gui::menu::move_to_top(ctx, raw(menu));
        menu = gui::menu::open_item(ctx, raw(menu)).transform([](gui::Id id) { return id.value(); }).value_or(0);
    }
}

void bar_navigation(gui::Ui& ui, const MenuIds& ids, bool backwards) {
    if (ids.bar == 0) return;
    gui::Context& ctx = ui.ctx();
    std::vector<MenuItemEntry> list;
    if (auto complete = menu_bar_complete_get(ctx, ids.bar)) {
        list = std::move(*complete);
    } else if (auto nav = menu_bar_navigation_read(ctx, ids.bar)) {
        list = std::move(nav->headings);
    }
    std::uint64_t current = ids.heading;
    // The bar lists only its own headings, so a submenu at any depth steps from the root heading
    // above it.
    if (ids.parent != 0) {
        if (const std::uint64_t root = menu_root_heading_get(ctx, ids.parent); root != 0) current = root;
    }
    const std::uint64_t target = step_focus(list, current, kModeStep, backwards);
    if (target == 0) return;
    gui::popup::close(ctx, gui::child_id(raw(current), "popup"));
    ctx_update<MenuBarNavigation>(ctx, bar_navigation_id(ids.bar),
                                  [&](MenuBarNavigation& n) { n.pending_open = target; });
    ctx_request_focus(ctx, raw(target));
    ctx.request_repaint();
}

}  // namespace orrin::ulvar::kit::menu
