// The kit's golden drawings: text at five sizes, the icon contact sheets,
// gradient faces, the slider thumb's states, and the controls gallery and
// focused controls in both themes.
#pragma once

#include <vector>

#include "orrin/ulvar/gui/testing/drawing.hpp"

namespace orrin::ulvar::kit::testing {

using gui::testing::Drawing;

std::vector<Drawing> text_sheet_drawings();
std::vector<Drawing> icon_sheet_drawings();
std::vector<Drawing> paint_faces_drawings();
std::vector<Drawing> slider_thumb_drawings();
std::vector<Drawing> controls_gallery_drawings();
std::vector<Drawing> focused_controls_drawings();
std::vector<Drawing> kit_drawings();

}  // namespace orrin::ulvar::kit::testing
