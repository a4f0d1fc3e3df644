/*
 * Draws one menu row, with an icon, a label and an optional shortcut, and returns its response. A
 * row first records the width it wants, then asks for the menu's width, takes its space, registers
 * for navigation and accessibility, and paints last. Disabled rows go through the same drawing
 * code inside a disabled child Ui, so they are measured and reported like the others.
 */
#include "orrin/ulvar/kit/menu/item.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/kit/animation/transition.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

using gui::Color32;

namespace {

gui::Response draw_item(gui::Ui& ui, const MenuItem& item) {
    const Theme theme = theme_for_ui(ui);
    gui::Painter& p = ui.painter();
    const gui::FontId label_font{kMenuItemLabelSize, gui::FontFamily::proportional()};
    const gui::FontId shortcut_font{kMenuItemShortcutSize, gui::FontFamily::proportional()};
    const auto label = p.fonts()->layout_no_wrap(item.label, label_font);
    std::shared_ptr<const gui::Galley> shortcut;
    if (item.shortcut) shortcut = p.fonts()->layout_no_wrap(shortcut_text(ui.ctx(), *item.shortcut), shortcut_font);
    const float wanted = menu_item_wanted_width(label->width(), shortcut ? shortcut->width() : 0.0f);
    // Recorded before width_for is asked and before the visibility test, so a row outside the
    // visible area still has its wish counted.
    menu::record_width(ui, wanted);
    const float content = menu::width_for(ui).value_or(ui.available_width());
    gui::Response r =
        ui.allocate_exact_size({std::max(wanted, content), kMenuItemHeight}, gui::Sense::click_and_focus());
    menu::navigation_update(ui, r);
    gui::a11y::report(ui, r, gui::Role::Button, item.label, item.ticked);
    // Only the painting is skipped for a hidden row; its space, navigation entry and accessibility
    // report are already in place.
    if (!ui.is_rect_visible(r.rect)) return r;

    const bool focused = r.has_focus && ui.ctx().input([](const gui::InputState& in) { return in.focused; });
    const float t = transition(Easing::EaseOutCubic, ui.ctx(), part_id(r.id, "hover"), theme.reduced_motion, true, 0.1f,
                               (r.hovered || focused) ? 1.0f : 0.0f)
                        .value;
    const gui::Rect rect = r.rect;
    if (t > 0.0f) {
        p.rect_filled({{rect.min.x + 4.0f, rect.min.y + 1.0f}, {rect.max.x - 4.0f, rect.max.y - 1.0f}},
                      gui::CornerRadius::same(6), scale_color(theme.accent_tint, t));
    }
    if (focused) {
        p.rect_stroke({{rect.min.x + 0.5f, rect.min.y + 0.5f}, {rect.max.x - 0.5f, rect.max.y - 0.5f}},
                      gui::CornerRadius::same(4), {1.0f, theme.accent}, gui::StrokeKind::Inside);
    }
    Color32 ink = item.destructive ? theme.danger : theme.text;
    Color32 muted = theme.muted;
    // Comes after the destructive choice so that a disabled row loses its danger colour, and
    // label, icon and shortcut all share one faded ink.
    if (!ui.enabled()) {
        ink = scale_color(theme.muted, 0.5f);
        muted = ink;
    }
    const float cy = rect.center().y;
    // A tick takes the place of the item's own icon, as both use the same slot.
    const KitIcon icon = item.ticked ? KitIcon::Check : item.icon;
    paint_icon(icon, p, {{rect.min.x + 7.0f, cy - 8.0f}, {rect.min.x + 23.0f, cy + 8.0f}}, ink);
    paint_galley(p, label, ink, {rect.min.x + 30.0f, cy - label->height() * 0.5f});
    if (shortcut)
        paint_galley(p, shortcut, muted, {rect.max.x - 9.0f - shortcut->width(), cy - shortcut->height() * 0.5f});
    return r;
}

}  // namespace

float menu_item_wanted_width(float label_width, float shortcut_width) {
    // The 64 matches the offsets in draw_item: 30 before the label, 9 after the shortcut and 25
    // left between them. A label of 100 and a shortcut of 30 want 194, unless kMenuItemMinWidth is
    // larger.
    return std::max(label_width + shortcut_width + 64.0f, kMenuItemMinWidth);
}

gui::Response menu_item(gui::Ui& ui, const MenuItem& item) {
    if (!item.enabled) return ui.add_enabled_ui(false, [&](gui::Ui& off) { return draw_item(off, item); });
    return draw_item(ui, item);
}

}  // namespace orrin::ulvar::kit
