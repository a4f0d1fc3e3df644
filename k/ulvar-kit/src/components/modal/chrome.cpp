/*
 * Draws the fixed parts of a dialog, the header band and the footer band, and holds the helpers
 * that open and close its overlay. The footer measures itself and stores its height in the
 * context's temporary data, where remembered_footer finds it for the next layout. overlay_start
 * must run before the overlay is shown, and its result goes to overlay_end afterwards, which
 * compares sizes and decides whether Escape or the backdrop may dismiss the dialog.
 */
#include "orrin/ulvar/kit/components/modal/chrome.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {

namespace {

struct BadgeColors {
    gui::Color32 fill;
    gui::Color32 stroke;
    gui::Color32 icon;
};

// Neutral returns early with plain theme colours; the other kinds tint surface and border with one
// tone, at a larger share in dark themes. A kind with no case of its own keeps accent_strong.
BadgeColors badge_colors(const Theme& theme, BadgeKind kind) {
    const bool dark = theme.dark;
    gui::Color32 c = theme.accent_strong;
    switch (kind) {
        case BadgeKind::Neutral:
            return {dark ? mix_color(theme.surface, theme.raised, 0.55f) : theme.surface, theme.border, theme.muted};
        case BadgeKind::Success: c = theme.success; break;
        case BadgeKind::Warning: c = theme.warning; break;
        case BadgeKind::Danger: c = theme.danger; break;
        default: break;
    }
    return {mix_color(theme.surface, c, dark ? 0.15f : 0.09f), mix_color(theme.border, c, dark ? 0.34f : 0.24f), c};
}

}  // namespace

// Returns the band's measured height so the caller can subtract it from the dialog's height.
// closed is set to true or left alone, so a close asked for elsewhere survives.
float paint_sheet_frame(gui::Ui& ui, const Theme& theme, const ModalOptions& header, bool& closed, float width) {
    const gui::Frame band = dialog_chrome::plain_frame(
        {20.0f, 16.0f, 15.0f, 13.0f}, theme.dark ? mix_color(theme.raised, theme.surface, 0.24f) : theme.raised,
        {12, 12, 0, 0});
    const bool badge = header.badge_kind != BadgeKind::None;
    const auto shown = band.show(ui, [&](gui::Ui& inner) {
        inner.set_width(std::max(width - 36.0f, 40.0f));
        inner.horizontal([&](gui::Ui& row) {
            const float sx = row.spacing().item_spacing.x;
            if (badge) {
                const gui::Response tile = row.allocate_exact_size({34.0f, 34.0f}, gui::Sense::hover());
                const BadgeColors colors = badge_colors(theme, header.badge_kind);
                const auto radius = gui::CornerRadius::same(8);
                row.painter().rect_filled(tile.rect, radius, colors.fill);
                row.painter().rect_stroke(tile.rect, radius, {1.0f, colors.stroke}, gui::StrokeKind::Inside);
                const gui::Pos2 c = tile.rect.center();
                paint_icon(header.icon, row.painter(), {{c.x - 8.25f, c.y - 8.25f}, {c.x + 8.25f, c.y + 8.25f}},
                           colors.icon);
                row.add_space(8.0f);
            }
            // Room left for the text: 36 is the band's side margins, and 44 covers the 34 tile and
            // the 8 space with 2 over, plus two item gaps. With width 480, sx 8, a badge and a
            // close button it is 480 - 36 - 38 - 60 = 346; 32 is the floor.
            const float tw = std::max(
                width - 36.0f - (header.show_close ? 30.0f + sx : 0.0f) - (badge ? 2.0f * sx + 44.0f : 0.0f), 32.0f);
            row.scope(gui::UiBuilder{.layout = gui::Layout::top_down()}, [&](gui::Ui& column) {
                column.set_width(tw);
                column.set_item_spacing({column.spacing().item_spacing.x, 2.0f});
                gui::label(column, header.title, {.size = 15.5f, .color = theme.text});
                if (header.description) gui::label(column, *header.description, {.size = 12.0f, .color = theme.muted});
            });
            if (header.show_close) {
                const gui::Response close = button(row, {.tooltip = header.close_label,
                                                         .icon = KitIcon::Close,
                                                         .variant = ControlVariant::Quiet,
                                                         .size = IconButtonSize::Medium});
                if (close.clicked()) closed = true;
            }
        });
    });
    return shown.response.rect.height();
}

namespace dialog_chrome {

gui::Frame plain_frame(gui::Margin margin, gui::Color32 fill, gui::CornerRadius radius) {
    gui::Frame frame = gui::Frame::none();
    frame.inner_margin = margin;
    frame.fill = fill;
    frame.corner_radius = radius;
    return frame;
}

void divider(gui::Ui& ui, float width, gui::Color32 color) {
    const gui::Response strip = ui.allocate_exact_size({width, 1.0f}, gui::Sense::hover());
    const float y = strip.rect.center().y;
    ui.painter().line_segment({strip.rect.min.x, y}, {strip.rect.max.x, y}, {1.0f, color});
}

float remembered_footer(gui::Context& ctx, gui::Id key, float fallback) {
    return ctx_get_temp<float>(ctx, key).value_or(fallback);
}

void footer_band(gui::Ui& ui, const FooterBand& band, DialogContents footer) {
    divider(ui, band.card_width, band.divider);
    const gui::Frame frame = plain_frame(band.margin, band.fill, {0, 0, 12, 12});
    const auto shown = frame.show(ui, [&](gui::Ui& inner) {
        inner.set_item_spacing(band.item_spacing);
        const float row_height = std::max(inner.spacing().interact_size.y, 28.0f);
        const gui::Pos2 at = inner.available_rect().min;
        // The room reaches at least row_height below its top, even where the parent rect ends
        // sooner.
        const gui::Rect room{at, {at.x + band.row_width, std::max(inner.max_rect().max.y, at.y + row_height)}};
        inner.scope(gui::UiBuilder{.max_rect = room, .layout = gui::Layout::top_down()}, [&](gui::Ui& row) {
            row.set_width(band.row_width);
            row.set_min_height(row_height);
            footer(row);
        });
    });
    gui::Context& ctx = ui.ctx();
    // The extra 1 is the divider, drawn outside the frame.
    const float height = std::max(shown.response.rect.height() + 1.0f, band.min_height);
    const auto before = ctx_get_temp<float>(ctx, band.height_key);
    if (!before || std::fabs(height - *before) > 0.5f) {
        ctx_insert_temp<float>(ctx, band.height_key, height);
        // With nothing stored yet, this frame was laid out with the caller's fallback, which has
        // to equal min_height for this test to hold. A first height of 70 against 54 asks for a
        // repaint; 54 is stored without one.
        if (std::fabs(height - before.value_or(band.min_height)) > 0.5f) ctx.request_repaint();
    }
}

// Taken before the contents run, so a popup that closes during the frame still counts as open in
// overlay_end.
OverlayStart overlay_start(gui::Context& ctx, gui::Id layer) {
    return {gui::any_popup_open(ctx), gui::Area::remembered_size(ctx, layer)};
}

gui::Modal overlay(gui::Context& ctx, gui::Id layer, gui::Vec2 offset) {
    gui::Modal m(layer);
    m.anchor(gui::Align2::center_center(), offset)
        .constrain_to(ctx.screen_rect())
        .backdrop_color({0, 0, 0, 0})
        .frame(gui::Frame::none());
    return m;
}

OverlayEnd overlay_end(gui::Context& ctx, const OverlayStart& start, gui::Rect shown, bool top, bool close_on_escape,
                       bool close_on_backdrop) {
    OverlayEnd end;
    // An open popup keeps Escape from closing the dialog beneath it; a dialog that is not on top
    // ignores the key too.
    end.escape = top && close_on_escape && !start.popup_open && ctx_escape_pressed(ctx);
    // With no remembered size there is nothing to compare, and backdrop dismissal stays off for
    // that frame.
    if (start.previous_size) {
        if (std::fabs(shown.width() - start.previous_size->x) > 0.5f ||
            std::fabs(shown.height() - start.previous_size->y) > 0.5f) {
            ctx.request_repaint();
        }
        end.backdrop_open = top && close_on_backdrop && !start.popup_open;
    }
    return end;
}

}  // namespace dialog_chrome
}  // namespace orrin::ulvar::kit
