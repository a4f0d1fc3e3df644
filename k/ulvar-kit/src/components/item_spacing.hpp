// Item spacing set without copying the region's style every frame: the copy
// with the spacing is kept per base style and reused while the base lives.
#pragma once

#include "orrin/ulvar/gui/ui.hpp"

namespace orrin::ulvar::kit {

void set_item_spacing_cached(gui::Ui& ui, gui::Vec2 spacing);

}  // namespace orrin::ulvar::kit
