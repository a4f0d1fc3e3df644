// The module-box, modulation-target and link helpers the graph canvas uses:
// which parameters take modulation routes, where a route meets a box, where
// a new box finds room, and the link hit test and marker. Kept in this one
// place until the module boxes and the canvas controls bring their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/graph/paint/free_position.hpp"
#include "orrin/vale/workbench/graph/paint/ports.hpp"
#include "orrin/vale/workbench/modulation/rules.hpp"

namespace orrin::vale::workbench {

struct LinkHit {
    LinkKind kind = LinkKind::Cable;
    std::uint64_t index = 0;
    std::vector<ulvar::gui::Pos2> polyline;  // screen points, as drawn
};
struct LinkPick {
    LinkKind kind = LinkKind::Cable;
    std::uint64_t index = 0;
    friend bool operator==(const LinkPick&, const LinkPick&) = default;
};
inline constexpr float kLinkPickTolerance = 8.0f;
// The distance to the nearest segment (lengths floored at 1e-12); infinity
// with fewer than two points.
float polyline_distance(std::span<const ulvar::gui::Pos2> points, ulvar::gui::Pos2 p);
// The index of the polyline passing nearest the point within the tolerance,
// of `count` polylines; the earlier of equally near ones. A polyline of fewer
// than two points is never hit.
std::optional<std::size_t> nearest_polyline_within(
    std::size_t count, FunctionRef<std::span<const ulvar::gui::Pos2>(std::size_t)> polyline_of, ulvar::gui::Pos2 point,
    float tolerance);
// The link whose polyline passes nearest the point within the tolerance; the
// earlier entry of equally near ones.
std::optional<LinkPick> nearest_link(std::span<const LinkHit> links, ulvar::gui::Pos2 point,
                                     float tolerance = kLinkPickTolerance);
// The 12 × 12 marker of a link around its polyline point nearest the middle
// of the list that lies in the canvas and more than 5 points from every box
// (the middle point when none does), clipped to the canvas.
std::optional<ulvar::gui::Rect> cable_hit_rect(std::span<const ulvar::gui::Pos2> polyline, ulvar::gui::Rect canvas,
                                               const ModuleRects& boxes);
// The same marker over any boxes: `clear` says whether a point is more than
// 5 points from every one of them.
std::optional<ulvar::gui::Rect> link_marker_near_middle(std::span<const ulvar::gui::Pos2> polyline,
                                                        ulvar::gui::Rect canvas,
                                                        FunctionRef<bool(ulvar::gui::Pos2)> clear);
// Whether a point lies more than 5 points from the box.
bool clear_of_box(ulvar::gui::Pos2 p, ulvar::gui::Rect box);

}  // namespace orrin::vale::workbench
