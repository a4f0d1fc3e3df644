/*
 * Paints what surrounds a dialog card: its shadow, its outline and the dimmed backdrop over the
 * screen. The progress passed in is limited to 0..1 by unit and scales the alpha, so the parts
 * fade in as it grows; close to 0 nothing is drawn. shadow returns a shape for the caller to
 * place, while the paint functions draw at once.
 */
#include "orrin/ulvar/kit/components/modal/paint.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {

namespace {

// clamp lets NaN through, so it is caught first and counts as 0, which draws nothing.
float unit(float progress) { return std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f); }

}  // namespace

namespace modal {

gui::Shape shadow(gui::Rect rect, std::uint8_t corner_radius, bool dark, float progress) {
    const float p = unit(progress);
    if (p <= 0.01f) return gui::Shape{gui::NoShape{}};
    // The shadow drops as it appears: a dark one at p 0.5 gets 10 * 0.75 = 7.5, rounded to 8, and
    // at p 1 gets 10.
    const float dy = std::clamp(std::round((dark ? 10.0f : 8.0f) * (0.5f + 0.5f * p)), -128.0f, 127.0f);
    gui::Frame frame = gui::Frame::none();
    frame.corner_radius = gui::CornerRadius::same(corner_radius);
    frame.shadow = {.offset = {0.0f, dy},
                    .blur = dark ? 28.0f : 24.0f,
                    .spread = 0.0f,
                    .color = {0, 0, 0, color_byte((dark ? 96.0f : 24.0f) * p)}};
    return frame.shadow_shape(rect);
}

void paint_surface(gui::Painter& painter, gui::Rect rect, std::uint8_t corner_radius, const Theme& theme,
                   float progress) {
    const float p = unit(progress);
    if (p <= 0.01f) return;
    // Alpha scaled on the unmultiplied colour, then premultiplied.
    const gui::Color32 base =
        theme.dark ? mix_color(theme.border, gui::Color32::grey(255), 0.07f) : gui::Color32{15, 23, 42, 24};
    const gui::Color32 border =
        gui::from_rgba_unmultiplied(base.r, base.g, base.b, color_byte(static_cast<float>(base.a) * p));
    const auto radius = gui::CornerRadius::same(corner_radius);
    painter.rect_stroke(rect, radius, {1.0f, border}, gui::StrokeKind::Inside);
    if (!theme.dark) return;
    // The highlight stops short of the rounded corners. With radius 12 it needs a card wider than
    // 32.
    const float r = std::max(static_cast<float>(corner_radius), 10.0f);
    if (rect.width() > 2.0f * r + 8.0f) {
        const std::uint8_t a = color_byte(16.0f * p);
        painter.line_segment({rect.min.x + r, rect.min.y + 1.0f}, {rect.max.x - r, rect.min.y + 1.0f},
                             {1.0f, {a, a, a, a}});
    }
}

}  // namespace modal

void paint_backdrop(gui::Painter& painter, gui::Rect screen, std::uint8_t corner_radius, bool dark, float progress) {
    const float p = unit(progress);
    // Written as negated comparisons so that a NaN size also returns here.
    if (p <= 0.002f || !(screen.width() > 2.0f) || !(screen.height() > 2.0f)) return;
    const gui::Color32 c = dark ? gui::from_rgba_unmultiplied(8, 10, 14, color_byte(p * 128.0f))
                                : gui::from_rgba_unmultiplied(15, 20, 30, color_byte(p * 52.0f));
    painter.rect_filled(screen, gui::CornerRadius::same(corner_radius), c);
}

void paint_window_background(gui::Context& ctx, gui::Ui& ui, bool dark, float progress) {
    const gui::Rect screen = ctx.screen_rect();
    const ViewportInfo view = ctx_viewport_info(ctx);
    if (ui.is_invisible()) return;
    // The region's own clip starts at the card; the backdrop covers the screen.
    gui::Painter p = ctx.painter(ui.layer(), screen);
    // A maximized or fullscreen window gets square backdrop corners; otherwise they are rounded by
    // 10.
    paint_backdrop(p, screen, view.maximized || view.fullscreen ? 0 : 10, dark, progress);
}

void paint_sheet_backdrop(gui::Context& ctx, gui::Ui& ui, const Theme& theme, float progress) {
    paint_window_background(ctx, ui, theme.dark, progress);
}

}  // namespace orrin::ulvar::kit
