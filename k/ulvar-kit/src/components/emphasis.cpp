/*
 * Maps an emphasis level to theme colours, one for general use and one for progress fills, the
 * latter falling back on the former.
 */
#include "orrin/ulvar/kit/components/emphasis.hpp"

namespace orrin::ulvar::kit {

gui::Color32 emphasis_color(const Theme& theme, Emphasis emphasis) {
    switch (emphasis) {
        case Emphasis::Info: return theme.accent_strong;
        case Emphasis::Success: return theme.success;
        case Emphasis::Warning: return theme.warning;
        case Emphasis::Danger: return theme.danger;
        default: return theme.muted;
    }
}

// Info takes the plain accent here, not accent_strong.
gui::Color32 progress_color(const Theme& theme, Emphasis emphasis) {
    return emphasis == Emphasis::Info ? theme.accent : emphasis_color(theme, emphasis);
}

}  // namespace orrin::ulvar::kit
