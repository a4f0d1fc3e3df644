// The workspace's splits (circuit pane and side column, the browser rail),
// the graph toolbar's zoom buttons and add-module arrow, the link hit test
// and marker placement, and the routing graph's node texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/base/function_ref.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/id.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/effects/routing_preview.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/signals/scope.hpp"

namespace orrin::vale::workbench {

inline constexpr std::string_view kWorkspaceSideWidthKey = "workspace-observation-width-v2";
inline constexpr std::string_view kBrowserWidthKey = "ov-left-browser-width";
inline constexpr float kWorkspaceHandle = 8.0f;
inline constexpr float kSideColumnMin = 240.0f;

// The root split's widths for an area `width` wide and the side width read
// from memory (absent or not finite: the default).
struct WorkspaceSplitWidths {
    float width = 0.0f;            // W
    float side_default = 0.0f;     // S
    float circuit_floor = 0.0f;    // O
    float side = 0.0f;             // V
    float shared = 0.0f;           // A: both panes without the handle
    float circuit_default = 0.0f;  // D
    float circuit = 0.0f;          // C
};
WorkspaceSplitWidths workspace_split_widths(float width, std::optional<float> stored_side);
// The side width stored after the split wrote back circuit width `circuit`.
float workspace_stored_side(const WorkspaceSplitWidths& widths, float circuit);

// The split pane options of the root split.
struct WorkspaceSplitOptions {
    float default_size = 0.0f;
    float min_size = 0.0f;
    float room = kSideColumnMin;
};
WorkspaceSplitOptions workspace_split_options(const WorkspaceSplitWidths& widths);

// What the two panes draw.
struct WorkspacePanes {
    FunctionRef<void(ulvar::gui::Ui&)> circuit;
    FunctionRef<void(ulvar::gui::Ui&)> side;
};

// The whole workspace in `area`: a child area "workspace-split-root" holding
// the circuit pane and the side column; the handle recorded as
// "workspace-sidebar-resize" and "workbench-inspector-resize".
void workspace_split_root(ulvar::gui::Ui& ui, ulvar::gui::Rect area, const WorkspacePanes& panes,
                          NamedElementList& elements);

// The browser rail on the left and `workspace` on the right; `width` is
// stored under `memory` afterwards.
void browser_split_body(ulvar::gui::Ui& ui, float& width, FunctionRef<void(ulvar::gui::Ui&)> browser,
                        FunctionRef<void(ulvar::gui::Ui&)> workspace, ulvar::gui::Id memory);

// The sidebar column: the monitor pane above the inspector pane, the monitor
// height kept under "workspace-monitor-height-v3" in the column's region.
// round(clamp(0.27 h, 170, 210)), half away from zero.
float workspace_monitor_default(float available_height);
struct SidebarPanes {
    FunctionRef<void(ulvar::gui::Ui&, ulvar::gui::Rect, NamedElementList&)> monitor;
    FunctionRef<void(ulvar::gui::Ui&, ulvar::gui::Rect, NamedElementList&)> inspector;
};
void workspace_sidebar_column(ulvar::gui::Ui& ui, const SidebarPanes& panes, NamedElementList& elements);

// The rectangle widened outward to whole physical pixels.
ulvar::gui::Rect pixel_aligned(ulvar::gui::Rect rect, float pixels_per_point);
// A pane of the workspace: filled with the theme's background, then a child
// region `id` over the pixel-aligned rectangle for the content, then a
// hover-only element (id + "bounds") over it, which is returned.
ulvar::gui::Response workspace_pane_frame(ulvar::gui::Ui& ui, ulvar::gui::Rect pane, std::string_view id,
                                          FunctionRef<void(ulvar::gui::Ui&)> content);

// The monitor pane: the output scope in the space left, recorded as
// "output-oscilloscope".
void workspace_monitor_pane(ulvar::gui::Ui& ui, ulvar::gui::Rect pane, const ScopeInput& scope,
                            NamedElementList& elements);
// The inspector pane: when there are details, a 10-point margin around them
// and "sound-module-inspector-bounds" over the pane, recorded as
// "sound-module-inspector-panel".
void workspace_inspector_pane(ulvar::gui::Ui& ui, ulvar::gui::Rect pane,
                              const FunctionRef<void(ulvar::gui::Ui&)>* details, NamedElementList& elements);

// The selection that owns the details area; any change gives the area (and
// what it keeps: scroll offsets, open sections) a fresh id.
struct SelectedDetailsKey {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint8_t effect_details = 0;
    std::string_view language;  // at most 15 bytes count
};
ulvar::gui::Id selected_details_id(ulvar::gui::Id parent, const SelectedDetailsKey& key);
void selected_details_area(ulvar::gui::Ui& ui, const SelectedDetailsKey& key, FunctionRef<void(ulvar::gui::Ui&)> body);

// The zoom steps, each from the zoom `z` handed in, clamped to [lo, hi].
inline constexpr float kZoomStep = 1.18f;
float zoom_out(float z, float lo, float hi);
float zoom_in(float z, float lo, float hi);
float zoom_reset(float lo, float hi);
// "85%": 100 z rounded, no decimals.
std::string zoom_percent_text(float z);

// Zoom out, the percentage (back to 100 %) and zoom in; the new zoom.
float graph_zoom_buttons(ulvar::gui::Ui& ui, float zoom, float lo, float hi);

// The graph toolbar's add-module menu button ("graph-palette"); `menu`
// draws the add-module menu.
ulvar::gui::Response add_module_arrow(ulvar::gui::Ui& ui, bool enabled, FunctionRef<void(ulvar::gui::Ui&)> menu,
                                      NamedElementList& elements);
// The down-pointing triangle at the right of a menu button.
struct ArrowTriangle {
    ulvar::gui::Pos2 a, b, c;
};
ArrowTriangle add_module_triangle(ulvar::gui::Rect button, float padding_x);

// The output effects' routing graph laid out for `height`, in a scroll area
// (id from `id`, at most `height` tall) over the routing preview widget.
struct RoutingGraphViewOptions {
    std::optional<std::uint32_t> selected;
    std::optional<RoutingPreviewColors> colors;  // none: the kit theme's
    const fx::EffectDocument& graph;
    std::string_view id;
    float height = 0.0f;
    bool clickable = true;
    // Handed to every interactive box (the slot's context menu); none: no popup.
    std::optional<FunctionRef<void(const ulvar::gui::Response&, const RoutingPreviewNode&)>> slot_popup = {};
};
// The node clicked in this frame is `out.clicked`.
void routing_graph_view(const RoutingGraphViewOptions& options, ulvar::gui::Ui& ui, EffectPageState& state,
                        NamedElementList& elements, RoutingPreviewOutput& out);

// The effect chain overview with solid scroll bars, which take room below
// the chain instead of floating over it, in an area of min(height, 76) points.
inline constexpr float kEffectOverviewHostMaxHeight = 76.0f;
void effect_chain_overview_host(ulvar::gui::Ui& ui, const sound_design::EditSession& session, EffectPageState& state,
                                bool editable, PanelOutput& output, float height);

}  // namespace orrin::vale::workbench
