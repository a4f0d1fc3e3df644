/*
 * Supplies the default text sizes and the dark and light colour sets, and resolves the text
 * colours that depend on them. `Style::dark` and `Style::light` take a default `Style` and replace
 * its `visuals` with the matching set. Text colours are worked out on request from the current
 * fields, so a later change to the non-interactive stroke or the panel fill can change them too.
 */
#include "orrin/ulvar/gui/style.hpp"

namespace orrin::ulvar::gui {

// Sizes are in points; the text shaper multiplies them by the pixel scale, so body text at scale 2
// is shaped at 25 pixels unless the font's tweak rescales it.
TextStyles default_text_styles() {
    return {{TextStyle::Small, {9.0f, FontFamily::proportional()}},
            {TextStyle::Body, {12.5f, FontFamily::proportional()}},
            {TextStyle::Monospace, {12.0f, FontFamily::monospace()}},
            {TextStyle::Button, {12.5f, FontFamily::proportional()}},
            {TextStyle::Heading, {18.0f, FontFamily::proportional()}}};
}

namespace {

// Gives each widget state the same corner radius of 2. `fill` and `weak` share a type, as do `bg`
// and `fg`, so swapped arguments still compile.
WidgetVisuals visuals(Color32 fill, Color32 weak, Stroke bg, Stroke fg, float expansion) {
    return {fill, weak, bg, fg, CornerRadius::same(2), expansion};
}

}  // namespace

// Greys of the core itself: a neutral dark ramp and its light mirror, with a
// blue selection.
Visuals Visuals::dark() {
    Visuals v;
    v.dark_mode = true;
    v.widgets.noninteractive =
        visuals(Color32::grey(26), Color32::grey(26), {1.0f, Color32::grey(58)}, {1.0f, Color32::grey(142)}, 0.0f);
    // A zero-width stroke tessellates to nothing, so this state has no outline.
    v.widgets.inactive = visuals(Color32::grey(58), Color32::grey(44), {0.0f, {}}, {1.0f, Color32::grey(178)}, 0.0f);
    v.widgets.hovered =
        visuals(Color32::grey(72), Color32::grey(68), {1.0f, Color32::grey(150)}, {1.5f, Color32::grey(238)}, 1.0f);
    v.widgets.active =
        visuals(Color32::grey(56), Color32::grey(56), {1.0f, Color32::grey(255)}, {2.0f, Color32::grey(255)}, 1.0f);
    v.widgets.open =
        visuals(Color32::grey(44), Color32::grey(44), {1.0f, Color32::grey(64)}, {1.0f, Color32::grey(210)}, 0.0f);
    v.selection = {Color32::rgb(0, 90, 160), {1.0f, Color32::rgb(190, 225, 255)}};
    v.highlight_stroke = {2.0f, Color32::rgb(0, 90, 160)};
    v.weak_highlight_stroke = {2.0f, Color32::rgb(0, 60, 110)};
    v.hyperlink_color = Color32::rgb(92, 160, 255);
    // Colours are premultiplied: alpha 0 with non-zero channels is still drawn and adds light to
    // what lies beneath. Over the panel fill of 28 it gives 33.
    v.faint_bg_color = Color32{5, 5, 5, 0};
    v.extreme_bg_color = Color32::grey(12);
    v.code_bg_color = Color32::grey(64);
    v.warn_fg_color = Color32::rgb(255, 145, 60);
    v.error_fg_color = Color32::rgb(255, 80, 80);
    v.window_corner_radius = CornerRadius::same(6);
    v.window_shadow = {{10.0f, 20.0f}, 15.0f, 0.0f, Color32{0, 0, 0, 96}};
    v.window_fill = Color32::grey(28);
    v.window_stroke = {1.0f, Color32::grey(60)};
    v.menu_corner_radius = CornerRadius::same(6);
    v.panel_fill = Color32::grey(28);
    v.popup_shadow = {{6.0f, 10.0f}, 8.0f, 0.0f, Color32{0, 0, 0, 96}};
    v.text_cursor_stroke = {2.0f, Color32::rgb(190, 225, 255)};
    return v;
}

Visuals Visuals::light() {
    // Sets the same fields as `dark`; a field set in just one of the two would keep its `Visuals`
    // default in the other.
    Visuals v;
    v.dark_mode = false;
    v.widgets.noninteractive =
        visuals(Color32::grey(246), Color32::grey(246), {1.0f, Color32::grey(192)}, {1.0f, Color32::grey(82)}, 0.0f);
    v.widgets.inactive = visuals(Color32::grey(228), Color32::grey(232), {0.0f, {}}, {1.0f, Color32::grey(58)}, 0.0f);
    v.widgets.hovered =
        visuals(Color32::grey(216), Color32::grey(218), {1.0f, Color32::grey(104)}, {1.5f, Color32::grey(0)}, 1.0f);
    v.widgets.active =
        visuals(Color32::grey(162), Color32::grey(162), {1.0f, Color32::grey(0)}, {2.0f, Color32::grey(0)}, 1.0f);
    v.widgets.open =
        visuals(Color32::grey(222), Color32::grey(222), {1.0f, Color32::grey(160)}, {1.0f, Color32::grey(0)}, 0.0f);
    v.selection = {Color32::rgb(144, 208, 255), {1.0f, Color32::rgb(0, 84, 150)}};
    v.highlight_stroke = {2.0f, Color32::rgb(0, 84, 150)};
    v.weak_highlight_stroke = {2.0f, Color32::rgb(110, 170, 220)};
    v.hyperlink_color = Color32::rgb(0, 110, 220);
    v.faint_bg_color = Color32{5, 5, 5, 0};
    v.extreme_bg_color = Color32::grey(255);
    v.code_bg_color = Color32::grey(228);
    v.warn_fg_color = Color32::rgb(255, 100, 0);
    v.error_fg_color = Color32::rgb(255, 0, 0);
    v.window_corner_radius = CornerRadius::same(6);
    v.window_shadow = {{10.0f, 20.0f}, 15.0f, 0.0f, Color32{0, 0, 0, 25}};
    v.window_fill = Color32::grey(248);
    v.window_stroke = {1.0f, Color32::grey(190)};
    v.menu_corner_radius = CornerRadius::same(6);
    v.panel_fill = Color32::grey(248);
    v.popup_shadow = {{6.0f, 10.0f}, 8.0f, 0.0f, Color32{0, 0, 0, 25}};
    v.text_cursor_stroke = {2.0f, Color32::rgb(0, 84, 150)};
    return v;
}

// With no override this is the non-interactive foreground: grey 142 in the dark set, 82 in the
// light.
Color32 Visuals::text_color() const { return override_text_color.value_or(widgets.noninteractive.fg_stroke.color); }

Color32 Visuals::weak_text_color_or_derived() const {
    if (weak_text_color) return *weak_text_color;
    // Halfway towards the panel fill.
    const Color32 t = text_color();
    // The sum is computed as int, so it can't wrap at 255, and the added 1 rounds halves up: text
    // 142 over panel 28 gives 85, and 143 gives 86.
    const auto mid = [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((a + b + 1) / 2); };
    // The result is opaque even when the text colour or panel fill is translucent.
    return {mid(t.r, panel_fill.r), mid(t.g, panel_fill.g), mid(t.b, panel_fill.b), 255};
}

Style Style::dark() {
    Style s;
    s.visuals = Visuals::dark();
    return s;
}

Style Style::light() {
    Style s;
    s.visuals = Visuals::light();
    return s;
}

}  // namespace orrin::ulvar::gui
