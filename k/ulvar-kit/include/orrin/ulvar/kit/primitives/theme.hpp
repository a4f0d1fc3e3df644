// The kit's colours and density. A theme derives the core's style, lives in
// memory for the whole context or in a tag of one region, and is brought up to
// date when the style changed under it, so kit widgets agree with the core's.
#pragma once

#include <cstdint>
#include <memory>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/style.hpp"
#include "orrin/ulvar/gui/ui.hpp"

namespace orrin::ulvar::kit {

enum class Accent : std::uint8_t { Indigo = 0, Teal = 1, Orange = 2, Graphite = 3 };
// Any value other than System and Light means dark.
enum class Appearance : std::uint8_t { System = 0, Light = 1, Dark = 2 };

struct ThemeOptions {
    bool comfortable = true;
    bool reduced_motion = false;
    Appearance appearance = Appearance::System;
    Accent accent = Accent::Indigo;
};

struct StoredTheme;

struct Theme {
    using Color = gui::Color32;
    Color background;
    Color surface;
    Color raised;
    Color text;
    Color muted;
    Color border;
    Color accent;
    Color accent_strong;
    Color on_accent;
    Color accent_tint;
    Color secondary;
    Color danger;
    Color success;
    Color warning;
    bool reduced_motion = false;
    bool dark = true;
    bool comfortable = true;
    friend bool operator==(const Theme&, const Theme&) = default;

    static Theme dark_palette();
    static Theme light_palette();
    static Theme with_accent(Theme theme, Accent accent);
    static Theme from_options(ThemeOptions options, const gui::Context& ctx);
    static Theme from_style(const gui::Style& style);
    static Theme rebase(const Theme& theme, const gui::Style& stored, const gui::Style& current);
};

// A theme with the style it was made for, to see later whether the style changed.
struct StoredTheme {
    std::shared_ptr<const gui::Style> style;
    Theme theme;
};

inline constexpr std::string_view kScopedThemeTag = "ulvar-scoped-theme";

// An opaque colour a fraction t of the way from a to b.
gui::Color32 mix_opaque(gui::Color32 a, gui::Color32 b, float t);
// `upper` laid over `lower` in the core's premultiplied blend.
gui::Color32 lay_over(gui::Color32 lower, gui::Color32 upper);

void apply_theme_to_style(const Theme& theme, gui::Style& style);
// Makes the theme the context's; a no-op when it and the style are unchanged.
void set_theme(const Theme& theme, gui::Context& ctx);
std::optional<StoredTheme> ctx_theme_get(gui::Context& ctx);
// The theme outside any region.
Theme theme_for_ctx(gui::Context& ctx);
// The theme where a region draws: its innermost scoped theme, else the context's.
Theme theme_for_ui(const gui::Ui& ui);

// Builds `content` in a child region where `theme_for_ui` gives `theme`.
template <class F>
decltype(auto) with_scoped_theme(gui::Ui& ui, const Theme& theme, F&& content) {
    return ui.scope(gui::UiBuilder{}, [&](gui::Ui& child) -> decltype(auto) {
        child.set_tag(std::string(kScopedThemeTag), StoredTheme{child.style_ptr(), theme});
        return std::forward<F>(content)(child);
    });
}

}  // namespace orrin::ulvar::kit
