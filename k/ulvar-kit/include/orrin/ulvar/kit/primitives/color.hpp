// The kit's colour arithmetic: blends, tints and the colours of a control by
// variant.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

// The blend from a (t = 0) to b (t = 1), t clamped. The bytes are mixed as
// stored and then premultiplied, so a translucent input is premultiplied once
// more: callers pass opaque colours.
gui::Color32 mix_color(gui::Color32 a, gui::Color32 b, float t);
// Red, green and blue moved toward black or white by `amount` (not clamped);
// alpha kept.
gui::Color32 tint_color(gui::Color32 c, bool toward_black, float amount);
// Every byte times f, rounded down after adding a half, clamped: the same hue,
// uniformly more transparent.
gui::Color32 scale_color(gui::Color32 c, float f);
// A channel value 0..255 as a byte: rounded to nearest, clamped.
std::uint8_t color_byte(float v);

enum class ControlVariant : std::uint8_t { Primary = 0, Secondary = 1, Quiet = 2, DangerSoft = 3, Danger = 4 };

struct ControlColors {
    std::optional<gui::Color32> outline;  // none: no border
    gui::Color32 fill;
    gui::Color32 hover_fill;
    gui::Color32 label;
    friend bool operator==(const ControlColors&, const ControlColors&) = default;
};

// The colours of a control; `selected` matters to Secondary and Quiet only.
ControlColors control_palette(const Theme& theme, ControlVariant variant, bool selected);

}  // namespace orrin::ulvar::kit
