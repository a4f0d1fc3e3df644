// The look of the GUI: one Style for dark mode, one for light, and which of the
// two applies. Styles are shared read-only: a change installs a new one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/text/font.hpp"

namespace orrin::ulvar::gui {

// The look of widgets in one interaction state.
struct WidgetVisuals {
    Color32 fill;       // background of filled widgets
    Color32 weak_fill;  // background of lighter widgets (checkbox boxes, hovered frames)
    Stroke bg_stroke;   // outline
    Stroke fg_stroke;   // text and icons
    CornerRadius corner_radius;
    float expansion = 0.0f;  // how far the frame grows past the widget's rectangle
    friend bool operator==(const WidgetVisuals&, const WidgetVisuals&) = default;
};

struct Widgets {
    WidgetVisuals noninteractive;
    WidgetVisuals inactive;
    WidgetVisuals hovered;
    WidgetVisuals active;  // pressed
    WidgetVisuals open;    // a combo box or menu that is open
    friend bool operator==(const Widgets&, const Widgets&) = default;
};

struct Selection {
    Color32 bg_fill;
    Stroke stroke;
    friend bool operator==(const Selection&, const Selection&) = default;
};

enum class HandleShape : std::uint8_t { Circle, Rect };

struct Visuals {
    bool dark_mode = true;
    std::optional<Color32> override_text_color;
    std::optional<Color32> weak_text_color;  // derived from the text colour when absent
    Widgets widgets;
    Selection selection;
    Stroke highlight_stroke;       // keyboard-focus outline
    Stroke weak_highlight_stroke;  // second, quieter highlight
    Color32 hyperlink_color;
    Color32 faint_bg_color;
    Color32 extreme_bg_color;
    std::optional<Color32> text_edit_bg_color;
    Color32 code_bg_color;
    Color32 warn_fg_color;
    Color32 error_fg_color;
    CornerRadius window_corner_radius;
    Shadow window_shadow;
    Color32 window_fill;
    Stroke window_stroke;
    CornerRadius menu_corner_radius;
    Color32 panel_fill;
    Shadow popup_shadow;
    Stroke text_cursor_stroke;
    bool interact_cursor_pointing_hand = false;
    bool slider_trailing_fill = false;
    HandleShape handle_shape = HandleShape::Circle;
    friend bool operator==(const Visuals&, const Visuals&) = default;

    static Visuals dark();
    static Visuals light();
    // The weak text colour: the override, else the text colour faded.
    Color32 text_color() const;
    Color32 weak_text_color_or_derived() const;
};

struct Margin {
    float left = 0, right = 0, top = 0, bottom = 0;
    static constexpr Margin same(float v) { return {v, v, v, v}; }
    friend bool operator==(const Margin&, const Margin&) = default;
};

struct ScrollStyle {
    bool floating = true;
    float bar_width = 10.0f;
    float handle_min_length = 12.0f;
    float bar_inner_margin = 4.0f;
    float bar_outer_margin = 0.0f;
    float floating_width = 2.0f;
    float floating_allocated_width = 6.0f;
    bool foreground_color = true;
    float dormant_background_opacity = 0.0f;
    float active_background_opacity = 0.4f;
    float interact_background_opacity = 0.7f;
    float dormant_handle_opacity = 0.0f;
    float active_handle_opacity = 0.6f;
    float interact_handle_opacity = 1.0f;
    friend bool operator==(const ScrollStyle&, const ScrollStyle&) = default;
};

struct Spacing {
    Vec2 item_spacing{8.0f, 3.0f};
    Margin window_margin = Margin::same(6.0f);
    Vec2 button_padding{4.0f, 1.0f};
    Margin menu_margin = Margin::same(6.0f);
    float indent = 18.0f;
    Vec2 interact_size{40.0f, 18.0f};  // y is the minimum widget height
    float slider_width = 100.0f;
    float slider_rail_height = 8.0f;
    float text_edit_width = 280.0f;
    float icon_width = 14.0f;
    float icon_width_inner = 8.0f;
    float icon_spacing = 4.0f;
    float tooltip_width = 500.0f;
    float menu_width = 400.0f;
    ScrollStyle scroll;
    friend bool operator==(const Spacing&, const Spacing&) = default;
};

// The text styles widgets pick from.
enum class TextStyle : std::uint8_t { Small, Body, Monospace, Button, Heading };

// Which font each text style uses; a style may lack an entry.
using TextStyles = std::map<TextStyle, FontId>;

// Small 9, Body 12.5, Monospace 12 (monospace), Button 12.5, Heading 18.
TextStyles default_text_styles();

// Scrolling to a target: points per second, clamped to a duration range.
struct ScrollAnimation {
    float points_per_second = 1000.0f;
    float min_duration = 0.1f;
    float max_duration = 0.3f;
    friend bool operator==(const ScrollAnimation&, const ScrollAnimation&) = default;
};

struct Style {
    TextStyles text_styles = default_text_styles();
    // When set, every text of the region uses this font.
    std::optional<FontId> override_font;
    Spacing spacing;
    Visuals visuals;
    float animation_time = 1.0f / 12.0f;  // seconds; 0 turns motion off
    ScrollAnimation scroll_animation;
    float tooltip_delay = 0.5f;
    // Text rasterisation; a theme change never touches these.
    bool text_hinting = true;
    friend bool operator==(const Style&, const Style&) = default;

    static Style dark();
    static Style light();
};

enum class ThemePreference : std::uint8_t { Dark, Light, System };

// The two styles of a context and which one applies.
struct StyleSet {
    std::shared_ptr<const Style> dark = std::make_shared<const Style>(Style::dark());
    std::shared_ptr<const Style> light = std::make_shared<const Style>(Style::light());
    ThemePreference preference = ThemePreference::System;
};

}  // namespace orrin::ulvar::gui
