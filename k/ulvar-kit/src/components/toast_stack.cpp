/*
 * Draws a column of notification cards in a foreground area anchored to a screen corner or the
 * bottom centre. Each pass builds the cards from the caller's toasts and collects clicks into a
 * list that is returned. The toast list itself is left untouched, so the caller has to run the
 * action or remove the toast in answer to an event.
 */
#include "orrin/ulvar/kit/components/toast_stack.hpp"

#include <algorithm>

#include "item_spacing.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"

namespace orrin::ulvar::kit {

namespace {

KitIcon toast_icon(ToastKind kind) {
    switch (kind) {
        case ToastKind::Success: return KitIcon::Check;
        case ToastKind::Warning: return KitIcon::Warning;
        case ToastKind::Danger: return KitIcon::AlertCircle;
        default: return KitIcon::Info;
    }
}

void icon_badge(gui::Ui& row, const Theme& theme, ToastKind kind, gui::Color32 kc) {
    const bool d = theme.dark;
    const gui::Rect r = row.allocate_exact_size({26.0f, 26.0f}, gui::Sense::hover()).rect;
    row.painter().rect(gui::RectShape{r,
                                      gui::CornerRadius::same(8),
                                      mix_color(theme.raised, kc, d ? 0.18f : 0.11f),
                                      {1.0f, mix_color(theme.border, kc, d ? 0.4f : 0.3f)},
                                      gui::StrokeKind::Inside});
    const gui::Pos2 c = r.center();
    paint_icon(toast_icon(kind), row.painter(), {{c.x - 7.25f, c.y - 7.25f}, {c.x + 7.25f, c.y + 7.25f}}, kc);
}

// Builds one card: badge, then a text column, then the optional close button, all inside a frame
// tinted by kind. Clicks are appended to events, with code 0 for the action button and 1 for the
// close button, together with the toast's id.
void card(gui::Ui& ui, const Theme& theme, const Toast& toast, std::vector<ToastEvent>& events) {
    const bool d = theme.dark;
    const gui::Color32 kc = toast_color(theme, toast.kind);
    gui::Frame frame;
    frame.fill = theme.raised;
    frame.stroke = {1.0f, mix_color(theme.border, kc, d ? 0.34f : 0.24f)};
    frame.corner_radius = gui::CornerRadius::same(11);
    frame.inner_margin = {12.0f, 10.0f, 11.0f, 11.0f};
    frame.shadow = d ? gui::Shadow{{0.0f, 18.0f}, 44.0f, 0.0f, {0, 0, 0, 168}}
                     : gui::Shadow{{0.0f, 14.0f}, 36.0f, 0.0f, {0, 0, 0, 36}};
    const auto shown = frame.show(ui, [&](gui::Ui& inner) {
        inner.with_layout(gui::Layout::left_to_right(gui::Align::Min), [&](gui::Ui& row) {
            icon_badge(row, theme, toast.kind, kc);
            // Measured after the badge is placed, so it is the space that remains. With 300 left,
            // a dismissible toast gives its text 272; with 60 left, the floor of 48 applies
            // instead of 32.
            const float width = std::max(row.available_width() - (toast.dismissible ? 28.0f : 0.0f), 48.0f);
            // The 28 points kept for the close button: 4 of space and the 24-point button.
            set_item_spacing_cached(row, {4.0f, row.spacing().item_spacing.y});
            row.with_layout(gui::Layout::top_down(), [&](gui::Ui& column) {
                column.set_width(width);
                set_item_spacing_cached(column, {column.spacing().item_spacing.x, 3.0f});
                gui::label(column, toast.title, {.size = 12.5f, .color = theme.text});
                std::string_view rest = toast.message;
                // One label per line. "a\r\n\r\nb" gives "a", an empty line and "b". A final
                // newline adds no extra label, because rest is then empty and the loop ends.
                while (!rest.empty()) {
                    const std::size_t end = rest.find('\n');
                    std::string_view line = rest.substr(0, end);
                    // The carriage return is dropped just where a newline follows it; one at the
                    // very end of the message stays in the text.
                    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
                    gui::label(column, line, {.size = 11.5f, .color = theme.muted});
                    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
                }
                if (toast.action && flat_button(column, {.label = *toast.action}).clicked()) {
                    events.push_back({0, toast.id});
                }
            });
            if (toast.dismissible) {
                const std::string_view tip = kit_text(active_kit_language(row.ctx()), "notification.dismiss");
                if (button(row, {.tooltip = tip, .icon = KitIcon::Close, .size = IconButtonSize::Small}).clicked()) {
                    events.push_back({1, toast.id});
                }
            }
        });
    });
    // The card's rectangle is known once its content has been laid out, so the highlight comes
    // last and lies over the frame's fill.
    paint_top_highlight(ui.painter(), shown.response.rect, gui::CornerRadius::same(11),
                        d ? gui::Color32{24, 24, 24, 24} : gui::Color32{150, 150, 150, 150});
}

}  // namespace

gui::Color32 toast_color(const Theme& theme, ToastKind kind) {
    switch (kind) {
        case ToastKind::Info: return theme.accent_strong;
        case ToastKind::Success: return theme.success;
        case ToastKind::Warning: return theme.warning;
        case ToastKind::Danger: return theme.danger;
        default: return theme.muted;
    }
}

// Leaves 32 of the screen free but doesn't go below 160 unless max_width is smaller. With
// max_width 360, a screen of 400 gives 360, one of 300 gives 268 and one of 150 gives 160.
float toast_stack_width(float screen_width, float max_width) {
    return std::min(max_width, std::max(screen_width - 32.0f, 160.0f));
}

std::vector<ToastEvent> ToastStack::show(gui::Context& ctx, const ToastStackConfig& config,
                                         std::span<const Toast> toasts) {
    std::vector<ToastEvent> events;
    // With nothing to show, no area is created at all.
    if (toasts.empty()) return events;
    const Theme theme = theme_for_ctx(ctx);
    const gui::Rect s = ctx.screen_rect();
    const float w = toast_stack_width(s.width(), config.max_width);
    // Used by the two bottom anchors. The top anchor has its own default of 54, and a custom
    // margin replaces either.
    const float m = config.custom_margin ? config.margin : 40.0f;
    gui::Area area(config.area_id);
    area.order(gui::Order::Foreground);
    switch (config.anchor) {
        // Placed by its left edge, computed from the width. On a screen from 0 to 150 the width is
        // 160, so 150 - 160 - 16 = -26 is raised to 8 and the left side stays on screen.
        case ToastAnchor::TopRight:
            area.fixed_pos({std::max(s.min.x + 8.0f, s.max.x - w - 16.0f),
                            s.min.y + (config.custom_margin ? config.margin : 54.0f)});
            break;
        case ToastAnchor::BottomCentre: area.anchor(gui::Align2::center_bottom(), {0.0f, -m}); break;
        default: area.anchor(gui::Align2::right_bottom(), {-16.0f, -m}); break;
    }
    area.show(ctx, [&](gui::Ui& ui) {
        // Asks for the measuring pass to be discarded, so the stack isn't presented before its
        // size is known.
        if (ui.is_sizing_pass()) ctx.request_discard("measure ulvar_kit::ToastStack before presenting");
        ui.set_width(w);
        set_item_spacing_cached(ui, {ui.spacing().item_spacing.x, 8.0f});
        for (std::size_t i = 0; i < toasts.size(); ++i) {
            // Adding the index keeps two toasts with the same id in separate scopes. A toast's
            // salt therefore also changes when its position in the list does.
            ui.scope(gui::UiBuilder{.id_salt = gui::salt(toasts[i].id, static_cast<std::uint64_t>(i))},
                     [&](gui::Ui& child) { card(child, theme, toasts[i], events); });
        }
    });
    return events;
}

}  // namespace orrin::ulvar::kit
