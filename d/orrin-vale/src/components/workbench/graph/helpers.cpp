#include "orrin/vale/workbench/graph/helpers.hpp"

#include <algorithm>
#include <cmath>
#include <ranges>

namespace orrin::vale::workbench {

using ulvar::gui::Pos2;
using ulvar::gui::Rect;
using ulvar::gui::Vec2;
namespace cg = canvas_geometry;

namespace {

constexpr float kFreeSpotMargin = 24.0f;
constexpr float kMarkerHalf = 6.0f;
constexpr float kMarkerClearance = 5.0f;

// The left-most top-left in `bounds` of the candidate tops nearest `target`.
std::optional<Pos2> search_free_spot(std::span<const Rect> boxes, Vec2 size, Rect bounds, Pos2 target,
                                     float preferred_top) {
    const float lowest = bounds.max.y - size.y;
    const auto limit = [&](float top) { return std::max(bounds.min.y, std::min(top, lowest)); };
    std::vector<float> tops;
    tops.reserve(2 * boxes.size() + 2);
    tops.push_back(limit(bounds.min.y));
    tops.push_back(limit(preferred_top));
    for (const Rect& box : boxes) {
        tops.push_back(limit(box.max.y + kFreeSpotMargin));
        tops.push_back(limit(box.min.y - kFreeSpotMargin - size.y));
    }
    // A top found again finds the same spot: each is tried once, in the order
    // first found (which decides ties).
    std::vector<std::size_t> first(tops.size());
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = i;
    std::ranges::stable_sort(first, [&](std::size_t a, std::size_t b) { return tops[a] < tops[b]; });
    const auto repeated = std::ranges::unique(first, [&](std::size_t a, std::size_t b) { return tops[a] == tops[b]; });
    first.erase(repeated.begin(), repeated.end());
    std::ranges::sort(first);

    std::optional<Pos2> best;
    float best_distance = 0.0f;
    for (const std::size_t candidate : first) {
        const float top = tops[candidate];
        if (top + size.y > bounds.max.y) continue;
        float x = bounds.min.x;
        // Past every box of the row with its margin, until none overlaps.
        for (bool moved = true; moved;) {
            moved = false;
            for (const Rect& box : boxes) {
                const bool rows = top < box.max.y + kFreeSpotMargin && top + size.y + kFreeSpotMargin > box.min.y;
                if (rows && x < box.max.x + kFreeSpotMargin && x + size.x + kFreeSpotMargin > box.min.x) {
                    x = box.max.x + kFreeSpotMargin;
                    moved = true;
                }
            }
        }
        if (!(x + size.x <= bounds.max.x)) continue;
        const float dx = x - target.x;
        const float dy = top - target.y;
        const float distance = dx * dx + dy * dy;
        if (!best || distance < best_distance) {
            best = Pos2{x, top};
            best_distance = distance;
        }
    }
    return best;
}

float segment_distance(Pos2 p, Pos2 a, Pos2 b) {
    const Vec2 ab = b - a;
    const Vec2 ap = p - a;
    const float t = std::clamp((ap.x * ab.x + ap.y * ab.y) / std::max(ab.x * ab.x + ab.y * ab.y, 1e-12f), 0.0f, 1.0f);
    const Vec2 off{ap.x - t * ab.x, ap.y - t * ab.y};
    return std::sqrt(off.x * off.x + off.y * off.y);
}

bool clear_of_boxes(Pos2 p, const ModuleRects& boxes) {
    for (const auto& [id, box] : boxes) {
        if (p.x >= box.min.x - kMarkerClearance && p.x <= box.max.x + kMarkerClearance &&
            p.y >= box.min.y - kMarkerClearance && p.y <= box.max.y + kMarkerClearance) {
            return false;
        }
    }
    return true;
}

}  // namespace

Pos2 free_module_position(std::span<const Rect> boxes, Vec2 size, Rect bounds, std::optional<Pos2> preferred) {
    std::vector<Rect> sorted(boxes.begin(), boxes.end());
    std::ranges::sort(sorted, [](const Rect& a, const Rect& b) {
        return a.min.x != b.min.x ? a.min.x < b.min.x : a.min.y < b.min.y;
    });
    const Pos2 target = preferred.value_or(bounds.min);
    const float preferred_top = preferred ? preferred->y : bounds.min.y;
    if (const auto spot = search_free_spot(sorted, size, bounds, target, preferred_top)) return *spot;
    // Nothing free: room to the right of every box.
    float right = bounds.max.x;
    for (const Rect& box : sorted) right = std::max(right, box.max.x + kFreeSpotMargin);
    const Rect wider{bounds.min, {right + size.x + kFreeSpotMargin, std::max(bounds.max.y, bounds.min.y + size.y)}};
    if (const auto spot = search_free_spot(sorted, size, wider, target, preferred_top)) return *spot;
    return {right, bounds.min.y};
}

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

std::optional<Rect> cable_hit_rect(std::span<const Pos2> polyline, Rect canvas, const ModuleRects& boxes) {
    const std::size_t n = polyline.size();
    if (n == 0) return std::nullopt;
    const std::size_t middle = n / 2;
    std::optional<std::size_t> chosen;
    std::size_t chosen_gap = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Pos2 p = polyline[i];
        if (!canvas.contains(p) || !clear_of_boxes(p, boxes)) continue;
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

}  // namespace orrin::vale::workbench
