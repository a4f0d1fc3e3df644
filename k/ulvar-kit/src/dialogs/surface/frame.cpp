/*
 * Paints the shared parts of dialog surfaces: the status tile, the titled header and the footer
 * band. One status number drives the colours, with 1 as the accent, 2 to 4 as success, warning and
 * danger, and other values as neutral. The header reuses the tile at a smaller size and reports
 * its close button through a reference, while the footer passes its content on to dialog_chrome.
 */
#include "orrin/ulvar/kit/dialogs/surface/frame.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/modal/chrome.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"

namespace orrin::ulvar::kit {

namespace {

struct TileColors {
    gui::Color32 fill;
    gui::Color32 outline;
    gui::Color32 glyph;
};

// Status 1 tints from accent but draws its glyph in accent_strong, so it cannot share the branch
// for 2 to 4, where one colour serves all three parts. Anything else, 0 included, gets the neutral
// tile.
TileColors tile_colors(const Theme& theme, std::uint8_t status) {
    const bool dark = theme.dark;
    if (status == 1) {
        return {mix_color(theme.surface, theme.accent, dark ? 0.18f : 0.10f),
                mix_color(theme.border, theme.accent, dark ? 0.42f : 0.28f), theme.accent_strong};
    }
    if (status >= 2 && status <= 4) {
        const gui::Color32 c = status_color(theme, status);
        return {mix_color(theme.surface, c, dark ? 0.15f : 0.085f), mix_color(theme.border, c, dark ? 0.34f : 0.22f),
                c};
    }
    return {dark ? mix_color(theme.surface, theme.raised, 0.45f) : theme.surface, theme.border, theme.muted};
}

}  // namespace

gui::Color32 status_color(const Theme& theme, std::uint8_t status) {
    switch (status) {
        case 1: return theme.accent_strong;
        case 2: return theme.success;
        case 3: return theme.warning;
        case 4: return theme.danger;
        default: return theme.muted;
    }
}

// Reserves a square of the given size, paints the tile in it and returns its rectangle. phase
// matters only while spinning.
gui::Rect paint_status_tile(gui::Ui& ui, const Theme& theme, AboutIcon icon, std::uint8_t status, bool spinning,
                            float size, float phase) {
    const gui::Rect rect = ui.allocate_exact_size({size, size}, gui::Sense::hover()).rect;
    // Painting is clipped to 4 beyond the tile, so a custom icon painter cannot draw over its
    // neighbours.
    const gui::Rect grown{{rect.min.x - 4.0f, rect.min.y - 4.0f}, {rect.max.x + 4.0f, rect.max.y + 4.0f}};
    gui::Painter p = ui.painter().with_clip(grown);
    // NaN and out-of-range values are dealt with before the cast, because converting them to an
    // 8-bit integer is undefined.
    const float r = std::isnan(size) ? 0.0f : std::clamp(0.24f * size, 0.0f, 255.0f);
    const auto whole = static_cast<std::uint8_t>(r);
    // The radius is a whole number from 8 to 16: a tile of 66 gets 15, one of 38 gets 9, one of 30
    // is raised from 7 to 8 and one of 100 is cut from 24 to 16.
    const auto radius = gui::CornerRadius::same(whole < 9 ? 8 : std::min<std::uint8_t>(whole, 16));
    const TileColors colors = tile_colors(theme, status);
    p.rect_filled(rect, radius, colors.fill);
    p.rect_stroke(rect, radius, {1.0f, colors.outline}, gui::StrokeKind::Inside);
    // Pulls the highlight in from both sides so that it stays clear of the rounded corners.
    const float inset = std::max(0.24f * size, 6.0f);
    const std::uint8_t a = theme.dark ? 22 : 180;
    p.line_segment({rect.min.x + inset, rect.min.y + 1.5f}, {rect.max.x - inset, rect.min.y + 1.5f},
                   {1.0f, {a, a, a, a}});
    const gui::Pos2 c = rect.center();
    if (spinning) {
        constexpr float kSweep = 0.56f * std::numbers::pi_v<float>;
        // The quarter turn taken off puts phase 0 at the top of the circle; each unit of phase is
        // one full turn.
        const float start = phase * 2.0f * std::numbers::pi_v<float> - std::numbers::pi_v<float> / 2.0f;
        std::vector<gui::Pos2> arc;
        arc.reserve(17);
        // Sixteen steps need 17 points, which is what was reserved. Together they span about 101
        // degrees.
        for (int i = 0; i <= 16; ++i) {
            const float angle = start + kSweep * static_cast<float>(i) / 16.0f;
            arc.push_back({c.x + 0.44f * size * std::cos(angle), c.y + 0.44f * size * std::sin(angle)});
        }
        p.path(std::move(arc), false, {}, {colors.glyph.a == 0 ? 0.0f : 1.6f, colors.glyph});
    }
    // A custom painter gets the tile less 6 on each side and no colours, so status then shows only
    // in the fill and outline. A kit icon is tinted with the glyph colour.
    if (icon.painter != nullptr) {
        icon.painter->paint(p, {{rect.min.x + 6.0f, rect.min.y + 6.0f}, {rect.max.x - 6.0f, rect.max.y - 6.0f}});
    } else {
        const float half = 0.23f * size;
        paint_icon(icon.icon, p, {{c.x - half, c.y - half}, {c.x + half, c.y + half}}, colors.glyph);
    }
    return rect;
}

namespace dialog_frame {

// Draws the tile, the titles and an optional close button, then the divider. The first value
// returned is the band's height plus 1 for that divider.
std::pair<float, float> header(gui::Ui& ui, const SheetTitled& header, const Theme& theme, std::string_view close_label,
                               bool& closed, float width) {
    const gui::Frame band = dialog_chrome::plain_frame(
        {22.0f, 16.0f, 16.0f, 14.0f}, theme.dark ? mix_color(theme.raised, theme.surface, 0.24f) : theme.raised,
        {12, 12, 0, 0});
    const auto shown = band.show(ui, [&](gui::Ui& inner) {
        // 38 is the frame's side margins, 22 and 16; setting the inner width this way makes the
        // band come out at the full width.
        inner.set_width(std::max(width - 38.0f, 40.0f));
        inner.horizontal([&](gui::Ui& row) {
            row.set_item_spacing({12.0f, row.spacing().item_spacing.y});
            // This tile and the gap after it make up the 50 taken off below. A closable header 480
            // wide leaves 480 - 38 - 50 - 40 = 352 for the titles.
            paint_status_tile(row, theme, {nullptr, header.icon}, header.status, false, 38.0f, 0.0f);
            // The close button takes 28 and its gap 12: 40, so the row keeps within the band.
            const float tw = std::max(width - 38.0f - 50.0f - (header.closable ? 40.0f : 0.0f), 60.0f);
            row.scope(gui::UiBuilder{.layout = gui::Layout::top_down()}, [&](gui::Ui& column) {
                column.set_width(tw);
                column.set_item_spacing({column.spacing().item_spacing.x, 2.0f});
                gui::label(column, header.title, {.size = 15.5f, .color = theme.text});
                if (header.subtitle) gui::label(column, *header.subtitle, {.size = 12.0f, .color = theme.muted});
            });
            if (header.closable) {
                const gui::Response close = button(row, {.tooltip = close_label,
                                                         .icon = KitIcon::Close,
                                                         .variant = ControlVariant::Quiet,
                                                         .size = IconButtonSize::Medium});
                // Only ever set to true, so a close already recorded by the caller is kept.
                if (close.clicked()) closed = true;
            }
        });
    });
    dialog_chrome::divider(ui, width, theme.border);
    return {shown.response.rect.height() + 1.0f, 14.0f};
}

// Passes the footer's content to the shared band with this dialog's colours and a minimum height
// of 58; the dark theme blends its fill from background towards surface.
void show(gui::Context& /*ctx*/, gui::Ui& ui, gui::Id footer_id, const Theme& theme, DialogContents footer, float width,
          float body_width, gui::Vec2 item_spacing) {
    dialog_chrome::footer_band(ui,
                               {.height_key = footer_id,
                                .margin = {22.0f, 22.0f, 13.0f, 13.0f},
                                .fill = theme.dark ? mix_color(theme.background, theme.surface, 0.48f) : theme.surface,
                                .divider = theme.border,
                                .card_width = width,
                                .row_width = body_width,
                                .min_height = 58.0f,
                                .item_spacing = item_spacing},
                               footer);
}

}  // namespace dialog_frame
}  // namespace orrin::ulvar::kit
