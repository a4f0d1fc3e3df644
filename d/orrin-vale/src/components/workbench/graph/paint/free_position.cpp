/*
 * A place for a new module is searched among existing boxes so that a margin stays free around
 * each of them. The search tries a short list of candidate tops, slides right along each until
 * nothing overlaps, and keeps the spot nearest the target. If the given bounds hold no spot, the
 * same search runs in an area widened to the right. The result also says whether a free spot was
 * really found.
 */
#include "orrin/vale/workbench/graph/paint/free_position.hpp"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <vector>

namespace orrin::vale::workbench {

using ulvar::gui::Pos2;
using ulvar::gui::Rect;
using ulvar::gui::Vec2;

namespace {

constexpr float kMargin = kFreePositionMargin;

// A total order, so that NaN corners from a broken file cannot break sorting.
bool float_before(float a, float b) noexcept { return std::is_lt(std::strong_order(a, b)); }

// The comparisons are strict, so a module lying exactly one margin away does not overlap.
bool rows_overlap(float top, float height, const Rect& box) noexcept {
    return top < box.max.y + kMargin && top + height + kMargin > box.min.y;
}

bool columns_overlap(float x, float width, const Rect& box) noexcept {
    return x < box.max.x + kMargin && x + width + kMargin > box.min.x;
}

// The left-most top-left in `bounds` of the candidate tops nearest `target`.
std::optional<Pos2> search_free_spot(std::span<const Rect> boxes, Vec2 size, Rect bounds, Pos2 target,
                                     float preferred_top) {
    const float lowest = bounds.max.y - size.y;
    // When the module is taller than the bounds, the upper edge wins here and the fit test in the
    // loop rejects the top.
    const auto limit = [&](float top) { return std::max(bounds.min.y, std::min(top, lowest)); };
    std::vector<float> tops;
    tops.reserve(2 * boxes.size() + 2);
    tops.push_back(limit(bounds.min.y));
    tops.push_back(limit(preferred_top));
    for (const Rect& box : boxes) {
        // Besides the two starting tops, the useful ones lie directly below or directly above a
        // box.
        tops.push_back(limit(box.max.y + kMargin));
        tops.push_back(limit(box.min.y - kMargin - size.y));
    }
    // A top found again finds the same spot: each is tried once, in the order
    // first found (which decides ties).
    std::vector<std::size_t> first(tops.size());
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = i;
    // For tops 0, 50, 0 the indices sort to 0, 2, 1; removing repeats leaves 0, 1, and the last
    // sort restores the order of discovery.
    std::ranges::stable_sort(first, [&](std::size_t a, std::size_t b) { return float_before(tops[a], tops[b]); });
    const auto repeated = std::ranges::unique(first, [&](std::size_t a, std::size_t b) { return tops[a] == tops[b]; });
    first.erase(repeated.begin(), repeated.end());
    std::ranges::sort(first);

    std::optional<Pos2> best;
    float best_distance = 0.0f;
    for (const std::size_t candidate : first) {
        const float top = tops[candidate];
        // Written as a negated test so that a NaN is rejected too.
        if (!(top + size.y <= bounds.max.y)) continue;
        float x = bounds.min.x;
        // Past every box of the row with its margin, until none overlaps; x
        // only grows, so this ends.
        for (bool moved = true; moved;) {
            // Another pass follows each move, because the new x may run into a box that was
            // checked earlier.
            moved = false;
            for (const Rect& box : boxes) {
                if (overlaps_with_margin({x, top}, size, box)) {
                    x = box.max.x + kMargin;
                    moved = true;
                }
            }
        }
        if (!(x + size.x <= bounds.max.x)) continue;
        // The target's x affects just the ranking of rows; within a row the spot is the left-most
        // free one.
        const float dx = x - target.x;
        const float dy = top - target.y;
        const float distance = dx * dx + dy * dy;
        // On equal distance the earlier candidate stays, so the top of the bounds beats the
        // preferred top.
        if (!best || distance < best_distance) {
            best = Pos2{x, top};
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace

bool overlaps_with_margin(Pos2 at, Vec2 size, Rect box) noexcept {
    return rows_overlap(at.y, size.y, box) && columns_overlap(at.x, size.x, box);
}

FreePosition find_free_module_position(std::span<const Rect> boxes, Vec2 size, Rect bounds,
                                       std::optional<Pos2> preferred) {
    std::vector<Rect> sorted(boxes.begin(), boxes.end());
    // Going from left to right lets the sideways walk clear most rows in few passes.
    std::ranges::sort(sorted, [](const Rect& a, const Rect& b) {
        const std::strong_ordering x = std::strong_order(a.min.x, b.min.x);
        return x != 0 ? x < 0 : float_before(a.min.y, b.min.y);
    });
    const Pos2 target = preferred.value_or(bounds.min);
    const float preferred_top = preferred ? preferred->y : bounds.min.y;
    if (const auto spot = search_free_spot(sorted, size, bounds, target, preferred_top)) return {*spot, true};
    // Nothing free: room to the right of every box.
    float right = bounds.max.x;
    for (const Rect& box : sorted) right = std::max(right, box.max.x + kMargin);
    // Leaves space for the module beyond the right-most box, and makes the area tall enough for
    // it.
    const Rect wider{bounds.min, {right + size.x + kMargin, std::max(bounds.max.y, bounds.min.y + size.y)}};
    if (const auto spot = search_free_spot(sorted, size, wider, target, preferred_top)) return {*spot, true};
    // Reached when even the wider search fails, for instance with a NaN size; false tells the
    // caller that the position is a fallback.
    return {{right, bounds.min.y}, false};
}

Pos2 free_module_position(std::span<const Rect> boxes, Vec2 size, Rect bounds, std::optional<Pos2> preferred) {
    return find_free_module_position(boxes, size, bounds, preferred).at;
}

}  // namespace orrin::vale::workbench
