/*
 * Runs the inside of an open menu: its rows, common width and keys, along with the drawing of rows
 * and separators. menu_content resets the menu's record, lets the rows add themselves through
 * navigation_update and record_width, then settles the width and finally handles a pending focus
 * or one key. The record is tied to a pass number, so entries from another pass are refused.
 * Colour helpers at the end keep icons readable on light themes.
 */
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/kit/menu/behavior_keyboard.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

using gui::Color32;
using gui::Key;

namespace {

gui::Id raw(std::uint64_t id) { return gui::Id::from_raw(id); }

// The menu whose record this region's rows belong to, when inside a menu.
std::optional<std::uint64_t> enclosing_menu(const gui::Ui& ui) {
    if (!gui::menu::inside_menu(ui)) return std::nullopt;
    return gui::menu::enclosing(ui)->id.value();
}

// The key of the table the menu reads when no focus is pending, consumed.
struct KeyStep {
    std::uint8_t mode = menu::kModeStep;
    bool backwards = false;
};
enum class KeyAction : std::uint8_t { None, Step, Left, Right };

// Tests the keys in a fixed order and acts on the first one found, so a pass makes at most one
// step.
KeyAction read_menu_key(gui::Context& ctx, KeyStep& step) {
    if (menu::key_pressed(ctx, Key::Home)) {
        step = {menu::kModeFirst, false};
        return KeyAction::Step;
    }
    if (menu::key_pressed(ctx, Key::End)) {
        step = {menu::kModeLast, false};
        return KeyAction::Step;
    }
    if (menu::key_pressed(ctx, Key::ArrowUp)) {
        step = {menu::kModeStep, true};
        return KeyAction::Step;
    }
    if (menu::key_pressed(ctx, Key::ArrowDown)) {
        step = {menu::kModeStep, false};
        return KeyAction::Step;
    }
    if (menu::key_pressed(ctx, Key::ArrowLeft)) return KeyAction::Left;
    if (menu::key_pressed(ctx, Key::ArrowRight)) return KeyAction::Right;
    return KeyAction::None;
}

}  // namespace

// Must run before any row registers, because it creates the record and stamps it with the pass
// that navigation_update and record_width check.
void menu_content(gui::Ui& ui, const MenuIds& ids, FunctionRef<void(gui::Ui&)> rows) {
    gui::Context& ctx = ui.ctx();
    const gui::Id key = menu::navigation_id(ids.menu);
    const std::uint64_t pass = ctx.pass_number();
    const bool scrolled = !ctx_scroll_is_zero(ctx);
    std::uint8_t pending = kFocusNone;
    float stored_width = 0.0f;
    // The row list is rebuilt in each pass, and the pending focus is taken out here; passes that
    // cannot use it put it back below.
    ctx_update<MenuNavigation>(ctx, key, [&](MenuNavigation& n) {
        pending = n.pending_focus;
        stored_width = n.width;
        n.items.clear();
        n.pass = pass;
        n.bar = ids.bar;
        n.widest = 0.0f;
        // Scrolling hands the menu back to the pointer, after which keep_submenu no longer holds
        // it open.
        if (scrolled) n.keyboard = false;
        n.closed_by_key = false;
        n.pending_focus = kFocusNone;
    });
    const float used_width = std::max(stored_width, kMenuMinWidth);

    std::uint64_t root = ids.heading;
    if (ids.parent != 0) {
        // The root is handed down level by level: a menu under heading A stores A, and a submenu
        // of it reads A from its parent instead of using its own row.
        if (const std::uint64_t r = menu_root_heading_get(ctx, ids.parent); r != 0) root = r;
    }
    // Stored before the rows run, since a submenu among them looks it up while it is drawn.
    menu_root_heading_put(ctx, ids.menu, root);

    // Rows fill the aligned width; a wider row still takes its own.
    ui.set_max_width(used_width);
    rows(ui);

    // Width alignment: a new menu settles inside its sizing pass, an open one
    // one frame later.
    float widest = 0.0f;
    bool settled = true;
    ctx_update<MenuNavigation>(ctx, key, [&](MenuNavigation& n) {
        widest = std::isnan(n.widest) ? 0.0f : n.widest;
        const float wanted = std::max(widest, kMenuMinWidth);
        // The difference counts both ways, so a menu also narrows when its widest row goes away.
        // The slack keeps tiny differences from causing repaint after repaint.
        if (std::fabs(wanted - used_width) > kMenuWidthSlack) {
            n.width = wanted;
            settled = false;
        }
    });
    if (!settled) {
        if (ui.is_sizing_pass()) {
            if (!ctx.will_discard()) ctx.request_discard(std::string(kAlignRowWidthsReason));
        } else {
            ctx.request_repaint();
        }
    }

    const auto keep_pending = [&] {
        ctx_update<MenuNavigation>(ctx, key, [&](MenuNavigation& n) { n.pending_focus = pending; });
    };
    // Such a pass is not the one the user sees, so no key is read and the pending focus is kept
    // for the next.
    if (ui.is_sizing_pass() || ui.is_invisible() || ctx.will_discard()) {
        keep_pending();
        return;
    }
    if (ctx_escape_pressed(ctx)) {
        menu::sync_open_state(ui, ids);
        return;
    }
    // Looked up after the rows have run, as only then does the list hold this pass's rows.
    const std::uint64_t focused = ctx.focused().transform([](gui::Id id) { return id.value(); }).value_or(0);
    const bool row_focused =
        ctx_read_temp<MenuNavigation>(ctx, key, [&](const MenuNavigation& n) {
            return std::ranges::any_of(n.items, [&](const MenuItemEntry& e) { return e.id == focused; });
        }).value_or(false);
    if (focused != 0 && focused != ids.heading && !row_focused) {
        return;  // a text field or another widget inside the menu keeps its keys
    }
    KeyStep step;
    // A pending focus goes before the keys, so the key that opened the menu does not also step
    // within it.
    if (pending == kFocusNone) {
        switch (read_menu_key(ctx, step)) {
            case KeyAction::None: return;
            case KeyAction::Step: break;
            case KeyAction::Left:
                // Cancels the gui's own focus move, so that it does not compete with the focus set
                // here.
                ctx.cancel_focus_move();
                // Left closes a submenu back to its parent row, but in a top-level menu it steps
                // to the previous bar heading.
                if (ids.parent != 0) {
                    menu::sync_open_state(ui, ids);
                } else {
                    menu::bar_navigation(ui, ids, true);
                }
                return;
            case KeyAction::Right:
                ctx.cancel_focus_move();
                menu::bar_navigation(ui, ids, false);
                return;
        }
    } else {
        step = {pending == kFocusLast ? menu::kModeLast : menu::kModeFirst, false};
    }
    ctx.cancel_focus_move();
    const auto nav = menu_navigation_get(ctx, ids.menu).value_or(MenuNavigation{});
    // With focus still on the heading, no row matches, so Down picks the first enabled row and Up
    // the last.
    const std::uint64_t target = menu::step_focus(nav.items, focused, step.mode, step.backwards);
    if (target != 0) {
        ctx_request_focus(ctx, raw(target));
        ctx.request_repaint();
    }
    ctx_update<MenuNavigation>(ctx, key, [&](MenuNavigation& n) {
        // If no row is enabled yet, the pending focus is kept and tried again in the next pass.
        if (target == 0 && pending != kFocusNone) n.pending_focus = pending;
        n.keyboard = true;
    });
}

namespace menu {

namespace {

// Read in place: a row asks once per pass, and a copy would copy the rows.
bool has_navigation(gui::Context& ctx, gui::Id key) {
    return ctx_read_temp<MenuNavigation>(ctx, key, [](const MenuNavigation&) { return true; }).has_value();
}

}  // namespace

void navigation_update(gui::Ui& ui, const gui::Response& row) {
    const auto menu = enclosing_menu(ui);
    if (!menu) return;
    gui::Context& ctx = ui.ctx();
    const gui::Id key = navigation_id(*menu);
    // ctx_update would create a missing record, so rows outside a running menu_content are turned
    // away first.
    if (!has_navigation(ctx, key)) return;
    const std::uint64_t pass = ctx.pass_number();
    const auto enabled = static_cast<std::uint8_t>(row.enabled ? 1 : 0);
    ctx_update<MenuNavigation>(ctx, key, [&](MenuNavigation& n) {
        if (n.pass != pass) return;
        const auto it = std::ranges::find_if(n.items, [&](const MenuItemEntry& e) { return e.id == row.id.value(); });
        // A row reported twice in a pass updates its entry instead of adding another, which would
        // make stepping stop on it twice.
        if (it != n.items.end()) {
            it->enabled = enabled;
        } else {
            n.items.push_back({row.id.value(), enabled});
        }
    });
}

void record_width(gui::Ui& ui, float width) {
    const auto menu = enclosing_menu(ui);
    if (!menu || !std::isfinite(width)) return;
    gui::Context& ctx = ui.ctx();
    const gui::Id key = navigation_id(*menu);
    if (!has_navigation(ctx, key)) return;
    const std::uint64_t pass = ctx.pass_number();
    ctx_update<MenuNavigation>(ctx, key, [&](MenuNavigation& n) {
        if (n.pass != pass) return;
        // std::max with NaN as its first argument would return NaN for good, so a NaN is replaced
        // outright.
        n.widest = std::isnan(n.widest) ? width : std::max(n.widest, width);
    });
}

// Gives nothing for a menu without a record, and otherwise at least the minimum width, even before
// the first measurement.
std::optional<float> width(gui::Context& ctx, std::uint64_t menu) {
    return ctx_read_temp<MenuNavigation>(ctx, navigation_id(menu),
                                         [](const MenuNavigation& n) { return std::max(n.width, kMenuMinWidth); });
}

std::optional<float> width_for(const gui::Ui& ui) {
    const auto menu = enclosing_menu(ui);
    if (!menu) return std::nullopt;
    return width(ui.ctx(), *menu);
}

}  // namespace menu

// The row is not registered here: it joins arrow-key stepping only when its response goes to
// navigation_update.
gui::Response menu_row(gui::Ui& ui, KitIcon icon, Color32 icon_color, std::string_view label, bool enabled,
                       std::string_view hover_text) {
    const Theme theme = theme_for_ui(ui);
    const gui::Vec2 size{std::max(ui.available_width(), kMenuRowMinWidth), kMenuRowHeight};
    // A disabled row senses hover alone, so it takes no click or focus but can still show its
    // hover text.
    gui::Response r = enabled ? ui.allocate_exact_size(size, gui::Sense::click_and_focus())
                              : ui.add_enabled_ui(false, [&](gui::Ui& off) {
                                    return off.allocate_exact_size(size, gui::Sense::hover());
                                });
    gui::a11y::report(ui, r, gui::Role::Button, label, false);
    if (ui.is_rect_visible(r.rect)) {
        Color32 icon_ink = icon_color;
        if (!enabled) {
            icon_ink = gui::linear_multiply(theme.muted, 0.5f);
        } else if (theme.dark) {
            // Dark themes only lighten the icon slightly; light themes adjust it until it stands
            // out from the raised surface.
            icon_ink = mix_color(icon_color, Color32::rgb(255, 255, 255), 0.12f);
        } else {
            icon_ink = ensure_contrast(icon_color, theme.raised);
        }
        gui::Painter& p = ui.painter();
        const gui::Rect rect = r.rect;
        if (enabled && r.hovered) p.rect_filled(rect, gui::CornerRadius::same(5), theme.secondary);
        const float cy = rect.center().y;
        const float half = 6.75f;
        // The icon box is 13.5 wide, centred 14 from the left edge: in a row starting at x 100 it
        // spans 107.25 to 120.75.
        paint_icon(icon, p, {{rect.min.x + 14.0f - half, cy - half}, {rect.min.x + 14.0f + half, cy + half}}, icon_ink);
        const float x = rect.min.x + 28.0f;
        // A row 200 wide leaves 200 - 8 - 28 = 164 for the text; very narrow rows still get 24.
        const float wrap = std::max(rect.max.x - 8.0f - x, 24.0f);
        const WrappedText text = layout_wrapped_text(p, label, {11.8f, gui::FontFamily::proportional()}, wrap);
        const Color32 ink = enabled ? theme.text : gui::linear_multiply(theme.muted, 0.65f);
        if (text.galley) paint_galley(p, text.galley, ink, {x, cy - text.galley->height() * 0.5f});
    }
    if (!hover_text.empty()) {
        if (enabled) {
            gui::on_hover_text(ui, r, hover_text);
        } else {
            gui::on_disabled_hover_text(ui, r, hover_text);
        }
    }
    if (enabled && r.hovered) ui.ctx().set_cursor(gui::CursorIcon::PointingHand);
    return r;
}

void menu_separator(gui::Ui& ui) {
    const Theme theme = theme_for_ui(ui);
    const gui::Response r = ui.allocate_exact_size({ui.available_width(), 1.0f}, gui::Sense::hover());
    if (!ui.is_rect_visible(r.rect)) return;
    const float y = r.rect.center().y;
    ui.painter().line_segment({r.rect.min.x, y}, {r.rect.max.x, y}, {1.0f, gui::linear_multiply(theme.border, 0.55f)});
}

// Undoes the sRGB curve per channel before weighting, so black gives 0 and white 1.
double relative_luminance(Color32 color) {
    const auto channel = [](std::uint8_t byte) {
        const double v = byte / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.r) + 0.7152 * channel(color.g) + 0.0722 * channel(color.b);
}

// Moves the text colour towards black on light backgrounds and white on dark ones until the
// contrast ratio reaches 4.5. Grey 150 on white has about 1.05 / 0.355 = 2.96 and is darkened;
// black on white has 21 and is returned unchanged.
Color32 ensure_contrast(Color32 text, Color32 background) {
    const double lb = relative_luminance(background);
    const Color32 target = lb > 0.4 ? Color32::rgb(0, 0, 0) : Color32::rgb(255, 255, 255);
    for (int i = 0; i < 32; ++i) {
        const double lc = relative_luminance(text);
        if ((std::max(lb, lc) + 0.05) / (std::min(lb, lc) + 0.05) >= 4.5) break;
        const Color32 next = mix_color(text, target, 0.15f);
        // Byte rounding can make a mix return the same colour, after which further rounds would
        // change nothing.
        if (next == text) break;
        text = next;
    }
    // After 32 rounds or a stalled mix, this is the nearest colour reached, which may still be
    // under the ratio.
    return text;
}

}  // namespace orrin::ulvar::kit
