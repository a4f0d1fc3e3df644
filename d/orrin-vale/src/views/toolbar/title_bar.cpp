/*
 * Lays out the title bar: brand label, menus and window controls, from left to right.
 * title_bar_drag_area sets up the drag region and then hands a child ui to title_bar_row, which
 * reserves room for the controls first and divides the rest between brand and menus. Results go
 * back through optional pointers in TitleBarInputs, and the menus come from menu_bar_headings.
 */
#include "orrin/vale/views/toolbar/title_bar.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/vale/ui/chrome.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

// With no room left, or a width that is not finite, the menus get zero rather than a negative or
// NaN width.
float title_bar_menus_width(float available, float spacing) {
    const float w = available - kWindowControlsWidth - spacing;
    return std::isfinite(w) ? std::max(w, 0.0f) : 0.0f;
}

void application_menu_bar(gui::Ui& ui, MenuContext& menu) {
    gui::menu::bar(ui, [&](gui::Ui& bar) { kit::menu_bar(bar, [&](gui::Ui& b) { menu_bar_headings(b, menu); }); });
}

void title_bar_drag_area(gui::Ui& ui, const TitleBarInputs& inputs) {
    // Set before the child ui is made, so that the row takes over the bar's height.
    ui.style_mut().spacing.interact_size.y = kTitleBarHeight;
    ui::titlebar_drag_area(ui, ui.max_rect(), inputs.custom_frame, inputs.drag_hook);
    gui::Ui row(ui, gui::UiBuilder{.layout = gui::Layout::left_to_right(gui::Align::Center)});
    title_bar_row(row, inputs);
}

void title_bar_row(gui::Ui& ui, const TitleBarInputs& inputs) {
    const float h = ui.style().spacing.item_spacing.x;
    const gui::Rect avail = ui.available_rect();
    const float x0 = avail.min.x;
    const float y0 = avail.min.y;
    const float w = title_bar_menus_width(avail.max.x - avail.min.x, h);
    const gui::Rect cell{{x0, y0}, {x0 + w, y0 + kTitleBarHeight}};
    // Lets content overhang above and below the bar, but cuts it at the cell's sides so it cannot
    // run into the controls.
    const gui::Rect clip = gui::rect_intersect(
        ui.clip_rect(), gui::Rect{{x0, y0 - kMenuOverhang}, {x0 + w, y0 + kTitleBarHeight + kMenuOverhang}});

    float used = 0.0f;
    {
        gui::Ui brand(ui, gui::UiBuilder{.max_rect = cell,
                                         .layout = gui::Layout::left_to_right(gui::Align::Center),
                                         .id_salt = 0x6272616e64ull,
                                         .clip = clip});
        const gui::Response r = gui::label(brand, "Orrin Vale");
        if (inputs.brand_response) *inputs.brand_response = r;
        const float width = brand.min_rect().max.x - brand.min_rect().min.x;
        // An unmeasurable brand counts as filling the cell, which leaves the menus no width.
        used = std::isfinite(width) ? std::min(w, std::max(width, 0.0f)) : w;
    }
    const float gap = used > 0.0f ? h : 0.0f;
    // With x0 at 0, w 600, a brand 80 wide and spacing 8, the menus start at 88; the minimum keeps
    // the start inside the cell.
    const float m = std::min(x0 + w, x0 + used + gap);
    {
        gui::Rect menus_clip = clip;
        menus_clip.min.x = std::max(menus_clip.min.x, m);
        gui::Ui menus(ui, gui::UiBuilder{.max_rect = gui::Rect{{m, y0}, {x0 + w, y0 + kTitleBarHeight}},
                                         .layout = gui::Layout::left_to_right(gui::Align::Center),
                                         .id_salt = 0x6d656e7573ull,
                                         .clip = menus_clip});
        if (inputs.menu) application_menu_bar(menus, *inputs.menu);
    }
    // Claimed before the controls, which in the frameless case are placed in this same ui.
    ui.allocate_rect(cell, gui::Sense::hover());
    bool close = false;
    if (inputs.custom_frame) {
        gui::Ui controls(
            ui, gui::UiBuilder{.max_rect = gui::Rect{{x0 + w + h, y0},
                                                     {x0 + w + h + kWindowControlsWidth, y0 + kTitleBarHeight}}});
        ui::titlebar_controls(controls, true, inputs.labels, close);
        ui.allocate_rect(controls.max_rect(), gui::Sense::hover());
    } else {
        ui::titlebar_controls(ui, false, inputs.labels, close);
    }
    // Only ever raised here, so the caller has to clear it.
    if (close && inputs.close_requested) *inputs.close_requested = true;
}

// The callback shares ownership, so the target lives as long as any copy of it. The target must
// not be null, since it is dereferenced without a test.
std::function<void()> repaint_wake_callback(std::shared_ptr<RepaintTarget> target) {
    return [target = std::move(target)] { target->repaint(); };
}

}  // namespace orrin::vale::app
