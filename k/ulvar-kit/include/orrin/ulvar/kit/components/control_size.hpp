// The size step the kit's controls share, and the font size and height it
// gives the search field, the select and the toggle switch.
#pragma once

#include <cstdint>

#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

// Auto takes the medium metrics in a comfortable theme, else the small ones.
enum class ControlSize : std::uint8_t { Auto = 0, Small = 1, Medium = 2, Large = 3 };

struct ControlMetrics {
    float font_size = 12.0f;
    float height = 24.0f;
    friend constexpr bool operator==(ControlMetrics, ControlMetrics) = default;
};

constexpr ControlMetrics control_metrics(const Theme& theme, ControlSize size) {
    switch (size) {
        case ControlSize::Auto: return theme.comfortable ? ControlMetrics{13.0f, 28.0f} : ControlMetrics{12.0f, 24.0f};
        case ControlSize::Small: return {12.0f, 24.0f};
        case ControlSize::Medium: return {13.0f, 28.0f};
        case ControlSize::Large: return {13.5f, 34.0f};
    }
    return {12.0f, 24.0f};
}

}  // namespace orrin::ulvar::kit
