// The workspace's split arithmetic, the link hit test and marker placement,
// the zoom steps and the routing graph's node texts: no drawing here.
#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstdlib>
#include <limits>

#include "orrin/vale/workbench/effects/palette.hpp"
#include "orrin/vale/workbench/effects/routing_preview.hpp"
#include "orrin/vale/workbench/graph/helpers.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

namespace {
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

// The side column keeps its width and the circuit takes the rest, but never less than its floor. A
// width of 1200 gives a default side of 276 and a floor of 360; a width of 500 gives 256 and 270.
WorkspaceSplitWidths workspace_split_widths(float width, std::optional<float> stored_side) {
    WorkspaceSplitWidths w;
    w.width = std::isfinite(width) ? std::max(width, 0.0f) : 0.0f;
    w.side_default = std::round(std::clamp(0.23f * w.width, 256.0f, 304.0f));
    w.circuit_floor = std::clamp(0.54f * w.width, 160.0f, 360.0f);
    const float read = stored_side && std::isfinite(*stored_side) ? *stored_side : w.side_default;
    // The upper bound is raised to the column's minimum because std::clamp needs ordered bounds;
    // in a narrow workspace the minimum wins.
    w.side = std::clamp(read, kSideColumnMin, std::max(w.width - w.circuit_floor - kWorkspaceHandle, kSideColumnMin));
    w.shared = std::max(w.width - kWorkspaceHandle, 2.0f);
    w.circuit_default = std::max(w.circuit_floor, finite_or(w.shared - w.side_default, w.circuit_floor));
    w.circuit = std::max(w.circuit_floor, finite_or(w.shared - w.side, w.circuit_floor));
    return w;
}

// The inverse of the circuit's width above: with 1000 shared, a circuit of 700 stores a side of
// 300.
float workspace_stored_side(const WorkspaceSplitWidths& widths, float circuit) {
    const float side = widths.shared - circuit;
    return std::isfinite(side) ? std::max(side, kSideColumnMin) : kSideColumnMin;
}

WorkspaceSplitOptions workspace_split_options(const WorkspaceSplitWidths& widths) {
    const float d = widths.circuit_default;
    const float o = widths.circuit_floor;
    return {.default_size = std::isfinite(d) ? std::max(d, 48.0f) : 240.0f,
            .min_size = std::isfinite(o) ? std::max(o, 40.0f) : 140.0f,
            .room = kSideColumnMin};
}

gui::Id selected_details_id(gui::Id parent, const SelectedDetailsKey& key) {
    // The 32-byte key: both selection words, the flag and up to 15 bytes of language.
    std::array<unsigned char, 32> bytes{};
    // Shifting out the low byte first gives the same bytes on any host: a first word of 0x0102
    // starts with 02, then 01.
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(key.first >> (8 * i));
        bytes[static_cast<std::size_t>(8 + i)] = static_cast<unsigned char>(key.second >> (8 * i));
    }
    bytes[16] = key.effect_details;
    // Bytes 17 to 31 are left for the language. Longer names are cut, and unused bytes stay zero
    // so that equal keys hash alike.
    const std::size_t n = std::min<std::size_t>(key.language.size(), 15);
    std::copy_n(key.language.begin(), n, bytes.begin() + 17);
    const std::uint64_t hash = XXH3_64bits(bytes.data(), bytes.size());
    return gui::child_id(parent, "selected-details", hash);
}

float zoom_out(float z, float lo, float hi) { return std::clamp(z / kZoomStep, lo, hi); }
float zoom_in(float z, float lo, float hi) { return std::clamp(z * kZoomStep, lo, hi); }
// Settles on the nearer limit when 1 is out of range: limits of 1.5 and 4 give 1.5.
float zoom_reset(float lo, float hi) { return std::clamp(1.0f, lo, hi); }

std::string zoom_percent_text(float z) {
    const float percent = std::round(100.0f * z);
    // Tested before the cast, since a NaN or infinity has no integer value. A zoom of 0.666 reads
    // "67%".
    if (!std::isfinite(percent)) return "%";
    return std::to_string(static_cast<long long>(percent)) + "%";
}

ArrowTriangle add_module_triangle(gui::Rect button, float padding_x) {
    const auto corners = add_effect_triangle(button, padding_x);  // the effects palette's twin
    return {corners[0], corners[1], corners[2]};
}

// 700 points of height give 189; below about 630 the result stays at 170.
float workspace_monitor_default(float available_height) {
    return std::round(std::clamp(0.27f * available_height, 170.0f, 210.0f));
}

ulvar::gui::Rect pixel_aligned(ulvar::gui::Rect rect, float pixels_per_point) {
    const float ppp = std::isfinite(pixels_per_point) && pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
    ulvar::gui::Rect out;
    // Rounds outwards so that nothing is cut off: at 1.5 pixels per point, a left edge at 10.5 is
    // pixel 15.75 and moves to pixel 15, which is 10.
    out.min = {std::floor(rect.min.x * ppp) / ppp, std::floor(rect.min.y * ppp) / ppp};
    // An inverted rectangle becomes an empty one, with its maximum never below its minimum.
    out.max = {std::max(std::ceil(rect.max.x * ppp) / ppp, out.min.x),
               std::max(std::ceil(rect.max.y * ppp) / ppp, out.min.y)};
    return out;
}

}  // namespace orrin::vale::workbench
