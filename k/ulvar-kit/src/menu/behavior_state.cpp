/*
 * Keeps menu and menu bar state in the GUI context's temporary storage, so it outlives a single
 * call without an owning object. Each record is found by an id derived from the raw menu or bar
 * id, and readers and writers share the same id helpers, which is what makes them meet on one
 * record. A pending open request is consumed by the heading it names, while bar headings are
 * gathered by appending.
 */
#include "orrin/ulvar/kit/menu/behavior_state.hpp"

#include <utility>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {

namespace menu {

gui::Id navigation_id(std::uint64_t menu) { return state_id(gui::Id::from_raw(menu), kMenuNavigationKey); }
gui::Id root_heading_id(std::uint64_t menu) { return state_id(navigation_id(menu), kRootHeadingKey); }
gui::Id bar_navigation_id(std::uint64_t bar) { return state_id(gui::Id::from_raw(bar), kMenuBarNavigationKey); }
// Derived from the navigation id rather than the bar itself, so changing the navigation key moves
// this record too.
gui::Id bar_complete_id(std::uint64_t bar) { return state_id(bar_navigation_id(bar), kCompleteKey); }

}  // namespace menu

std::optional<MenuNavigation> menu_navigation_get(gui::Context& ctx, std::uint64_t menu) {
    return ctx_get_temp<MenuNavigation>(ctx, menu::navigation_id(menu));
}

std::uint64_t menu_root_heading_get(gui::Context& ctx, std::uint64_t menu) {
    return ctx_get_temp<std::uint64_t>(ctx, menu::root_heading_id(menu)).value_or(0);
}

void menu_root_heading_put(gui::Context& ctx, std::uint64_t menu, std::uint64_t heading) {
    ctx_insert_temp<std::uint64_t>(ctx, menu::root_heading_id(menu), heading);
}

std::optional<MenuBarNavigation> menu_bar_navigation_read(gui::Context& ctx, std::uint64_t bar) {
    return ctx_get_temp<MenuBarNavigation>(ctx, menu::bar_navigation_id(bar));
}

void menu_bar_navigation_put(gui::Context& ctx, std::uint64_t bar, MenuBarNavigation nav) {
    ctx_insert_temp(ctx, menu::bar_navigation_id(bar), std::move(nav));
}

bool menu_bar_navigation_get(gui::Context& ctx, std::uint64_t bar, bool in_menu, std::uint64_t heading) {
    // Zero must be turned away here: a consumed request is stored as 0, so heading 0 would match
    // it and report an open that was not requested.
    if (in_menu || heading == 0) return false;
    bool taken = false;
    // Only a matching record is written back; an absent one stays absent.
    if (!ctx_read_temp<MenuBarNavigation>(ctx, menu::bar_navigation_id(bar),
                                          [](const MenuBarNavigation&) { return true; })) {
        return false;
    }
    // With pending_open at 7, heading 5 changes nothing and gets false; heading 7 resets it to 0
    // and gets true, and asking again for 7 gets false.
    ctx_update<MenuBarNavigation>(ctx, menu::bar_navigation_id(bar), [&](MenuBarNavigation& n) {
        if (n.pending_open == heading) {
            n.pending_open = 0;
            taken = true;
        }
    });
    return taken;
}

HoverSwitch menu_bar_navigation_clear(gui::Context& ctx, std::uint64_t bar) {
    return ctx_update<MenuBarNavigation>(ctx, menu::bar_navigation_id(bar), [](MenuBarNavigation& n) {
        return HoverSwitch{n.hover_target, n.switch_stage};
    });
}

void menu_bar_navigation_update(gui::Context& ctx, std::uint64_t bar, const gui::Response& heading) {
    ctx_update<MenuBarNavigation>(ctx, menu::bar_navigation_id(bar), [&](MenuBarNavigation& n) {
        // Entries keep the order of the calls, and a heading passed twice is listed twice.
        n.headings.push_back({heading.id.value(), static_cast<std::uint8_t>(heading.enabled ? 1 : 0)});
    });
}

std::optional<std::vector<MenuItemEntry>> menu_bar_complete_get(gui::Context& ctx, std::uint64_t bar) {
    auto c = ctx_get_temp<MenuBarComplete>(ctx, menu::bar_complete_id(bar));
    // An absent record gives nullopt, which a caller can tell from a stored but empty list.
    if (!c) return std::nullopt;
    return std::move(c->headings);
}

bool ctx_scroll_is_zero(const gui::Context& ctx) {
    return ctx.input(
        [](const gui::InputState& in) { return in.smooth_scroll_delta.x == 0.0f && in.smooth_scroll_delta.y == 0.0f; });
}

}  // namespace orrin::ulvar::kit
