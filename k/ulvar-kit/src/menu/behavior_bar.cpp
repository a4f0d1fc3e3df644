/*
 * Draws menu bars with their drop-down menus and submenus, and moves the open menu between
 * headings by hover or arrow keys. menu_bar takes the bar's record from memory, decides on a hover
 * move or key step using the headings of the last pass, stores the record and runs the caller's
 * headings. A top-level menu_bar_menu run there adds itself to the record, reads what was decided
 * and shows its popup. Afterwards menu_bar takes the record again to complete or undo the hover
 * move against the headings just drawn. Ids travel as plain 64-bit numbers, with 0 for none.
 */
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/menu/behavior_keyboard.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {

namespace {

gui::Id raw(std::uint64_t id) { return gui::Id::from_raw(id); }
gui::Id popup_of(std::uint64_t heading) { return gui::child_id(raw(heading), "popup"); }

// An id that is not in the list counts as disabled, so a heading that was not drawn this pass
// fails the test too.
bool enabled_in(const std::vector<MenuItemEntry>& list, std::uint64_t id) {
    return std::ranges::any_of(list, [&](const MenuItemEntry& e) { return e.id == id && e.enabled == 1; });
}

std::uint64_t focused_id(const gui::Context& ctx) {
    return ctx.focused().transform([](gui::Id id) { return id.value(); }).value_or(0);
}

// A hover move made at the start of the bar, finished at its end.
struct HoverMove {
    std::uint64_t from = 0;  // O: the heading whose menu was open
    std::uint64_t to = 0;    // H
    // kSwitchNow means the menus were already swapped before the headings ran; kSwitchAtEnd leaves
    // the swap to finish_hover_move.
    std::uint8_t stage = kSwitchNone;
    std::optional<gui::Id> open_item;  // O's menu's open item before the move
    // Given back by way of refocus_target when the move is undone; 0 if nothing had focus.
    std::uint64_t focus_before = 0;
};

// Clears the old menu's open item first, so that it does not come back with a submenu still marked
// open.
void open_heading(gui::Context& ctx, std::uint64_t from, std::uint64_t to) {
    gui::menu::set_open_item(ctx, popup_of(from), std::nullopt);
    gui::popup::open(ctx, popup_of(to));
    ctx_request_focus(ctx, raw(to));
    ctx.request_repaint();
}

// Whether the heading, where it was drawn in the previous pass, is under the
// pointer now (and nothing floats above it there).
bool hovered_now(gui::Context& ctx, std::uint64_t heading, gui::Pos2 pointer) {
    const auto prev = gui::previous_response(ctx, raw(heading));
    if (!prev || !prev->rect.contains(pointer)) return false;
    const auto under = ctx.layer_under(pointer);
    return !under || *under == prev->layer;
}

// The bar's record moved out of memory (a fresh one when absent). Stored back
// with a move, its list keeps one buffer from frame to frame.
MenuBarNavigation take_navigation(gui::Context& ctx, std::uint64_t bar) {
    MenuBarNavigation nav;
    // Until the matching put, the stored record is in a moved-from state, so nothing in between
    // may rely on its contents.
    ctx_update<MenuBarNavigation>(ctx, menu::bar_navigation_id(bar), [&](MenuBarNavigation& n) { nav = std::move(n); });
    return nav;
}

// Copies the headings into the bar's complete record, reusing its buffer.
void store_complete(gui::Context& ctx, std::uint64_t bar, const std::vector<MenuItemEntry>& headings) {
    ctx_update<MenuBarComplete>(ctx, menu::bar_complete_id(bar),
                                [&](MenuBarComplete& c) { c.headings.assign(headings.begin(), headings.end()); });
}

// Finds an enabled heading under the pointer while another heading's menu is open. A click, key or
// other event in the same frame rules the move out, as does a pointer that has not moved, so a
// still pointer does not undo a step made by keys.
std::optional<HoverMove> hover_switch(gui::Ui& ui, MenuBarNavigation& nav, bool moved) {
    gui::Context& ctx = ui.ctx();
    const bool only_moves = ctx.input([](const gui::InputState& in) {
        return std::ranges::all_of(
            in.events, [](const gui::Event& e) { return std::holds_alternative<gui::event::PointerMoved>(e); });
    });
    if (!only_moves || !moved || !ui.enabled() || !nav.pointer) return std::nullopt;
    const auto open = std::ranges::find_if(
        nav.headings, [&](const MenuItemEntry& e) { return gui::popup::is_open(ctx, popup_of(e.id)); });
    for (const MenuItemEntry& e : nav.headings) {
        if (e.enabled != 1) continue;
        if (!hovered_now(ctx, e.id, *nav.pointer)) continue;
        // Hovering opens nothing by itself: without an open menu, or over the heading that is
        // already open, there is no move.
        if (open == nav.headings.end() || open->id == e.id) return std::nullopt;
        HoverMove move{open->id, e.id, kSwitchAtEnd, std::nullopt, focused_id(ctx)};
        // Swapping now needs a further pass in this frame in case the result must be discarded.
        // With max_passes 2, the first pass has 0 + 1 < 2 and swaps at once; the second has 1 + 1
        // < 2 false and waits for the end.
        if (ctx.completed_passes() + 1 < ctx.max_passes()) {
            // Must be read before open_heading, which clears it.
            move.open_item = gui::menu::open_item(ctx, popup_of(open->id));
            // Drops an opening left by a key step, which could otherwise open a second menu beside
            // the hovered one.
            nav.pending_open = 0;
            open_heading(ctx, open->id, e.id);
            move.stage = kSwitchNow;
        }
        return move;
    }
    return std::nullopt;
}

// Checks the move against the headings drawn in this pass, since hover_switch knew only those of
// the pass before. A late move is made only if its target is still enabled and the old menu still
// open.
void finish_hover_move(gui::Context& ctx, const HoverMove& move, MenuBarNavigation& nav) {
    if (move.stage == kSwitchAtEnd) {
        if (enabled_in(nav.headings, move.to) && gui::popup::is_open(ctx, popup_of(move.from))) {
            open_heading(ctx, move.from, move.to);
        }
        return;
    }
    if (enabled_in(nav.headings, move.to)) return;
    // The target turned disabled while it opened: undo the move in this frame.
    gui::popup::close(ctx, popup_of(move.to));
    ctx.surrender_focus(raw(move.to));
    // The old menu comes back only if its heading is still enabled and no other popup has opened
    // meanwhile.
    if (!enabled_in(nav.headings, move.from) || gui::any_popup_open(ctx)) return;
    // The open item has to be set before raise_chain, which follows open items to find the
    // submenus to raise.
    gui::menu::set_open_item(ctx, popup_of(move.from), move.open_item);
    menu::raise_chain(ctx, popup_of(move.from).value());
    gui::popup::open(ctx, popup_of(move.from));
    // Focus is not given back here: menu_bar does it on its next run, if this menu is still open
    // then.
    nav.refocus_heading = move.from;
    nav.refocus_target = move.focus_before;
    if (!ctx.will_discard()) ctx.request_discard(std::string(kHoverTargetDisabledReason));
    ctx.request_repaint();
}

// A heading's style derived from its region's, kept for a region style of the
// same content so that headings do not copy the style every frame (a region's
// style is often a fresh copy of the same one).
std::shared_ptr<const gui::Style> heading_style(const std::shared_ptr<const gui::Style>& base, const Theme& theme,
                                                bool bare_focus) {
    struct Entry {
        gui::Style base;
        gui::Color32 fill, stroke;
        bool bare_focus = false;
        std::shared_ptr<const gui::Style> derived;
    };
    // GUI thread only; a bar or two of a theme or two.
    thread_local std::array<Entry, 8> cache;
    // Slots are filled in turn, so a ninth distinct style replaces the first.
    thread_local std::size_t next = 0;
    for (const Entry& e : cache) {
        // A null derived style marks an unused slot. The base is compared by content, as equal
        // styles often arrive under different pointers.
        if (e.derived && e.fill == theme.accent_tint && e.stroke == theme.accent_strong && e.bare_focus == bare_focus &&
            e.base == *base)
            return e.derived;
    }
    auto style = std::make_shared<gui::Style>(*base);
    style->visuals.selection.bg_fill = theme.accent_tint;
    style->visuals.selection.stroke = {1.0f, theme.accent_strong};
    if (bare_focus) style->visuals.highlight_stroke.width = 0.0f;
    cache[next] = {*base, theme.accent_tint, theme.accent_strong, bare_focus, style};
    next = (next + 1) % cache.size();
    return style;
}

// Styles a bar heading: the selection look, and no outline of its own where
// the kit's focus ring marks it.
template <class F>
gui::Response styled_heading(gui::Ui& ui, const Theme& theme, bool bare_focus, F&& draw) {
    // The region's style is put back after the draw, so that widgets after the heading do not
    // inherit the selection look.
    const auto saved = ui.style_ptr();
    ui.set_style(heading_style(saved, theme, bare_focus));
    gui::Response r = draw();
    ui.set_style(saved);
    return r;
}

}  // namespace

// The record must be stored before the headings run, because they read and update it in memory,
// and taken again afterwards to see their changes.
void menu_bar(gui::Ui& ui, FunctionRef<void(gui::Ui&)> headings) {
    gui::Context& ctx = ui.ctx();
    const auto enclosing = gui::menu::enclosing(ui);
    const std::uint64_t bar = (enclosing ? enclosing->id : ui.id()).value();
    MenuBarNavigation nav = take_navigation(ctx, bar);
    const std::uint64_t pass = ctx.pass_number();
    // A gap means the bar was not drawn in the last pass and its headings are out of date. Last
    // drawn in pass 10, the list is kept in pass 11 (10 + 1 < 11 is false) but cleared in pass 12.
    if (nav.pass + 1 < pass) {
        nav.headings.clear();
        nav.refocus_heading = 0;
    } else {
        // Exchanged with 0 so that the focus is given back at most once, whether or not the menu
        // is still open.
        const std::uint64_t refocus = std::exchange(nav.refocus_heading, 0);
        if (refocus != 0 && gui::popup::is_open(ctx, popup_of(refocus))) {
            ctx_request_focus(ctx, raw(nav.refocus_target));
            ctx.request_repaint();
        }
    }
    const auto pointer = ctx.input([](const gui::InputState& in) { return in.pointer.latest_pos; });
    // The first known position counts as a move, as there is none to compare it with.
    const bool moved = pointer && (!nav.pointer || *nav.pointer != *pointer);
    nav.pointer = pointer;

    const auto move = hover_switch(ui, nav, moved);
    // Saves the full list before it is cleared below. Menus that step along the bar while the
    // headings run read this copy, since the record's own list is only partly refilled by then.
    store_complete(ctx, bar, nav.headings);

    const std::uint64_t focused = focused_id(ctx);
    if (focused != 0 && std::ranges::any_of(nav.headings, [&](const MenuItemEntry& e) { return e.id == focused; })) {
        std::optional<bool> backwards;
        if (menu::key_pressed(ctx, gui::Key::ArrowLeft)) {
            backwards = true;
        } else if (menu::key_pressed(ctx, gui::Key::ArrowRight)) {
            backwards = false;
        }
        if (backwards) {
            const std::uint64_t target = menu::step_focus(nav.headings, focused, menu::kModeStep, *backwards);
            if (target != 0) {
                if (gui::popup::is_open(ctx, popup_of(focused))) {
                    gui::popup::close(ctx, popup_of(focused));
                    // With an open menu, the step also asks for the target's menu to open; with a
                    // closed one, only the focus moves.
                    nav.pending_open = target;
                }
                ctx_request_focus(ctx, raw(target));
                ctx.request_repaint();
            }
        }
    }

    nav.headings.clear();
    nav.pass = pass;
    if (move) {
        nav.hover_target = move->to;
        nav.switch_stage = move->stage;
    } else {
        nav.switch_stage = kSwitchNone;
    }
    menu_bar_navigation_put(ctx, bar, std::move(nav));

    headings(ui);

    MenuBarNavigation after = take_navigation(ctx, bar);
    if (move) finish_hover_move(ctx, *move, after);
    store_complete(ctx, bar, after.headings);
    // The stage is valid only while the headings of this pass run.
    after.switch_stage = kSwitchNone;
    menu_bar_navigation_put(ctx, bar, std::move(after));
}

// Draws a bar heading with a popup below it or, inside a menu, a row with a submenu to its right.
// The state before the button is kept in was_open, so that later steps can tell a menu opening now
// from one already open.
MenuBarMenuResponse menu_bar_menu(gui::Ui& ui, std::string_view label, MenuBody body) {
    gui::Context& ctx = ui.ctx();
    const Theme theme = theme_for_ui(ui);
    const bool in_menu = gui::menu::inside_menu(ui);
    const auto enclosing = gui::menu::enclosing(ui);
    const std::uint64_t parent = in_menu ? enclosing->id.value() : 0;
    std::uint64_t bar = 0;
    if (in_menu) {
        // Read in place: a copy of the record would copy its row list each frame.
        bar = ctx_read_temp<MenuNavigation>(ctx, menu::navigation_id(parent), [](const MenuNavigation& n) {
                  return n.bar;
              }).value_or(0);
    } else if (enclosing && enclosing->bar) {
        bar = enclosing->id.value();
    }

    // Taken before the button is drawn, because the open state and the previous response that
    // shape the button are looked up by it.
    const gui::Id id = ui.next_auto_id();
    // The "popup" suffix must match popup_of and bar_navigation, which build the same id from the
    // heading alone.
    const gui::Id menu_id = gui::child_id(id, in_menu ? "submenu" : "popup");
    const std::uint64_t m = menu_id.value();
    const bool was_open =
        in_menu ? gui::menu::open_item(ctx, raw(parent)) == menu_id : gui::popup::is_open(ctx, menu_id);

    gui::Response r;
    if (in_menu) {
        r = gui::button(ui,
                        gui::ButtonOptions{.text = label, .open = was_open, .trailing = kSubmenuArrow, .frame = false});
        // A submenu's heading is also a row of its parent menu, so arrow keys can stop on it.
        menu::navigation_update(ui, r);
    } else {
        const auto prev = gui::previous_response(ctx, id);
        // Judged from the previous pass, as the style is needed before this pass's response
        // exists. It removes the button's own outline where paint_focus_ring is expected to draw
        // one.
        const bool bare_focus = !was_open && prev && prev->has_focus && !prev->hovered && !prev->pointer_down_on;
        r = styled_heading(ui, theme, bare_focus, [&] {
            return gui::button(ui, gui::ButtonOptions{.text = label, .selected = was_open && ui.enabled()});
        });
        // A heading that turns disabled must not leave its menu open.
        if (!r.enabled) gui::popup::close(ctx, menu_id);
        if (bar != 0) menu_bar_navigation_update(ctx, bar, r);
    }

    bool open_by_key = !in_menu && bar != 0 && menu_bar_navigation_get(ctx, bar, false, id.value());
    open_by_key = open_by_key && r.enabled;
    std::uint8_t row = kFocusFirst;
    if (r.enabled && r.has_focus) {
        // Up opens a bar menu with its last row focused and Down with its first; a submenu opens
        // with Right.
        if (!in_menu && menu::key_pressed(ctx, gui::Key::ArrowUp)) {
            open_by_key = true;
            row = kFocusLast;
        } else if (!in_menu ? menu::key_pressed(ctx, gui::Key::ArrowDown)
                            : menu::key_pressed(ctx, gui::Key::ArrowRight)) {
            open_by_key = true;
        }
    }
    // Written before the body runs, so that menu_content can take the pending focus in this same
    // pass. A click that opens the menu focuses its first row as well.
    if (open_by_key || (r.clicked() && !was_open)) {
        ctx_update<MenuNavigation>(ctx, menu::navigation_id(m), [&](MenuNavigation& n) {
            n.keyboard = true;
            n.closed_by_key = false;
            n.pending_focus = row;
        });
    }
    if (open_by_key) {
        ctx_request_focus(ctx, id);
        ctx.request_repaint();
        if (in_menu) {
            gui::menu::mark_shown(ctx, menu_id);
            gui::menu::set_open_item(ctx, raw(parent), menu_id);
        } else {
            gui::popup::open(ctx, menu_id);
        }
    }

    HoverSwitch hs;
    if (bar != 0 && !in_menu) {
        const HoverSwitch current = menu_bar_navigation_clear(ctx, bar);
        // The record names one hover target for the whole bar, so other headings pass an empty
        // switch to their bodies.
        if (current.switch_stage != kSwitchNone && current.hover_target == id.value()) {
            hs = {id.value(), r.enabled ? current.switch_stage : kSwitchNone};
        }
    }

    const MenuIds ids{id.value(), m, parent, bar};
    const auto run_body = [&](gui::Ui& inner) {
        body(inner, ids, hs, theme);
        // A menu swapped in by hover is still being measured here, so another pass is requested
        // before the frame is shown.
        if (hs.switch_stage == kSwitchNow && inner.is_sizing_pass() && !ctx.will_discard()) {
            ctx.request_discard(std::string(kMeasureHoveredMenuReason));
        }
    };
    const auto show = [&](gui::Pos2 pos) {
        gui::menu::mark_shown(ctx, menu_id);
        gui::menu::MenuArea area = gui::menu::menu_area(ui, menu_id, pos);
        return area.area.show(ctx, [&](gui::Ui& inner) { area.frame.show(inner, run_body); }).response;
    };

    bool shown = false;
    if (in_menu) {
        // A submenu closed by key would reopen at once if the pointer still rested on its row. It
        // stays closed until a click, a key opening or a scroll.
        const bool suppressed = !open_by_key && !r.clicked() && ctx_scroll_is_zero(ctx) &&
                                ctx_read_temp<MenuNavigation>(ctx, menu::navigation_id(m), [](const MenuNavigation& n) {
                                    return n.closed_by_key;
                                }).value_or(false);
        if (!suppressed && (r.hovered || r.clicked())) gui::menu::set_open_item(ctx, raw(parent), menu_id);
        // Asked again rather than taken from was_open, since the key or hover steps above may just
        // have changed the open item.
        if (!suppressed && gui::menu::open_item(ctx, raw(parent)) == menu_id) {
            if (!was_open) gui::menu::move_to_top(ctx, menu_id);
            show({r.rect.max.x, r.rect.min.y});
            shown = true;
            menu::keep_submenu(ui, m, r.clicked(), was_open);
        }
    } else {
        if (r.clicked()) gui::popup::toggle(ctx, menu_id);
        // Read after the toggle, so a click that closes the menu hides it in this pass.
        const bool open = gui::popup::is_open(ctx, menu_id);
        if (open && (r.clicked() || was_open || open_by_key)) gui::menu::move_to_top(ctx, menu_id);
        if (open) {
            const gui::Response area = show({r.rect.min.x, r.rect.max.y});
            gui::popup::close_on_escape_or_click_outside(ctx, menu_id, area.rect, r.rect);
            shown = true;
        }
        // Asked once more because Escape or an outside click may just have closed the popup.
        if (!gui::popup::is_open(ctx, menu_id)) menu::paint_focus_ring(ui, r, was_open, theme);
    }
    return {r, shown};
}

namespace menu {

void paint_focus_ring(gui::Ui& ui, gui::Response& heading, bool popup_was_open, const Theme& theme) {
    // Clicking an open heading closes its menu; dropping the focus as well keeps a ring from
    // appearing under the mouse user. The flag is cleared in the caller's response too.
    if (popup_was_open && heading.clicked_by(gui::PointerButton::Primary) && heading.has_focus) {
        ui.ctx().surrender_focus(heading.id);
        heading.has_focus = false;
    }
    if (!heading.has_focus || heading.hovered || ui.is_invisible()) return;
    const gui::Rect r = heading.rect;
    // Inset by 0.75 on each side: a heading from x 10 to 60 gets a ring from 10.75 to 59.25.
    const gui::Rect ring{{r.min.x + 0.75f, r.min.y + 0.75f}, {r.max.x - 0.75f, r.max.y - 0.75f}};
    ui.painter().rect_stroke(ring, gui::CornerRadius::same(5), {1.0f, theme.accent_strong}, gui::StrokeKind::Inside);
}

}  // namespace menu

}  // namespace orrin::ulvar::kit
