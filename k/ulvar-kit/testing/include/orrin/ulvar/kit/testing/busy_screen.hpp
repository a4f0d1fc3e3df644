// The busiest screen the kit draws, shared by its test, its benchmark and the
// window shell's GL benchmark: the window frame and title bar controls, a menu
// bar with its 40-row menu open, the status bar, nested split panes holding
// 200 kit widgets, three toasts and a modal over them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "orrin/ulvar/gui/context.hpp"

namespace orrin::ulvar::kit::testing {

inline constexpr gui::Rect kBusyScreen{{0, 0}, {1440, 900}};

struct BusyScreen {
    float side = 260.0f;
    float sequencer = 220.0f;
    std::array<bool, 20> toggles{};
    bool closed = false;
    bool menu_opened = false;  // the File menu is opened once, after its heading's first frame
    bool menu_open = false;    // this frame
    bool modal_shown = false;  // this frame, with a card
    // The menu style, made again only when the context's style changes.
    std::shared_ptr<const gui::Style> menu_base;
    std::shared_ptr<const gui::Style> menu_style;

    void build(gui::Context& ctx);
    // One frame of the context: the dark theme, the screen, then `also` (more
    // of the caller's own) when given.
    void run_dark(gui::Context& ctx, gui::RawInput& raw, gui::FullOutput& out,
                  const std::function<void(gui::Context&)>& also = {});
};

}  // namespace orrin::ulvar::kit::testing
