// The standalone window's title bar row: the drag area, the brand, the
// application menu bar and the window buttons; and the engine's wake-up
// that repaints the window.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/window_frame.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/views/toolbar/menus.hpp"

namespace orrin::vale::app {

inline constexpr float kTitleBarHeight = 26.0f;
inline constexpr float kWindowControlsWidth = 55.0f;
inline constexpr float kMenuOverhang = 9.0f;

// The window's maximised state, focus and chrome colours come from the frame's
// context.
struct TitleBarInputs {
    bool custom_frame = true;
    std::optional<FunctionRef<void()>> drag_hook{};  // instead of the window system's move
    ulvar::kit::WindowControlLabels labels{};
    MenuContext* menu = nullptr;
    ulvar::gui::Response* brand_response = nullptr;
    bool* close_requested = nullptr;  // set on a close click, never cleared here
};

// The brand and menus' width: max(avail − 55 − h, 0).
float title_bar_menus_width(float available, float spacing);

// The whole row: the "brenik-titlebar-drag" area, then the row in a nested region.
void title_bar_drag_area(ulvar::gui::Ui& ui, const TitleBarInputs& inputs);
void title_bar_row(ulvar::gui::Ui& ui, const TitleBarInputs& inputs);
// The seven headings over the kit's menu bar.
void application_menu_bar(ulvar::gui::Ui& ui, MenuContext& menu);

// The callback the engine's wake slot takes: it only asks for a repaint of
// the window whose context `target` holds, from any thread.
std::function<void()> repaint_wake_callback(std::shared_ptr<RepaintTarget> target);

}  // namespace orrin::vale::app
