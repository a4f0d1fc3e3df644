// What a borderless window needs from the kit: the window controls at the
// title bar's right end, resize zones along the edges with their cursors, the
// hairline around the rounded window and the status bar at the bottom.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/output.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/status_line.hpp"

namespace orrin::ulvar::kit {

struct WindowControlLabels {
    std::string_view close;
    std::string_view minimize;
    std::string_view maximize;
    std::string_view restore;
    friend bool operator==(const WindowControlLabels&, const WindowControlLabels&) = default;
};

// The labels in the language (10: none, English).
WindowControlLabels window_control_labels(std::uint8_t language);

// Five colours of the context's current style, the ones `Theme::from_style`
// reads for the like-named theme colours.
struct StyleColors {
    gui::Color32 background;
    gui::Color32 text;
    gui::Color32 muted;
    gui::Color32 accent;
    gui::Color32 border;
    friend bool operator==(const StyleColors&, const StyleColors&) = default;
};
StyleColors style_metrics(const gui::Context& ctx);

enum class WindowControlKind : std::uint8_t { Close = 0, Minimize = 1, Maximize = 2 };

// The union of the controls' hit areas, written by `window_controls` with the
// pass it was drawn in.
struct WindowControlsRect {
    std::uint64_t pass = 0;
    gui::Rect rect;
};

// The direction a window-system resize starts in.
enum class ResizeEdge : std::uint8_t {
    North = 0,
    South = 1,
    East = 2,
    West = 3,
    NorthEast = 4,
    SouthEast = 5,
    NorthWest = 6,
    SouthWest = 7,
};
gui::ResizeDirection resize_direction(ResizeEdge edge);
gui::CursorIcon resize_cursor(ResizeEdge edge);

// The zone under the pointer: corners 12 deep, edges 7; none inside.
std::optional<ResizeEdge> resize_zone(gui::Rect screen, gui::Pos2 pointer);

// Minimise, maximise or restore and close, 55 × 26 in the layout. True when
// close was clicked in this frame; the other two request the window system.
bool window_controls(gui::Ui& ui, const StyleColors& colors, bool maximized, bool active,
                     const WindowControlLabels& labels);

// The resize zones of an unmaximised window: cursor, and on a primary press
// the resize request (to the handler when given, else the window system).
void window_frame_interaction(gui::Context& ctx, std::optional<FunctionRef<void(ResizeEdge)>> handler = std::nullopt);

// A one-point outline around the window with corner radius 10, unless the
// window is maximised or full screen.
void paint_root_hairline(gui::Context& ctx);

struct StatusBarOptions {
    StatusLine line;
    bool rounded_bottom = false;
};

// A 29-point panel at the window's bottom holding the status line, with a
// line along its top edge; returns the panel's response.
gui::Response status_bar(gui::Ui& ui, const StatusBarOptions& options);

}  // namespace orrin::ulvar::kit
