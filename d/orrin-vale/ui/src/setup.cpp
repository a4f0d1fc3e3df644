/*
 * Puts the application's look and language into the GUI context, which holds all of the state.
 * setup_gui runs once for fonts, first theme and press ordering; apply_ui_preferences then runs
 * each frame and passes the stored choices on. Both set the theme through app_palette.
 */
#include "orrin/vale/ui/setup.hpp"

#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/input_sequence/ordering.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::vale::ui {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

kit::Theme app_palette(kit::ThemeOptions options, const gui::Context& ctx) {
    const kit::Theme base = kit::Theme::from_options(options, ctx);
    using C = gui::Color32;
    // Starts as a copy, so whatever is not assigned below keeps the kit's value. The four accent
    // colours are assigned in both branches, so the accent named in the options does not show in
    // them.
    kit::Theme t = base;
    // clang-format off
    if (base.dark) {
        t.background = C::rgb(0x0D, 0x10, 0x15); t.surface = C::rgb(0x13, 0x17, 0x1E);
        t.raised = C::rgb(0x1B, 0x20, 0x2A);     t.text = C::rgb(0xF1, 0xF4, 0xF9);
        t.muted = C::rgb(0x94, 0x9E, 0xB0);      t.border = C::rgb(0x2B, 0x33, 0x42);
        t.accent = C::rgb(0x14, 0xB8, 0xA6);     t.accent_strong = C::rgb(0x5E, 0xEA, 0xD4);
        t.on_accent = C::rgb(0x09, 0x14, 0x16);  t.accent_tint = C::rgb(0x16, 0x2E, 0x34);
        t.secondary = C::rgb(0x21, 0x28, 0x35);  t.danger = C::rgb(0xF8, 0x71, 0x71);
        t.success = C::rgb(0x34, 0xD3, 0x99);    t.warning = C::rgb(0xFB, 0xBF, 0x24);
    } else {
        t.background = C::rgb(0xF4, 0xF5, 0xF8); t.surface = C::rgb(0xEC, 0xEF, 0xF4);
        t.raised = C::rgb(0xFF, 0xFF, 0xFF);     t.text = C::rgb(0x15, 0x19, 0x21);
        t.muted = C::rgb(0x5A, 0x62, 0x72);      t.border = C::rgb(0xD4, 0xDA, 0xE4);
        t.accent = C::rgb(0x0D, 0x94, 0x88);     t.accent_strong = C::rgb(0x0F, 0x76, 0x6E);
        t.on_accent = C::rgb(0xFF, 0xFF, 0xFF);  t.accent_tint = C::rgb(0xDA, 0xF2, 0xEE);
        t.secondary = C::rgb(0xE2, 0xE7, 0xEE);  t.danger = C::rgb(0xC4, 0x1A, 0x38);
        t.success = C::rgb(0x0A, 0x72, 0x48);    t.warning = C::rgb(0xA4, 0x48, 0x00);
    }
    // clang-format on
    return t;
}

void app_theme(kit::ThemeOptions options, gui::Context& ctx) { kit::set_theme(app_palette(options, ctx), ctx); }

void setup_gui(gui::Context& ctx) {
    kit::install_fonts(ctx);
    app_theme({.comfortable = true,
               .reduced_motion = false,
               .appearance = kit::Appearance::Dark,
               .accent = kit::Accent::Teal},
              ctx);
    kit::install_input_sequence(ctx, {kit::rule::PointerPress{gui::PointerButton::Primary}});
}

std::uint8_t interface_language(gui::Context& ctx) {
    // An empty read becomes kNoLanguage, a byte that lets callers compare without handling an
    // optional.
    return kit::ctx_get_temp<kit::Language>(ctx, kit::fixed_id(kInterfaceLanguageKey))
        .transform([](kit::Language l) { return static_cast<std::uint8_t>(l); })
        .value_or(kit::kNoLanguage);
}

void set_interface_language(gui::Context& ctx, kit::Language language) {
    const auto byte = static_cast<std::uint8_t>(language);
    // Both stores are compared. If the application held German while the kit had been set to
    // French, checking the first alone would return here and leave the kit in French.
    if (interface_language(ctx) == byte && kit::active_kit_language(ctx) == byte) return;
    kit::ctx_insert_temp(ctx, kit::fixed_id(kInterfaceLanguageKey), language);
    kit::set_kit_language(ctx, language);
    // Requested after both writes, so the next frame draws with the new language throughout.
    ctx.request_repaint();
}

// The theme is handed to the kit on every call, and recognising an unchanged one is left to
// set_theme; the language has its own early return.
void apply_ui_preferences(const UiPreferences& preferences, gui::Context& ctx) {
    app_theme(preferences.theme, ctx);
    set_interface_language(ctx, preferences.language);
}

}  // namespace orrin::vale::ui
