/*
 * Finds the link under the pointer and a spot on a link for its marker. Picking measures the
 * distance from a point to each polyline and keeps the nearest within a tolerance. Marker
 * placement walks a link's points and prefers the clear one closest to the middle.
 */
#include "orrin/vale/workbench/graph/helpers.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <ranges>

namespace orrin::vale::workbench {

using ulvar::gui::Pos2;
using ulvar::gui::Rect;
using ulvar::gui::Vec2;

namespace {

constexpr float kMarkerHalf = 6.0f;
constexpr float kMarkerClearance = 5.0f;

}  // namespace

// Distance from p to the nearest segment. Fewer than two points make no segment, and the result is
// infinity.
float polyline_distance(std::span<const Pos2> points, Pos2 p) {
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Pos2 a = points[i - 1];
        const Pos2 b = points[i];
        const float dx = b.x - a.x;
        const float dy = b.y - a.y;
        // The floor keeps a segment of length zero from dividing by zero; t is then 0 and the
        // distance is taken to a. The clamp keeps the foot on the segment: from (0,0) to (10,0)
        // with p at (13,4), t goes from 1.3 to 1 and the distance is 5.
        const float len2 = std::max(dx * dx + dy * dy, 1e-12f);
        const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f);
        const float ex = p.x - (a.x + t * dx);
        const float ey = p.y - (a.y + t * dy);
        const float d = std::sqrt(ex * ex + ey * ey);
        if (d < best) best = d;  // a NaN never replaces a number
    }
    return best;
}

std::optional<std::size_t> nearest_polyline_within(std::size_t count,
                                                   FunctionRef<std::span<const Pos2>(std::size_t)> polyline_of,
                                                   Pos2 point, float tolerance) {
    std::optional<std::size_t> hit;
    float best = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const std::span<const Pos2> points = polyline_of(i);
        if (points.size() < 2) continue;
        const float d = polyline_distance(points, point);
        // Written as a negation so that a NaN tolerance matches nothing.
        if (!(d <= tolerance)) continue;
        // Strictly nearer is required, so of two equally distant polylines the one with the lower
        // index wins.
        if (!hit || std::is_lt(std::strong_order(d, best))) {
            hit = i;
            best = d;
        }
    }
    return hit;
}

std::optional<LinkPick> nearest_link(std::span<const LinkHit> links, Pos2 point, float tolerance) {
    const auto i = nearest_polyline_within(
        links.size(), [&](std::size_t k) { return std::span<const Pos2>(links[k].polyline); }, point, tolerance);
    if (!i) return std::nullopt;
    return LinkPick{links[*i].kind, links[*i].index};
}

// The box's border, widened by the clearance, still counts as inside: with a right edge at 100, x
// = 105 is not clear and 106 is.
bool clear_of_box(Pos2 p, Rect box) {
    return !(p.x >= box.min.x - kMarkerClearance && p.x <= box.max.x + kMarkerClearance &&
             p.y >= box.min.y - kMarkerClearance && p.y <= box.max.y + kMarkerClearance);
}

std::optional<Rect> link_marker_near_middle(std::span<const Pos2> polyline, Rect canvas,
                                            FunctionRef<bool(Pos2)> clear) {
    const std::size_t n = polyline.size();
    if (n == 0) return std::nullopt;
    const std::size_t middle = n / 2;
    std::optional<std::size_t> chosen;
    std::size_t chosen_gap = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Pos2 p = polyline[i];
        if (!canvas.contains(p) || !clear(p)) continue;
        // The larger index comes first in the subtraction because the type is unsigned and would
        // wrap. On equal gaps the earlier point stays: with 6 points and the middle, 3, blocked, 2
        // wins over 4.
        const std::size_t gap = i > middle ? i - middle : middle - i;
        if (!chosen || gap < chosen_gap) {
            chosen = i;
            chosen_gap = gap;
        }
    }
    // If no point qualifies, the middle one is used even though it is covered or off the canvas.
    const Pos2 c = polyline[chosen.value_or(middle)];
    return Rect{{std::max(canvas.min.x, c.x - kMarkerHalf), std::max(canvas.min.y, c.y - kMarkerHalf)},
                {std::min(canvas.max.x, c.x + kMarkerHalf), std::min(canvas.max.y, c.y + kMarkerHalf)}};
}

// The marker should keep clear of every module box. Without boxes, being on the canvas is enough.
std::optional<Rect> cable_hit_rect(std::span<const Pos2> polyline, Rect canvas, const ModuleRects& boxes) {
    return link_marker_near_middle(polyline, canvas, [&](Pos2 p) {
        return std::ranges::all_of(boxes, [&](const auto& entry) { return clear_of_box(p, entry.second); });
    });
}

}  // namespace orrin::vale::workbench
