// Where a new module box finds room among the boxes already placed.
#pragma once

#include <optional>
#include <span>

#include "orrin/ulvar/gui/geometry.hpp"

namespace orrin::vale::workbench {

inline constexpr float kFreePositionMargin = 24.0f;

struct FreePosition {
    ulvar::gui::Pos2 at;
    bool found = false;  // a search found room (else the fallback point)
    friend bool operator==(const FreePosition&, const FreePosition&) = default;
};

// The top-left of a w × h box that keeps 24 points from every box: of the
// candidate tops (the bounds' top, the preferred top, 24 below and 24 plus h
// above every box, each limited to the bounds) the left-most clear x within
// the bounds, nearest the preferred point (the bounds' top-left without one),
// the first found on ties. When nothing fits, the bounds widened to the right
// of every box (and to at least h high) are searched again; when that fails
// too, that widened x at the bounds' top.
FreePosition find_free_module_position(std::span<const ulvar::gui::Rect> boxes, ulvar::gui::Vec2 size,
                                       ulvar::gui::Rect bounds, std::optional<ulvar::gui::Pos2> preferred);
ulvar::gui::Pos2 free_module_position(std::span<const ulvar::gui::Rect> boxes, ulvar::gui::Vec2 size,
                                      ulvar::gui::Rect bounds, std::optional<ulvar::gui::Pos2> preferred);

// Whether a w × h box at `at` with the margin overlaps `box`.
bool overlaps_with_margin(ulvar::gui::Pos2 at, ulvar::gui::Vec2 size, ulvar::gui::Rect box) noexcept;

}  // namespace orrin::vale::workbench
