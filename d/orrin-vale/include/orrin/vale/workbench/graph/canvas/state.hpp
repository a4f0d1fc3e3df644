// The graph canvas's view state and geometry: where each module box sits (in
// graph units; the patch holds no positions), the pan and zoom that map graph
// units to screen points, the selections and the connection draft. A graph
// point p is drawn at canvas origin + pan + p × zoom.
//
// The state follows the design once per frame (`sync_with_design`): positions
// of removed modules go, new modules are placed in view, and a design
// without any positioned module is arranged whole (graph/layout.hpp).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/input.hpp"
#include "orrin/vale/workbench/graph/canvas/endpoint.hpp"
#include "orrin/vale/workbench/graph/draft.hpp"
#include "orrin/vale/workbench/graph/layout.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"

namespace orrin::vale::workbench {

namespace canvas_geometry {
inline constexpr float kModuleWidth = 300.0f;
inline constexpr float kHeaderHeight = 42.0f;  // box top to the first port row
inline constexpr float kPortPitch = 23.0f;
inline constexpr float kModulationRail = 69.0f;  // added below the ports of a box with jacks
inline constexpr float kFitMargin = 36.0f;       // screen points, both sides together
// A viewport side must exceed this for fitting, arranging and placing in it.
inline constexpr float kSmallestViewport = 36.0f;
inline constexpr ulvar::gui::Vec2 kAssumedViewport{960.0f, 620.0f};
inline constexpr float kFitZoomFloor = 0.001f;
inline constexpr float kRevealZoomFloor = 0.05f;
inline constexpr float kRevealMargin = 24.0f;
inline constexpr float kPlacementInset = 24.0f;   // screen points, without an anchor
inline constexpr float kLowestWheelZoom = 0.15f;  // unless a fit went lower
inline constexpr float kHighestZoom = 2.0f;
}  // namespace canvas_geometry

struct ModuleHeight {
    float box = 0.0f;        // the whole box
    float port_area = 0.0f;  // header and port rows
    friend bool operator==(const ModuleHeight&, const ModuleHeight&) = default;
};
// 42 + 23 × the longer port list; 69 more when a parameter takes routes.
ModuleHeight module_height(const synth::NodeKind& kind);

// The viewport when both sides exceed 36 points, else 960 × 620.
ulvar::gui::Vec2 usable_viewport(ulvar::gui::Vec2 viewport) noexcept;

// Module boxes on screen by module id.
using ModuleRects = std::map<std::uint32_t, ulvar::gui::Rect>;

// Port row `index` of a box: the left edge for inputs, the right for outputs.
ulvar::gui::Pos2 port_point(ulvar::gui::Rect box, std::uint8_t index, EndpointKind side, float zoom) noexcept;

struct CablePath {
    ulvar::gui::Pos2 from;  // the source port, on its box's right edge
    ulvar::gui::Pos2 to;    // the destination port, on its box's left edge
    std::vector<ulvar::gui::Pos2> path;
};
// Into a kept path, which steers around the boxes (graph/paint/cable.hpp);
// false (and `out` unchanged) when either module has no box.
bool cable_endpoints_into(CablePath& out, const synth::Cable& cable, const ModuleRects& rects, float zoom);

enum class LinkKind : std::uint8_t { Cable = 0, Route = 1 };

struct LastFit {
    ulvar::gui::Vec2 viewport;
    ulvar::gui::Vec2 pan;
    float zoom = 1.0f;
    friend bool operator==(const LastFit&, const LastFit&) = default;
};
struct PendingPlacement {
    std::uint32_t module = 0;
    ulvar::gui::Pos2 point;
    friend bool operator==(const PendingPlacement&, const PendingPlacement&) = default;
};
struct PickerRequest {
    std::uint32_t module = 0;
    ulvar::gui::Pos2 anchor;  // screen
    friend bool operator==(const PickerRequest&, const PickerRequest&) = default;
};
struct CableSelection {
    std::uint64_t index = 0;
    synth::Cable cable;
    synth::Cable& link() noexcept { return cable; }
    friend bool operator==(const CableSelection&, const CableSelection&) = default;
};
struct RouteSelection {
    std::uint64_t index = 0;
    synth::ParameterModulation route;
    synth::ParameterModulation& link() noexcept { return route; }
    friend bool operator==(const RouteSelection&, const RouteSelection&) = default;
};
struct ParameterSelection {
    std::uint32_t module = 0;
    synth::ParameterId parameter;
    friend bool operator==(const ParameterSelection&, const ParameterSelection&) = default;
};

// What the frame's input asks of the view (the navigation step).
struct NavigationInput {
    float zoom_factor = 1.0f;
    std::optional<ulvar::gui::Pos2> pointer;
    ulvar::gui::Vec2 scroll;
    bool middle_held = false;
    bool middle_pressed = false;  // in this frame
    ulvar::gui::Vec2 pointer_motion;
};
// The frame's zoom factor: the input's total zoom damped to b × (a / b)^0.3
// so that wheel zoom is slowed while pinch zoom (b) passes unchanged; a
// multi-touch gesture's zoom passes whole.
float zoom_factor(const ulvar::gui::InputState& input) noexcept;
// The navigation input of a frame whose pointer is over the canvas.
NavigationInput navigation_input(const ulvar::gui::InputState& input) noexcept;

class GraphCanvasState {
public:
    // The design identity last synchronised with: any value that changes
    // whenever the current design changes (the edit session's revision).
    std::optional<std::uint64_t> bound_design;
    ModulePositions positions;  // top-left, graph units
    ulvar::gui::Vec2 pan;       // screen points
    float zoom = 1.0f;
    float fit_zoom = 1.0f;  // the last fit's zoom; the wheel may zoom out to it
    ulvar::gui::Vec2 viewport;
    bool fit_request = true;  // kept until a fit succeeds
    std::optional<LastFit> last_fit;
    std::optional<PendingPlacement> pending_placement;
    std::optional<std::uint32_t> reveal_request;
    std::optional<PickerRequest> picker_request;
    // Graph units under the pointer where the canvas's context menu opened.
    std::optional<ulvar::gui::Pos2> context_point;
    std::optional<std::uint32_t> selected_module;
    std::optional<CableSelection> selected_cable;
    std::optional<RouteSelection> selected_route;
    std::optional<ParameterSelection> selected_parameter;
    ConnectionDraft draft;
    bool drag_connect = false;  // the draft is being made by a drag
    bool cancel_latch = false;

    // ---- Geometry (a module without a position stops the process) ----

    ulvar::gui::Rect module_rect(const synth::NodeSpec& module, ulvar::gui::Pos2 origin) const;
    // Every module of the design, by id, into `out`, whose nodes take the
    // boxes when it holds the same modules.
    void module_rects_into(ModuleRects& out, const synth::Patch& design, ulvar::gui::Pos2 origin) const;
    // None for an unknown module or port, or a parameter that shows no jack.
    std::optional<ulvar::gui::Pos2> endpoint_point(const synth::Patch& design, const GraphEndpoint& endpoint,
                                                   ulvar::gui::Pos2 origin) const;

    // ---- Following the design ----

    void sync_with_design(const synth::Patch& design, std::uint64_t identity);

    // ---- The view ----

    // Fits every module box into the canvas; false (and nothing changed) for a
    // canvas of 36 points or less either way, no modules, or a fit that is not
    // finite.
    bool fit_all(const synth::Patch& design, ulvar::gui::Rect canvas);
    // Once per frame before drawing: takes the canvas size as the viewport,
    // asks for a fit when the viewport changed since the last fit and the view
    // has not been moved since, and tries a pending fit. True when it fitted.
    bool fit_schedule(const synth::Patch& design, ulvar::gui::Rect canvas);
    // Zooms out until the module fits the viewport (not below 0.05) and pans
    // it into view.
    void reveal_module(const synth::NodeSpec& module);

    // Zoom about the pointer, scroll and middle-button pan, in that order. True
    // when the scroll was taken (no enclosing area should scroll with it).
    bool navigate(const NavigationInput& input, ulvar::gui::Pos2 origin);
    // A primary drag of the canvas background while no draft is open.
    void drag_background(ulvar::gui::Vec2 delta);
    // The zoom control's range: min(fit zoom, 0.15) to 2.
    float lowest_zoom() const noexcept;
    // The toolbar's zoom control ("graph-zoom") set to `value`: keeps the
    // view's centre. False when the change is too small to count.
    bool set_zoom_from_control(float value);

    // ---- Selection and the connection gesture ----

    // Selects cable or route `index` of the design and ends any draft; an index
    // out of range stops the process.
    void select_link(LinkKind kind, std::uint64_t index, const synth::Patch& design);
    // The draft goes idle; so does a drag connection.
    void cancel_draft() noexcept;
    // A click on (or a drag released over) `endpoint`: starts, restarts,
    // completes or cancels the draft; a completed one pushes one edit.
    void commit_connection_draft(const GraphEndpoint& endpoint, const synth::Patch& design,
                                 std::vector<PanelAction>& actions);
};

// The top-left point, in graph units, for a new box of `kind` inside the
// visible part of the graph (away from its edges unless anchored), clear of
// every positioned box.
ulvar::gui::Pos2 place_module_in_view(const synth::Patch& design, const GraphCanvasState& state,
                                      const synth::NodeKind& kind, std::optional<ulvar::gui::Pos2> anchor);

}  // namespace orrin::vale::workbench
