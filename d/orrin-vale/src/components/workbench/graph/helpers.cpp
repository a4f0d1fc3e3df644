#include "orrin/vale/workbench/graph/helpers.hpp"

#include <algorithm>
#include <cmath>
#include <ranges>

namespace orrin::vale::workbench {

using ulvar::gui::Pos2;
using ulvar::gui::Rect;
using ulvar::gui::Vec2;

namespace {

constexpr float kMarkerHalf = 6.0f;
constexpr float kMarkerClearance = 5.0f;

float segment_distance(Pos2 p, Pos2 a, Pos2 b) {
    const Vec2 ab = b - a;
    const Vec2 ap = p - a;
    const float t = std::clamp((ap.x * ab.x + ap.y * ab.y) / std::max(ab.x * ab.x + ab.y * ab.y, 1e-12f), 0.0f, 1.0f);
    const Vec2 off{ap.x - t * ab.x, ap.y - t * ab.y};
    return std::sqrt(off.x * off.x + off.y * off.y);
}

}  // namespace

std::optional<LinkPick> nearest_link(std::span<const LinkHit> links, Pos2 point, float tolerance) {
    std::optional<LinkPick> best;
    float best_distance = 0.0f;
    for (const LinkHit& link : links) {
        if (link.polyline.size() < 2) continue;
        float distance = segment_distance(point, link.polyline[0], link.polyline[1]);
        for (std::size_t i = 2; i < link.polyline.size(); ++i) {
            distance = std::min(distance, segment_distance(point, link.polyline[i - 1], link.polyline[i]));
        }
        if (!(distance <= tolerance)) continue;
        if (!best || distance < best_distance) {
            best = LinkPick{link.kind, link.index};
            best_distance = distance;
        }
    }
    return best;
}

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
        const std::size_t gap = i > middle ? i - middle : middle - i;
        if (!chosen || gap < chosen_gap) {
            chosen = i;
            chosen_gap = gap;
        }
    }
    const Pos2 c = polyline[chosen.value_or(middle)];
    return Rect{{std::max(canvas.min.x, c.x - kMarkerHalf), std::max(canvas.min.y, c.y - kMarkerHalf)},
                {std::min(canvas.max.x, c.x + kMarkerHalf), std::min(canvas.max.y, c.y + kMarkerHalf)}};
}

std::optional<Rect> cable_hit_rect(std::span<const Pos2> polyline, Rect canvas, const ModuleRects& boxes) {
    return link_marker_near_middle(polyline, canvas, [&](Pos2 p) {
        return std::ranges::all_of(boxes, [&](const auto& entry) { return clear_of_box(p, entry.second); });
    });
}

}  // namespace orrin::vale::workbench
