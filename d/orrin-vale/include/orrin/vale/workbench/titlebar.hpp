// The main window's own title bar: a 44-point top panel with rounded top
// corners while the window floats, its border and its bottom line; the
// content (drag area, brand, menu bar, window controls) is the caller's.
#pragma once

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/window_frame.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::vale::workbench {

inline constexpr float kWindowTitlebarHeight = 44.0f;
inline constexpr std::string_view kWindowTitlebarId = "brenik-window-titlebar";

// 10 while the controls show and the window floats, else square.
std::uint8_t window_titlebar_radius(bool show_controls, ulvar::kit::ViewportInfo viewport);
// The border over a light fill (red 128 or more) and over a dark one.
ulvar::gui::Color32 window_titlebar_border(ulvar::gui::Color32 fill);

// What the content is handed: whether the controls show, the maximised state
// and the close flag it sets on a close click.
struct TitlebarContent {
    bool show_controls = true;
    bool maximized = false;
    bool& close;
};

// The bar on top of what the panels left; true when the close control was
// clicked in this frame. `colors` are the five chrome colours: the first
// fills the bar, the fifth draws the bottom line. `panel`, when given,
// receives the panel's response.
bool window_titlebar(ulvar::gui::Context& ctx, const ulvar::kit::StyleColors& colors, bool show_controls,
                     FunctionRef<void(ulvar::gui::Ui&, const TitlebarContent&)> content,
                     ulvar::gui::Response* panel = nullptr);

}  // namespace orrin::vale::workbench
