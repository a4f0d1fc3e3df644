/*
 * Builds Theme values from palettes, options or an existing gui::Style, and writes them back into
 * styles. set_theme installs a style made from a theme and stores the two as a pair in the
 * context's memory. The theme_for_ functions later compare that stored style with the one now in
 * force and carry over just the differences, so style edits made elsewhere reach the theme without
 * losing what a style cannot express. Colours are premultiplied by alpha throughout, which
 * lay_over depends on.
 */
#include "orrin/ulvar/kit/primitives/theme.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {

using gui::Color32;
using gui::CornerRadius;
using gui::Shadow;
using gui::Stroke;
using gui::Style;

namespace {

// Each cast keeps the low byte, so 0x4F5DF0 splits into 0x4F, 0x5D and 0xF0.
constexpr Color32 hex(std::uint32_t v) {
    return Color32::rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                        static_cast<std::uint8_t>(v));
}

// One accent choice, with a pair for each mode. The rows of kAccents are indexed by the Accent
// value, so their order must follow that enum.
struct AccentColours {
    std::uint32_t dark_accent, dark_strong, light_accent, light_strong;
};

// clang-format off
constexpr AccentColours kAccents[] = {
    {0x4F5DF0, 0x94A3FF, 0x4353FF, 0x3442D4},  // Indigo
    {0x0F847C, 0x5EEAD4, 0x0B7872, 0x085C58},  // Teal
    {0xCC4E12, 0xFDBA74, 0xC6480E, 0x9C3608},  // Orange
    {0x4C505E, 0xD6DAE4, 0x2C2F38, 0x282B34},  // Graphite
};
// clang-format on

float tint_fraction(bool dark) { return dark ? 0.14f : 0.08f; }

bool is_opaque(Color32 c) { return c.a == 255; }

// The accent scaled to a translucent tint and laid over the surface.
Color32 derived_tint(Color32 surface, Color32 accent, bool dark) {
    const float f = tint_fraction(dark);
    // Alpha is scaled like the colour channels, which keeps the result premultiplied. An opaque
    // accent in dark mode gets alpha 36, from 255 * 0.14 + 0.5 cut to a whole number, and lay_over
    // then keeps 219/255 of the surface.
    const auto scale = [f](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::clamp(static_cast<float>(c) * f + 0.5f, 0.0f, 255.0f));
    };
    return lay_over(surface, {scale(accent.r), scale(accent.g), scale(accent.b), scale(accent.a)});
}

// The override wins when set, so comparing two styles through this notices a change in whichever
// colour is really shown.
Color32 text_of(const Style& s) {
    return s.visuals.override_text_color.value_or(s.visuals.widgets.noninteractive.fg_stroke.color);
}

// Written as a negation so that a NaN time counts as reduced motion, along with zero and negative
// times.
bool reduced(float animation_time) { return !(animation_time > 0.0f); }

}  // namespace

// Linear blend, a at t = 0 and b at t = 1. Both input alphas are ignored and the result is opaque.
// Mixing 21 with 79 at 0.14 gives 18.06 + 11.06 = 29.12, so 29.
Color32 mix_opaque(Color32 a, Color32 b, float t) {
    const auto mix = [t](std::uint8_t x, std::uint8_t y) {
        const float v = static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t;
        return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 255};
}

// Source-over blending for premultiplied colours; adding 127 rounds the division to nearest. With
// lower 200, upper 50 and upper alpha 128, keep is 127, the lower part becomes 100 and the sum
// 150. An opaque upper replaces the lower entirely, and an opaque lower gives an opaque result.
// The cap matters when an upper channel exceeds its own alpha.
Color32 lay_over(Color32 lower, Color32 upper) {
    const int keep = 255 - upper.a;
    const auto ch = [keep](std::uint8_t lo, std::uint8_t up) {
        const int scaled = (lo * keep + 127) / 255;
        return static_cast<std::uint8_t>(std::min(255, scaled + up));
    };
    return {ch(lower.r, upper.r), ch(lower.g, upper.g), ch(lower.b, upper.b), ch(lower.a, upper.a)};
}

// The initialiser is positional, so its values must stay in the order of Theme's fields.
// accent_tint starts empty and is filled in afterwards, because it is mixed from two of the
// others.
Theme Theme::dark_palette() {
    Theme t{hex(0x0E0F14), hex(0x15171E), hex(0x1D202A), hex(0xF4F5FA), hex(0x9CA2B2),
            hex(0x2D313F), hex(0x4F5DF0), hex(0x94A3FF), hex(0xFFFFFF), {},
            hex(0x262A36), hex(0xFA786C), hex(0x34D399), hex(0xFBBF24), false,
            true,          true};
    t.accent_tint = mix_opaque(t.surface, t.accent, 0.14f);
    return t;
}

Theme Theme::light_palette() {
    Theme t{hex(0xF8F9FC), hex(0xF0F2F7), hex(0xFFFFFF), hex(0x17191F), hex(0x5C616E),
            hex(0xDFE3EC), hex(0x4353FF), hex(0x3442D4), hex(0xFFFFFF), {},
            hex(0xE8EBF3), hex(0xB91C1C), hex(0x0A7248), hex(0xA44800), false,
            false,         true};
    t.accent_tint = mix_opaque(t.surface, t.accent, 0.08f);
    return t;
}

Theme Theme::with_accent(Theme theme, Accent accent) {
    const auto index = static_cast<std::size_t>(accent);
    // An accent outside the table falls back to the first row, whose colours match the accents
    // already in both palettes.
    const AccentColours& a = kAccents[index < std::size(kAccents) ? index : 0];
    theme.accent = hex(theme.dark ? a.dark_accent : a.light_accent);
    theme.accent_strong = hex(theme.dark ? a.dark_strong : a.light_strong);
    theme.on_accent = hex(0xFFFFFF);
    // Has to follow the new accent, or the tint would still show the old one.
    theme.accent_tint = mix_opaque(theme.surface, theme.accent, tint_fraction(theme.dark));
    return theme;
}

// Any appearance other than Light or System means dark. Under System, a system theme that is not
// Dark gives the light palette.
Theme Theme::from_options(ThemeOptions options, const gui::Context& ctx) {
    bool dark = true;
    if (options.appearance == Appearance::Light) {
        dark = false;
    } else if (options.appearance == Appearance::System) {
        const auto system = ctx.input([](const gui::InputState& in) { return in.system_theme; });
        dark = system == gui::SystemTheme::Dark;
    }
    Theme t = dark ? dark_palette() : light_palette();
    t.comfortable = options.comfortable;
    t.reduced_motion = options.reduced_motion;
    return with_accent(t, options.accent);
}

// Reads a theme back out of a style that may not have come from one. Starting from the palette of
// the same mode gives a value to the fields with no source here. The trip is lossy:
// apply_theme_to_style puts a blend of raised and accent into the hovered weak_fill, and that
// blend is what comes back as secondary.
Theme Theme::from_style(const Style& style) {
    const gui::Visuals& v = style.visuals;
    Theme t = v.dark_mode ? dark_palette() : light_palette();
    t.background = v.panel_fill;
    // faint_bg_color may be translucent, so it is flattened onto the panel to get the colour
    // actually seen.
    t.surface = lay_over(v.panel_fill, v.faint_bg_color);
    t.raised = v.window_fill;
    t.text = text_of(style);
    t.muted = v.weak_text_color_or_derived();
    t.border = v.widgets.noninteractive.bg_stroke.color;
    t.accent = v.selection.bg_fill;
    t.accent_strong = v.hyperlink_color;
    t.on_accent = v.selection.stroke.color;
    t.accent_tint = derived_tint(t.surface, t.accent, t.dark);
    t.secondary = v.widgets.hovered.weak_fill;
    t.danger = v.error_fg_color;
    t.warning = v.warn_fg_color;
    t.reduced_motion = reduced(style.animation_time);
    // The same 28 that apply_theme_to_style writes for a comfortable theme; its compact 24 falls
    // below the limit.
    t.comfortable = style.spacing.interact_size.y >= 28.0f;
    return t;
}

// Updates theme, which was installed as stored, to match current. A field changes only when the
// style value behind it, or one it is computed from, differs between the two styles; the rest keep
// their exact values, such as a secondary that from_style could not recover. When the mode flips,
// nothing is carried over and the theme is read afresh.
Theme Theme::rebase(const Theme& theme, const Style& stored, const Style& current) {
    const gui::Visuals& was = stored.visuals;
    const gui::Visuals& now = current.visuals;
    if (was.dark_mode != now.dark_mode) return from_style(current);
    Theme t = theme;
    bool surface_changed = false;
    const bool faint_differs = was.faint_bg_color != now.faint_bg_color;
    const bool panel_changed = was.panel_fill != now.panel_fill;
    if (panel_changed) t.background = now.panel_fill;
    if (faint_differs) {
        t.surface = lay_over(now.panel_fill, now.faint_bg_color);
        surface_changed = true;
    } else if (panel_changed && !is_opaque(now.faint_bg_color)) {
        t.surface = lay_over(now.panel_fill, now.faint_bg_color);
    }
    if (was.window_fill != now.window_fill) t.raised = now.window_fill;
    if (text_of(stored) != text_of(current)) t.text = text_of(current);
    if (was.weak_text_color_or_derived() != now.weak_text_color_or_derived())
        t.muted = now.weak_text_color_or_derived();
    if (was.widgets.noninteractive.bg_stroke.color != now.widgets.noninteractive.bg_stroke.color)
        t.border = now.widgets.noninteractive.bg_stroke.color;
    // The tint is mixed from surface and accent, so it is remade when either may have moved. The
    // last condition repeats the translucent case above, which does not set surface_changed.
    if (surface_changed || was.selection.bg_fill != now.selection.bg_fill ||
        (panel_changed && !is_opaque(now.faint_bg_color))) {
        t.accent = now.selection.bg_fill;
        t.accent_tint = mix_opaque(t.surface, t.accent, tint_fraction(t.dark));
    }
    if (was.hyperlink_color != now.hyperlink_color) t.accent_strong = now.hyperlink_color;
    if (was.selection.stroke.color != now.selection.stroke.color) t.on_accent = now.selection.stroke.color;
    if (was.widgets.hovered.weak_fill != now.widgets.hovered.weak_fill) t.secondary = now.widgets.hovered.weak_fill;
    if (was.error_fg_color != now.error_fg_color) t.danger = now.error_fg_color;
    if (was.warn_fg_color != now.warn_fg_color) t.warning = now.warn_fg_color;
    const float a = stored.animation_time;
    const float b = current.animation_time;
    // A NaN time on either side counts as a change, and a current NaN then reads as reduced
    // motion.
    if (a != b || std::isnan(a) || std::isnan(b)) t.reduced_motion = reduced(b);
    return t;
}

// Replaces the visuals wholesale, so earlier edits to them are lost and whatever is not set below
// takes the toolkit's default for the mode. Spacing is edited field by field and otherwise kept.
// rebase and from_style read many of these fields back, so moving a colour to another field here
// means changing them as well.
void apply_theme_to_style(const Theme& theme, Style& style) {
    // Text rasterisation (hinting, text styles and fonts) lies outside the visuals and stays.
    style.visuals = theme.dark ? gui::Visuals::dark() : gui::Visuals::light();
    gui::Visuals& v = style.visuals;
    v.panel_fill = theme.background;
    v.window_fill = theme.raised;
    v.extreme_bg_color = theme.raised;
    v.text_edit_bg_color = theme.raised;
    v.faint_bg_color = theme.surface;
    v.override_text_color = theme.text;
    v.weak_text_color = theme.muted;
    v.selection.bg_fill = theme.accent;
    v.selection.stroke = {1.0f, theme.on_accent};
    v.hyperlink_color = theme.accent_strong;
    v.error_fg_color = theme.danger;
    v.warn_fg_color = theme.warning;
    v.window_stroke = {1.0f, theme.border};
    v.text_cursor_stroke = {1.5f, theme.accent_strong};
    v.highlight_stroke = {1.5f, theme.accent_strong};
    v.weak_highlight_stroke = {1.0f, theme.muted};
    v.window_corner_radius = CornerRadius::same(10);
    v.menu_corner_radius = CornerRadius::same(10);
    const Color32 shadow = {0, 0, 0, static_cast<std::uint8_t>(theme.dark ? 0x96 : 0x26)};
    const float blur = theme.dark ? 36.0f : 30.0f;
    v.window_shadow = Shadow{{0.0f, 10.0f}, blur, 0.0f, shadow};
    v.popup_shadow = Shadow{{0.0f, theme.dark ? 14.0f : 10.0f}, blur, 0.0f, shadow};
    v.interact_cursor_pointing_hand = false;
    v.slider_trailing_fill = true;
    v.handle_shape = gui::HandleShape::Circle;

    gui::Widgets& w = v.widgets;
    w.noninteractive.bg_stroke = {1.0f, theme.border};
    w.noninteractive.fg_stroke = {1.0f, theme.text};
    const CornerRadius r6 = CornerRadius::same(6);
    w.inactive.fill = theme.surface;
    w.inactive.weak_fill = mix_opaque(theme.surface, theme.secondary, 0.35f);
    w.inactive.bg_stroke = {1.0f, mix_opaque(theme.surface, theme.border, 0.55f)};
    w.inactive.fg_stroke = {1.25f, theme.text};
    w.inactive.corner_radius = r6;
    w.hovered.fill = mix_opaque(theme.surface, theme.accent, theme.dark ? 0.14f : 0.06f);
    w.hovered.weak_fill = mix_opaque(theme.raised, theme.accent, theme.dark ? 0.14f : 0.07f);
    w.hovered.bg_stroke = {1.0f, mix_opaque(theme.border, theme.accent, 0.55f)};
    w.hovered.fg_stroke = {1.5f, theme.accent_strong};
    w.hovered.corner_radius = r6;
    w.hovered.expansion = 0.0f;
    // Pressed and open widgets share one look.
    for (gui::WidgetVisuals* s : {&w.active, &w.open}) {
        s->fill = theme.accent_tint;
        s->weak_fill = theme.accent_tint;
        s->bg_stroke = {1.0f, theme.accent};
        s->fg_stroke = {1.5f, theme.accent_strong};
        s->corner_radius = r6;
        s->expansion = 0.0f;
    }

    gui::Spacing& sp = style.spacing;
    const bool c = theme.comfortable;
    sp.item_spacing = c ? gui::Vec2{8.0f, 8.0f} : gui::Vec2{6.0f, 4.0f};
    sp.button_padding = c ? gui::Vec2{10.0f, 5.0f} : gui::Vec2{8.0f, 3.0f};
    sp.interact_size.y = c ? 28.0f : 24.0f;
    sp.icon_width = c ? 16.0f : 14.0f;
    sp.icon_width_inner = c ? 10.0f : 8.0f;
    sp.icon_spacing = c ? 8.0f : 6.0f;
    sp.menu_margin = gui::Margin::same(5.0f);
    sp.slider_rail_height = 3.0f;
    style.tooltip_delay = 0.45f;
    sp.scroll = gui::ScrollStyle{.floating = true,
                                 .bar_width = 10.0f,
                                 .handle_min_length = 12.0f,
                                 .bar_inner_margin = 4.0f,
                                 .bar_outer_margin = 0.0f,
                                 .floating_width = 2.0f,
                                 .floating_allocated_width = 6.0f,
                                 .foreground_color = false,
                                 .dormant_background_opacity = 1.0f,
                                 .active_background_opacity = 1.0f,
                                 .interact_background_opacity = 0.6f,
                                 .dormant_handle_opacity = 1.0f,
                                 .active_handle_opacity = 1.0f,
                                 .interact_handle_opacity = 0.6f};

    if (theme.reduced_motion) {
        // Zero is also what from_style and rebase read back as reduced motion.
        style.animation_time = 0.0f;
        style.scroll_animation = {std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    } else {
        style.animation_time = 0.14f;
        style.scroll_animation = {1000.0f, 0.1f, 0.3f};
    }
}

std::optional<StoredTheme> ctx_theme_get(gui::Context& ctx) {
    return ctx.memory().get_temp<StoredTheme>(fixed_id(kThemeKey));
}

// Cheap enough to call every frame: it returns at once when the mode, the theme and the style
// object are all unchanged. Styles are compared by pointer, so replacing the context's style, even
// with an equal copy, makes the theme apply again.
void set_theme(const Theme& theme, gui::Context& ctx) {
    const std::optional<StoredTheme> stored = ctx_theme_get(ctx);
    const std::shared_ptr<const Style> current = ctx.style();
    if (theme.dark == current->visuals.dark_mode && stored && stored->theme == theme && stored->style == current)
        return;
    // Works on a copy, since the current style is shared and const; the copy also carries over
    // settings the theme does not touch.
    auto next = std::make_shared<Style>(*current);
    apply_theme_to_style(theme, *next);
    ctx.set_theme_preference(theme.dark ? gui::ThemePreference::Dark : gui::ThemePreference::Light);
    // Both modes keep the current text rasterisation so switching never changes how text is drawn.
    const gui::StyleSet set = ctx.styles();
    const bool other = !theme.dark;
    const std::shared_ptr<const Style>& other_style = other ? set.dark : set.light;
    if (other_style->text_hinting != current->text_hinting) {
        auto copy = std::make_shared<Style>(*other_style);
        copy->text_hinting = current->text_hinting;
        ctx.set_style(other, std::move(copy));
    }
    std::shared_ptr<const Style> installed = std::move(next);
    // The context and the stored pair must hold the same object. Storing a second copy would make
    // the pointer test above fail on each call.
    ctx.set_style(theme.dark, installed);
    ctx.memory().insert_temp<StoredTheme>(fixed_id(kThemeKey), StoredTheme{std::move(installed), theme});
}

// Without a stored pair the theme is derived from the style alone.
Theme theme_for_ctx(gui::Context& ctx) {
    const std::shared_ptr<const Style> current = ctx.style();
    const std::optional<StoredTheme> stored = ctx_theme_get(ctx);
    if (!stored) return Theme::from_style(*current);
    return Theme::rebase(stored->theme, *stored->style, *current);
}

// A theme tagged on the ui takes precedence over the context's. Both are rebased onto the ui's own
// style, so local style changes show up in the result.
Theme theme_for_ui(const gui::Ui& ui) {
    if (const StoredTheme* scoped = ui.find_tag<StoredTheme>(kScopedThemeTag))
        return Theme::rebase(scoped->theme, *scoped->style, ui.style());
    const std::optional<StoredTheme> stored = ui.ctx().memory().get_temp<StoredTheme>(fixed_id(kThemeKey));
    if (!stored) return Theme::from_style(ui.style());
    return Theme::rebase(stored->theme, *stored->style, ui.style());
}

}  // namespace orrin::ulvar::kit
