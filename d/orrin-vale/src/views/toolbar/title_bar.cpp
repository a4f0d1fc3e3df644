#include "orrin/vale/views/toolbar/title_bar.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

float title_bar_menus_width(float available, float spacing) {
    const float w = available - kWindowControlsWidth - spacing;
    return std::isfinite(w) ? std::max(w, 0.0f) : 0.0f;
}

void application_menu_bar(gui::Ui& ui, MenuContext& menu) {
    gui::menu::bar(ui, [&](gui::Ui& bar) { kit::menu_bar(bar, [&](gui::Ui& b) { menu_bar_headings(b, menu); }); });
}

void title_bar_drag_area(gui::Ui& ui, const TitleBarInputs& inputs) {
    gui::Context& ctx = ui.ctx();
    ui.style_mut().spacing.interact_size.y = kTitleBarHeight;
    const bool focused = ctx.input([](const gui::InputState& in) { return in.focused; });
    const gui::Sense sense = inputs.custom_frame ? gui::Sense{true, true, false} : gui::Sense::hover();
    const gui::Response area = ui.interact(ui.max_rect(), gui::id_of("brenik-titlebar-drag"), sense);
    if (inputs.custom_frame) {
        if (area.double_clicked) {
            ctx.viewport_command(gui::command::SetMaximized{!inputs.maximized});
        } else if (area.drag_started && ctx.input([](const gui::InputState& in) { return in.pointer.down[0]; })) {
            gui::stop_dragging(ctx);
            if (inputs.drag_hook) {
                (*inputs.drag_hook)();
            } else {
                ctx.viewport_command(gui::command::StartMove{});
            }
        }
    }
    gui::Ui row(ui, gui::UiBuilder{.layout = gui::Layout::left_to_right(gui::Align::Center)});
    title_bar_row(row, inputs, focused);
}

void title_bar_row(gui::Ui& ui, const TitleBarInputs& inputs, bool focused) {
    const float h = ui.style().spacing.item_spacing.x;
    const gui::Rect avail = ui.available_rect();
    const float x0 = avail.min.x;
    const float y0 = avail.min.y;
    const float w = title_bar_menus_width(avail.max.x - avail.min.x, h);
    const gui::Rect cell{{x0, y0}, {x0 + w, y0 + kTitleBarHeight}};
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
        used = std::isfinite(width) ? std::min(w, std::max(width, 0.0f)) : w;
    }
    const float gap = used > 0.0f ? h : 0.0f;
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
    ui.allocate_rect(cell, gui::Sense::hover());
    if (inputs.custom_frame) {
        gui::Ui controls(
            ui, gui::UiBuilder{.max_rect = gui::Rect{{x0 + w + h, y0},
                                                     {x0 + w + h + kWindowControlsWidth, y0 + kTitleBarHeight}}});
        if (kit::window_controls(controls, inputs.colors, inputs.maximized, focused, inputs.labels) &&
            inputs.close_requested) {
            *inputs.close_requested = true;
        }
        ui.allocate_rect(controls.max_rect(), gui::Sense::hover());
    } else {
        ui.add_space(kWindowControlsWidth);
    }
}

std::function<void()> repaint_wake_callback(std::shared_ptr<RepaintTarget> target) {
    return [target = std::move(target)] { target->repaint(); };
}

}  // namespace orrin::vale::app
