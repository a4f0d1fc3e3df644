// The workspace's splits, the details area and the graph toolbar's controls.
#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/split_pane/widget.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/ui_context.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {
constexpr std::uint64_t kWorkspaceSplitSalt = 0x776b2d73706c6974ull;
constexpr std::uint64_t kBrowserSplitSalt = 0x6f762d62726f7773ull;
}  // namespace

void workspace_split_root(gui::Ui& ui, gui::Rect area, const WorkspacePanes& panes, NamedElementList& elements) {
    gui::Ui root(ui, gui::UiBuilder{.max_rect = area, .id = gui::child_id(ui.id(), "workspace-split-root")});
    const gui::Id memory = gui::child_id(root.id(), kWorkspaceSideWidthKey);
    const WorkspaceSplitWidths widths =
        workspace_split_widths(area.max.x - area.min.x, memory_f32_get(ui.ctx(), memory));
    const WorkspaceSplitOptions options = workspace_split_options(widths);
    const kit::SplitPane config{.salt = kWorkspaceSplitSalt,
                                .default_size = options.default_size,
                                .min_primary = options.min_size,
                                .min_secondary = options.room,
                                .side = kit::SplitSide::Left};
    float circuit = widths.circuit;
    kit::split_pane::show(root, config, circuit, panes.circuit, panes.side);
    memory_f32_set(ui.ctx(), memory, workspace_stored_side(widths, circuit));
    const gui::Id handle = gui::child_id(gui::child_id(root.id(), config.salt), "handle");
    if (auto response = gui::previous_response(ui.ctx(), handle)) {
        elements.record("workspace-sidebar-resize", *response);
        elements.record("workbench-inspector-resize", *response);
    }
}

void browser_split_body(gui::Ui& ui, float& width, FunctionRef<void(gui::Ui&)> browser,
                        FunctionRef<void(gui::Ui&)> workspace, gui::Id memory) {
    const kit::SplitPane config{.salt = kBrowserSplitSalt,
                                .default_size = 204.0f,
                                .min_primary = 176.0f,
                                .min_secondary = 820.0f,
                                .side = kit::SplitSide::Left};
    kit::split_pane::show(ui, config, width, browser, workspace);
    if (std::isfinite(width)) memory_f32_set(ui.ctx(), memory, width);
}

void selected_details_area(gui::Ui& ui, const SelectedDetailsKey& key, FunctionRef<void(gui::Ui&)> body) {
    gui::Ui area(ui, gui::UiBuilder{.id = selected_details_id(ui.id(), key)});
    body(area);
}

float graph_zoom_buttons(gui::Ui& ui, float zoom, float lo, float hi) {
    float next = zoom;
    ui.horizontal([&](gui::Ui& row) {
        row.set_item_spacing({2.0f, row.style().spacing.item_spacing.y});
        const std::string_view help = ui::app_key_text(row.ctx(), "graph.zoom_help");
        const auto icon_button = [&](std::uint8_t icon) {
            return kit::button(row, kit::IconButtonOptions{.tooltip = help,
                                                           .icon = static_cast<kit::KitIcon>(icon),
                                                           .badge = kit::BadgeKind::None,
                                                           .variant = kit::ControlVariant::Quiet,
                                                           .size = kit::IconButtonSize::Small});
        };
        if (icon_button(45).clicked()) next = zoom_out(zoom, lo, hi);
        const std::string percent = zoom_percent_text(zoom);
        gui::Response reset = kit::flat_button(row, kit::FlatButtonOptions{.label = percent});
        gui::on_hover_text(row, reset, help);
        if (reset.clicked()) next = zoom_reset(lo, hi);
        if (icon_button(44).clicked()) next = zoom_in(zoom, lo, hi);
    });
    return next;
}

gui::Response add_module_arrow(gui::Ui& ui, bool enabled, FunctionRef<void(gui::Ui&)> menu,
                               NamedElementList& elements) {
    gui::Response response;
    ui.scope(gui::UiBuilder{.enabled = enabled}, [&](gui::Ui& area) {
        const float remembered = area.style().spacing.interact_size.y;
        area.style_mut().spacing.interact_size.y = 28.0f;
        const auto body = [&](gui::Ui& inner) {
            inner.style_mut().spacing.interact_size.y = remembered;
            menu(inner);
        };
        const std::string_view label = ui::app_key_text(area.ctx(), "graph.add");
        const gui::Id id = gui::child_id(area.id(), "add-module-arrow");
        if (gui::menu::inside_menu(area)) {
            response = gui::menu::submenu_button(area, label, body).first;
        } else {
            response = gui::button(area, label);
            gui::menu::popup_on(area, response, id, body);
        }
        const ArrowTriangle t = add_module_triangle(response.rect, area.style().spacing.button_padding.x);
        const gui::Color32 colour = gui::widget_visuals(area.style(), response).fg_stroke.color;
        area.painter().add(gui::Shape{gui::PathShape{{t.a, t.b, t.c}, true, colour, gui::Stroke{}}});
    });
    elements.record("graph-palette", response);
    return response;
}

}  // namespace orrin::vale::workbench
