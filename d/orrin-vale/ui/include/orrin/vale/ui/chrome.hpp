// The main window's own chrome over the kit's window frame: the status bar,
// the title bar's drag area and its window controls.
#pragma once

#include <optional>
#include <string_view>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/window_frame.hpp"

namespace orrin::vale::ui {

// The status bar at the window's bottom: neutral, the message and the
// optional readout, rounded bottom corners unless maximised.
void main_status_bar(ulvar::gui::Ui& ui, std::string_view message, std::optional<std::string_view> readout);

// The title bar's empty part; without `draggable` it senses nothing. A
// double-click toggles maximised; the start of a primary drag ends any widget
// drag and moves the window (or calls `start_move`).
ulvar::gui::Response titlebar_drag_area(ulvar::gui::Ui& ui, ulvar::gui::Rect rect, bool draggable,
                                        std::optional<FunctionRef<void()>> start_move = std::nullopt);

// The window controls, or 55 points of space when they are not shown; a close
// click sets `close_requested`.
void titlebar_controls(ulvar::gui::Ui& ui, bool show, const ulvar::kit::WindowControlLabels& labels,
                       bool& close_requested);

}  // namespace orrin::vale::ui
