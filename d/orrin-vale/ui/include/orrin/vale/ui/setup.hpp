// The application's look and language: the theme with its own palette, the
// interface language kept in GUI memory, and the once-per-window setup.
#pragma once

#include <cstdint>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::vale::ui {

inline constexpr std::string_view kInterfaceLanguageKey = "orrin-vale.interface-language";

// The kit theme of the options with the application's fourteen colours for
// the chosen mode; the three flags stay as the options give them.
ulvar::kit::Theme app_palette(ulvar::kit::ThemeOptions options, const ulvar::gui::Context& ctx);
void app_theme(ulvar::kit::ThemeOptions options, ulvar::gui::Context& ctx);

// Fonts, the dark teal theme and ordered primary-button presses; once per
// window.
void setup_gui(ulvar::gui::Context& ctx);

// The interface language byte, 10 when none is stored.
std::uint8_t interface_language(ulvar::gui::Context& ctx);
// Stores the language for the application and the kit and asks for a
// repaint, only when it differs from what is stored.
void set_interface_language(ulvar::gui::Context& ctx, ulvar::kit::Language language);

// The application's stored appearance preferences.
struct UiPreferences {
    ulvar::kit::ThemeOptions theme;
    ulvar::kit::Language language = ulvar::kit::Language::English;
};
// Runs every frame: unchanged values change nothing and allocate nothing.
void apply_ui_preferences(const UiPreferences& preferences, ulvar::gui::Context& ctx);

}  // namespace orrin::vale::ui
