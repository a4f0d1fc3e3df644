/*
 * Does the kit's colour arithmetic and picks the colours of a control from the theme. Mixing,
 * tinting and scaling work channel by channel in floating point and come back to bytes by rounding
 * and clamping; control_palette builds on them to derive its shades.
 */
#include "orrin/ulvar/kit/primitives/color.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/paint.hpp"

namespace orrin::ulvar::kit {

using gui::Color32;

// Clamped before the cast, because converting a float outside the byte range is undefined.
std::uint8_t color_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

Color32 mix_color(Color32 a, Color32 b, float t) {
    // Outside 0 to 1 the result is simply one of the two ends. At 0.42, a channel going from 100
    // to 200 gives 58 + 84 = 142.
    t = std::clamp(t, 0.0f, 1.0f);
    const auto mix = [t](std::uint8_t x, std::uint8_t y) {
        return color_byte(static_cast<float>(y) * t + static_cast<float>(x) * (1.0f - t));
    };
    return gui::from_rgba_unmultiplied(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a));
}

Color32 tint_color(Color32 c, bool toward_black, float amount) {
    const float target = toward_black ? 0.0f : 255.0f;
    const auto tint = [&](std::uint8_t x) {
        return color_byte(static_cast<float>(x) * (1.0f - amount) + amount * target);
    };
    return gui::from_rgba_unmultiplied(tint(c.r), tint(c.g), tint(c.b), c.a);
}

// Alpha is scaled together with the colour channels, so a premultiplied colour fades without
// shifting its hue. A channel of 255 at 0.5 gives 127.5, plus 0.5, truncated to 128.
Color32 scale_color(Color32 c, float f) {
    const auto scale = [f](std::uint8_t x) {
        return static_cast<std::uint8_t>(std::clamp(std::trunc(static_cast<float>(x) * f + 0.5f), 0.0f, 255.0f));
    };
    return {scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
}

// The selected flag matters only to Secondary and Quiet; the other variants ignore it.
ControlColors control_palette(const Theme& theme, ControlVariant variant, bool selected) {
    const bool dark = theme.dark;
    const auto tinted = [&](float dark_scale, float light_scale) {
        return ControlColors{scale_color(theme.accent, dark ? dark_scale : light_scale), theme.accent_tint,
                             theme.accent_tint, theme.accent_strong};
    };
    switch (variant) {
        case ControlVariant::Primary:
            return {std::nullopt, theme.accent, tint_color(theme.accent, true, dark ? 0.10f : 0.08f), theme.on_accent};
        case ControlVariant::Secondary:
            if (selected) {
                return tinted(0.60f, 0.45f);
            }
            if (dark) {
                return {Color32{24, 24, 24, 24}, mix_color(theme.raised, theme.secondary, 0.42f),
                        mix_color(theme.raised, theme.secondary, 0.88f), theme.text};
            }
            return {mix_color(theme.border, theme.text, 0.08f), theme.raised, theme.secondary, theme.text};
        case ControlVariant::Quiet:
            if (selected) {
                return tinted(0.45f, 0.35f);
            }
            return {std::nullopt, Color32{}, theme.secondary, theme.text};
        case ControlVariant::DangerSoft:
            return {std::nullopt, mix_color(theme.raised, theme.danger, dark ? 0.14f : 0.08f),
                    mix_color(theme.raised, theme.danger, dark ? 0.22f : 0.14f), theme.danger};
        case ControlVariant::Danger: {
            const Color32 fill = dark ? Color32::rgb(0xC4, 0x26, 0x22) : theme.danger;
            return {std::nullopt, fill, tint_color(fill, true, 0.08f), Color32::rgb(255, 255, 255)};
        }
    }
    // Reached only when the value matches none of the cases above.
    return {std::nullopt, theme.accent, theme.accent, theme.on_accent};
}

}  // namespace orrin::ulvar::kit
