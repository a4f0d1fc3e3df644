// The workspace's splits, the details area and the graph toolbar's controls.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/split_pane/widget.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/effects/strip.hpp"
#include "orrin/vale/workbench/ui_context.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {
constexpr std::uint64_t kWorkspaceSplitSalt = 0x776b2d73706c6974ull;
constexpr std::uint64_t kBrowserSplitSalt = 0x6f762d62726f7773ull;
}  // namespace

// The split works on the circuit's width, but memory holds the side column's. When the window
// grows, the circuit therefore takes the new room and the side stays as it was, within the limits.
void workspace_split_root(gui::Ui& ui, gui::Rect area, const WorkspacePanes& panes, NamedElementList& elements) {
    gui::Ui root(ui, gui::UiBuilder{.max_rect = area, .id = gui::child_id(ui.id(), "workspace-split-root")});
    const gui::Id memory = gui::child_id(root.id(), kWorkspaceSideWidthKey);
    // Worked out afresh on each pass from the area and the stored side. Without a stored value,
    // the default for this width is used.
    const WorkspaceSplitWidths widths =
        workspace_split_widths(area.max.x - area.min.x, memory_f32_get(ui.ctx(), memory));
    const WorkspaceSplitOptions options = workspace_split_options(widths);
    const kit::SplitPane config{.salt = kWorkspaceSplitSalt,
                                .default_size = options.default_size,
                                .min_primary = options.min_size,
                                .min_secondary = options.room,
                                .side = kit::SplitSide::Left};
    // A local that the split may change while it is shown; it has to be read back afterwards.
    float circuit = widths.circuit;
    const kit::split_pane::Shown shown = kit::split_pane::show_panes(
        root, config, circuit, [&](gui::Ui& pane, gui::Rect) { panes.circuit(pane); },
        [&](gui::Ui& pane, gui::Rect) { panes.side(pane); });
    // Uses the same widths as above, so turning the circuit back into a side matches how it was
    // derived.
    memory_f32_set(ui.ctx(), memory, workspace_stored_side(widths, circuit));
    if (shown.handle_rect) {
        // The one handle is recorded under two names, so a lookup by either finds it.
        elements.record("workspace-sidebar-resize", shown.handle);
        elements.record("workbench-inspector-resize", shown.handle);
    }
}

void workspace_sidebar_column(gui::Ui& ui, const SidebarPanes& panes, NamedElementList& elements) {
    const gui::Id memory = gui::child_id(ui.id(), kMonitorHeightKey);
    // Taken before the split uses up any room, so the default depends on the whole column's
    // height.
    const float fallback = workspace_monitor_default(ui.available_size().y);
    const std::optional<float> stored = memory_f32_get(ui.ctx(), memory);
    // A stored height that is NaN or infinite is ignored in favour of the default.
    float height = stored && std::isfinite(*stored) ? *stored : fallback;
    const kit::SplitPane config{.salt = gui::salt(kMonitorHeightKey),
                                .default_size = std::isfinite(fallback) ? std::max(fallback, 48.0f) : 240.0f,
                                .min_primary = 120.0f,
                                .min_secondary = 100.0f,
                                .side = kit::SplitSide::Top};
    const kit::split_pane::Shown shown = kit::split_pane::show_panes(
        ui, config, height, [&](gui::Ui& pane, gui::Rect r) { panes.monitor(pane, r, elements); },
        [&](gui::Ui& pane, gui::Rect r) { panes.inspector(pane, r, elements); });
    // The size the split drew, so a stored value out of bounds is not kept.
    memory_f32_set(ui.ctx(), memory, shown.primary.height());
    if (shown.handle_rect) elements.record("workspace-monitor-resize", shown.handle);
}

// Draws the pane's background, then its content in a pixel-aligned region, and returns a response
// that covers the whole region.
gui::Response workspace_pane_frame(gui::Ui& ui, gui::Rect pane, std::string_view id,
                                   FunctionRef<void(gui::Ui&)> content) {
    ui.painter().rect_filled(pane, gui::CornerRadius{}, kit::theme_for_ui(ui).background);
    const float ppp = ui.ctx().input([](const gui::InputState& s) { return s.pixels_per_point; });
    // The background fills the pane as given, while the content and the returned bounds use the
    // rectangle rounded out to whole pixels.
    const gui::Rect aligned = pixel_aligned(pane, ppp);
    const gui::Id region = gui::child_id(ui.id(), id);
    kit::split_pane::pane_region(ui, aligned, region, content);
    // Senses hovering only, and has an id below the region's own so that the two do not share one.
    return ui.interact(aligned, gui::child_id(region, "bounds"), gui::Sense::hover());
}

// The width belongs to the caller and is passed to the split by reference; memory gets a copy
// afterwards.
void browser_split_body(gui::Ui& ui, float& width, FunctionRef<void(gui::Ui&)> browser,
                        FunctionRef<void(gui::Ui&)> workspace, gui::Id memory) {
    const kit::SplitPane config{.salt = kBrowserSplitSalt,
                                .default_size = 204.0f,
                                .min_primary = 176.0f,
                                .min_secondary = 820.0f,
                                .side = kit::SplitSide::Left};
    kit::split_pane::show(ui, config, width, browser, workspace);
    // A NaN or infinite width is not stored, so the last good value stays in memory.
    if (std::isfinite(width)) memory_f32_set(ui.ctx(), memory, width);
}

void workspace_monitor_pane(gui::Ui& ui, gui::Rect pane, const ScopeInput& scope, NamedElementList& elements) {
    workspace_pane_frame(ui, pane, "workspace-monitor-pane", [&](gui::Ui& inner) {
        // Read inside the frame, so the scope is sized to the framed region rather than to the
        // surrounding Ui.
        const gui::Vec2 avail = inner.available_size();
        elements.record("output-oscilloscope", output_scope(inner, scope, avail.x, avail.y));
    });
}

void workspace_inspector_pane(gui::Ui& ui, gui::Rect pane, const FunctionRef<void(gui::Ui&)>* details,
                              NamedElementList& elements) {
    workspace_pane_frame(ui, pane, "workspace-inspector-pane", [&](gui::Ui& inner) {
        // Without details the pane still gets its background, but no inspector panel is recorded.
        if (!details) return;
        // Taken before the body is drawn. The recorded bounds are the whole inner area, with the
        // 10-point margin included.
        const gui::Rect area = inner.max_rect();
        gui::Frame frame = gui::Frame::none();
        frame.inner_margin = gui::Margin::same(10.0f);
        frame.show(inner, [&](gui::Ui& body) { (*details)(body); });
        const float ppp = ui.ctx().input([](const gui::InputState& s) { return s.pixels_per_point; });
        elements.record(
            "sound-module-inspector-panel",
            inner.interact(pixel_aligned(area, ppp), gui::child_id(inner.id(), "sound-module-inspector-bounds"),
                           gui::Sense::hover()));
    });
}

// The id is derived from the selection, the flag and the language, so a change in any of them
// normally gives the area, and the ids derived from it, a new identity.
void selected_details_area(gui::Ui& ui, const SelectedDetailsKey& key, FunctionRef<void(gui::Ui&)> body) {
    // Allocated in the parent, so a frame around the area keeps its size.
    ui.scope(gui::UiBuilder{.id = selected_details_id(ui.id(), key)}, [&](gui::Ui& area) { body(area); });
}

// Returns the zoom to use next and stores nothing, so the caller has to keep the result. Without a
// click, the zoom comes back unchanged, even when it lies outside the limits.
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
        // Each button starts from the zoom passed in, not from next, so steps do not add up within
        // one pass; a later click would replace an earlier one.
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
    // Filled in by the callback below, which has to run before the response is recorded and
    // returned.
    gui::Response response;
    ui.scope(gui::UiBuilder{.enabled = enabled}, [&](gui::Ui& area) {
        // Saved before the height is changed for the button, so that the menu can be given the
        // usual one.
        const float remembered = area.style().spacing.interact_size.y;
        area.style_mut().spacing.interact_size.y = 28.0f;
        const auto body = [&](gui::Ui& inner) {
            // Puts the usual height back inside the menu, which would otherwise be at risk of
            // taking over the button's 28 points.
            inner.style_mut().spacing.interact_size.y = remembered;
            menu(inner);
        };
        const std::string_view label = ui::app_key_text(area.ctx(), "graph.add");
        const gui::Id id = gui::child_id(area.id(), "add-module-arrow");
        // Inside another menu the control becomes a submenu entry; elsewhere it is a button with a
        // popup of its own. Both run the same body.
        if (gui::menu::inside_menu(area)) {
            response = gui::menu::submenu_button(area, label, body).first;
        } else {
            // Room for the triangle after the text: the padding, 12 points and the padding.
            const gui::Style& style = area.style();
            const float text =
                area.ctx().fonts().layout_text(label, gui::font_for(style, gui::TextStyle::Button))->width();
            // A text 60 points wide with a padding of 8 needs at least 88.
            const gui::Vec2 least{text + 2.0f * style.spacing.button_padding.x + 12.0f, 0.0f};
            response = gui::button(area, {.text = label, .min_size = least});
            gui::menu::popup_on(area, response, id, body);
        }
        // Placed from the response's rectangle, so the button has to be laid out first. Both kinds
        // of button get the triangle.
        const ArrowTriangle t = add_module_triangle(response.rect, area.style().spacing.button_padding.x);
        const gui::Color32 colour = gui::widget_visuals(area.style(), response).fg_stroke.color;
        std::vector<gui::Pos2> corners = area.painter().spare_points();
        // Replaces whatever the vector held, so the path has exactly these three corners.
        corners.assign({t.a, t.b, t.c});
        area.painter().add(gui::Shape{gui::PathShape{std::move(corners), true, colour, gui::Stroke{}}});
    });
    elements.record("graph-palette", response);
    return response;
}

namespace {
// The frame's style with solid bars, made again only when the style changes.
struct SolidBarsStyle {
    // Holding the pointer keeps the style alive, so its address cannot be reused by another style
    // and mistaken for the cached one.
    std::shared_ptr<const gui::Style> base;
    std::shared_ptr<const gui::Style> solid;
};
}  // namespace

void effect_chain_overview_host(gui::Ui& ui, const sound_design::EditSession& session, EffectPageState& state,
                                bool editable, PanelOutput& output, float height) {
    const std::shared_ptr<const gui::Style> solid = ui.ctx().memory().update<SolidBarsStyle>(
        gui::id_of("effect-chain-overview-host-style"), [&](SolidBarsStyle& cached) {
            // Compares pointers, not contents, which is cheap enough for each pass. An empty cache
            // has a null base, so the first pass makes the copy.
            if (cached.base != ui.style_ptr()) {
                // A copy, because the original is shared and changing it would affect the other
                // places that use it.
                auto style = std::make_shared<gui::Style>(ui.style());
                style->spacing.scroll.floating = false;
                cached = {ui.style_ptr(), std::move(style)};
            }
            return cached.solid;
        });
    // NaN and infinite heights become the maximum. Only the upper end is limited, so a small
    // height is passed on as it is.
    const float clamped =
        std::isfinite(height) ? std::min(height, kEffectOverviewHostMaxHeight) : kEffectOverviewHostMaxHeight;
    // The solid bars are set on a child Ui, so widgets drawn later in the parent keep their own
    // style.
    ui.scope(gui::UiBuilder{}, [&](gui::Ui& host) {
        host.set_style(solid);
        effect_chain_overview(host, session, state, editable, output, clamped);
    });
}

}  // namespace orrin::vale::workbench
