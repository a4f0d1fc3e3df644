// One frame of the patch graph: the panel that stacks the toolbar, the canvas
// and the connection inspector; the canvas that paints links and module
// boxes and turns pointer input into selections, drags and connection
// gestures; the parameter target picker of a box and the canvas's popup.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/graph/paint/response_plot.hpp"
#include "orrin/vale/workbench/modulation/views.hpp"

namespace orrin::vale::workbench {

// What the graph area reads and writes of the application's state, kept
// together so that both front ends hold it whole.
struct GraphPanelState {
    GraphCanvasState canvas;
    std::string parameter_filter;                          // the module inspector's
    std::optional<synth::ParameterId> selected_parameter;  // the module inspector's
    bool effects_focus = false;  // the details panel shows the output effects; a module selection clears it
    std::string target_search;   // the picker popup's search text
    ResponsePlotCache plots;     // the boxes' response diagrams
};

// A front end's own response to a box's right-click (unless a cancel is
// latched), beside the module context menu the canvas opens itself.
using ModuleMenu = std::function<void(ulvar::gui::Ui&, const ulvar::gui::Response&, const synth::NodeSpec&)>;

// ---- Geometry ----

inline constexpr float kPopupInset = 4.0f;
inline constexpr float kPopupSmallestInset = 18.0f;
// A popup of at most `largest` inside the canvas inset by 4, its top-left the
// anchor pulled back inside; none when the inset canvas is 18 or less either way.
std::optional<ulvar::gui::Rect> canvas_popup_rect(ulvar::gui::Rect canvas, ulvar::gui::Pos2 anchor,
                                                  ulvar::gui::Vec2 largest) noexcept;
// The picker popup below its control.
std::optional<ulvar::gui::Rect> picker_popup_rect(ulvar::gui::Rect canvas, ulvar::gui::Rect control) noexcept;

struct GraphAreaSplit {
    float canvas = 0.0f;
    float inspector = 0.0f;  // 0: no inspector
};
// An open draft's prompt over the canvas's foot while no link is selected.
inline constexpr float kDraftPromptRoom = 28.0f;
inline constexpr float kPromptInset = 6.0f;
// min(0.45 × room, 96 with a route, 150 with a cable selected, else 0).
GraphAreaSplit graph_area_split(float room, const GraphCanvasState& canvas) noexcept;

// The label size of the picker control: max(12 × zoom, 12).
float picker_label_size(float zoom) noexcept;

// ---- Frames ----

// The "Parameter target…" control of a box and, while open, its popup.
void show_parameter_picker(ulvar::gui::Ui& ui, const LinkViewFrame& frame, GraphPanelState& panel,
                           const synth::NodeSpec& module, ulvar::gui::Rect control);

// The graph point under `pointer`: (pointer − origin − pan) / max(zoom, 0.001).
ulvar::gui::Pos2 canvas_context_point(const GraphCanvasState& canvas, ulvar::gui::Pos2 pointer,
                                      ulvar::gui::Pos2 origin) noexcept;

// The canvas menu's "Add module" entry ("graph-context-add"): its submenu is
// the add-module menu, adding at the point the menu opened; disabled while
// the design is locked or without a session.
void graph_add_menu_button(ulvar::gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas);

// The framed row above the canvas: the add-module arrow ("graph-palette"),
// the arrangement buttons, the zoom buttons and the zoom; while Esc is held a
// draft goes idle.
void graph_toolbar(ulvar::gui::Ui& ui, const LinkViewFrame& frame, GraphPanelState& panel,
                   std::optional<std::uint32_t> selected);

// Paints the canvas and handles its input for one frame; the canvas takes
// the region's whole remaining room. With the frame's session, each box shows
// its module's response plot at `host_rate` where it has one.
void paint_graph_canvas(ulvar::gui::Ui& ui, const LinkViewFrame& frame, GraphPanelState& panel,
                        const ModuleMenu& module_menu = {}, std::uint32_t host_rate = 0);

struct GraphPanelInput {
    std::uint64_t identity = 0;  // changes with the design
    bool job_running = false;
    float height = 0.0f;          // available
    std::uint32_t host_rate = 0;  // the response plots'; 0 while unknown
};
// The toolbar, the canvas and, while a link is selected, the connection
// details below it ("graph-footer"; an open draft's prompt alone lies over
// the canvas's foot); a new module selection resets the inspector's filter.
void graph_canvas_panel(ulvar::gui::Ui& ui, const LinkViewFrame& frame, GraphPanelState& panel,
                        const GraphPanelInput& input, const ModuleMenu& module_menu = {});

}  // namespace orrin::vale::workbench
