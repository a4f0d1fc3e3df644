/*
 * Draws the window's title bar as a top panel of fixed height. The caller's content runs first,
 * then the border and the bottom line are painted over it, clipped to the panel. The flag handed
 * to the content starts out false, and its value after drawing is the result.
 */
#include "orrin/vale/workbench/titlebar.hpp"

#include "orrin/ulvar/gui/top_panel.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::workbench {

namespace kit = ulvar::kit;

// Gives 10 when the controls are shown and the window is neither maximized nor fullscreen,
// otherwise 0.
std::uint8_t window_titlebar_radius(bool show_controls, kit::ViewportInfo viewport) {
    return show_controls && !viewport.maximized && !viewport.fullscreen ? 10 : 0;
}

// The red channel alone decides: 128 gives the 110 border, 127 the 14 one.
gui::Color32 window_titlebar_border(gui::Color32 fill) {
    return fill.r >= 128 ? gui::Color32{110, 110, 110, 110} : gui::Color32{14, 14, 14, 14};
}

bool window_titlebar(gui::Context& ctx, const kit::StyleColors& colors, bool show_controls,
                     FunctionRef<void(gui::Ui&, const TitlebarContent&)> content, gui::Response* panel) {
    const bool maximized = window_maximized(ctx);
    const std::uint8_t r = window_titlebar_radius(show_controls, kit::ctx_viewport_info(ctx));
    const gui::CornerRadius radius{r, r, 0, 0};
    gui::Frame frame = gui::Frame::none();
    frame.fill = colors.background;
    frame.corner_radius = radius;
    frame.inner_margin = gui::Margin{14.0f, 12.0f, 9.0f, 9.0f};
    bool close = false;
    const float ppp = ctx.input([](const gui::InputState& s) { return s.pixels_per_point; });
    const auto style = ctx.style();
    const auto shown =
        gui::TopPanel(gui::id_of(kWindowTitlebarId))
            .exact_height(kWindowTitlebarHeight)
            .frame(frame)
            .show(ctx, [&](gui::Ui& ui) {
                content(ui, TitlebarContent{show_controls, maximized, close});
                // The panel's own rectangle: the region's clip is the panel.
                const gui::Rect bar = ui.clip_rect();
                gui::Painter p = ui.painter().with_clip(bar);
                kit::paint_bordered_rect(p, *style, ppp, bar, radius, window_titlebar_border(colors.background));
                // Centred half a unit above the edge, the line stays inside the clip: with a
                // bottom of 40 it covers 39 to 40.
                p.line_segment({bar.min.x, bar.max.y - 0.5f}, {bar.max.x, bar.max.y - 0.5f},
                               gui::Stroke{1.0f, colors.border});
            });
    // Callers that don't need the response pass null.
    if (panel) *panel = shown.response;
    return close;
}

}  // namespace orrin::vale::workbench
