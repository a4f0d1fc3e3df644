// The colour role shared by the progress bar and the status pill.
#pragma once

#include <cstdint>

#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

enum class Emphasis : std::uint8_t { Neutral = 0, Info = 1, Success = 2, Warning = 3, Danger = 4 };

// A pill's colour; a progress bar's differs only for Info (`accent`).
gui::Color32 emphasis_color(const Theme& theme, Emphasis emphasis);
gui::Color32 progress_color(const Theme& theme, Emphasis emphasis);

}  // namespace orrin::ulvar::kit
