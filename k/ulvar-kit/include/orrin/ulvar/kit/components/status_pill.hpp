// A small tinted chip of text in an emphasis colour.
#pragma once

#include <string_view>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/emphasis.hpp"

namespace orrin::ulvar::kit {

// ceil(text width + 14) wide, at least 20 high; senses hover only.
gui::Response status_pill(gui::Ui& ui, std::string_view text, Emphasis emphasis);

}  // namespace orrin::ulvar::kit
