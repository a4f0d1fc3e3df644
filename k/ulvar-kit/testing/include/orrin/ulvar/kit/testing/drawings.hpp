// The kit's golden drawings: text at five sizes, the icon contact sheets,
// gradient faces, the slider thumb's states, the controls gallery and
// focused controls, the menus, the dialogs and the window chrome in both
// themes.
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
std::vector<Drawing> menu_bar_drawings();
std::vector<Drawing> select_drawings();
std::vector<Drawing> dialog_drawings();
std::vector<Drawing> chrome_controls_drawings();
std::vector<Drawing> chrome_status_drawings();
std::vector<Drawing> chrome_toasts_drawings();
std::vector<Drawing> chrome_widgets_drawings();
std::vector<Drawing> chrome_dividers_drawings();
std::vector<Drawing> kit_drawings();

}  // namespace orrin::ulvar::kit::testing
