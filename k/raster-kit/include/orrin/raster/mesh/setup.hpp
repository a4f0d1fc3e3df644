// Triangle coverage in exact integers and attribute planes.
//
// Positions snap to a subpixel grid (fine: 256 units per pixel, coarse: 4); the
// three edges become integer edge functions, positive inside; a row's covered
// run comes from three exact divisions. A pixel is covered when at its centre
// E + bias ≥ 0 for every edge: bottom and right edges are included, top and
// left ones not, so triangles sharing an edge never cover a pixel twice.
//
// A kernel calls setup_triangle, builds the three EdgeDivisors and its planes,
// then for each row from y0 to y1 − 1: row_span, shades the run (starting each
// plane with start_run, stepping it once per pixel), and calls next_row on the
// edges and planes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "orrin/raster/mesh/edge_divisor.hpp"
#include "orrin/ulvar/gui/paint.hpp"

namespace orrin::raster {

namespace gui = ::orrin::ulvar::gui;

enum class Precision : std::uint8_t { Fine, Coarse };

// Subpixel units per pixel.
constexpr std::int64_t subpixel_scale(Precision p) noexcept { return p == Precision::Fine ? 256 : 4; }

// The writable rectangle in whole pixels, x0 and y0 inclusive, x1 and y1
// exclusive; it lies within the target surface.
struct PixelClip {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct EdgeFunction {
    std::int64_t step_x = 0;  // per pixel along a row
    std::int64_t step_y = 0;  // per row
    std::int64_t value = 0;   // at the centre of the current row's first pixel
    std::int8_t bias = 0;     // 0 or −1
};

struct TriangleSetup {
    std::int64_t x0 = 0, y0 = 0;  // first column and row, inclusive
    std::int64_t x1 = 0, y1 = 0;  // end column and row, exclusive; x1 > x0, y1 > y0
    float inv_area = 0.0f;        // 1 / doubled area, finite and non-zero
    // Edge i lies opposite vertex i: 1 → 2, 2 → 0, 0 → 1.
    std::array<EdgeFunction, 3> edges;

    std::int64_t width() const noexcept { return x1 - x0; }
    // The edges' values advanced to the next row.
    void next_row() noexcept {
        for (EdgeFunction& e : edges) e.value += e.step_y;
    }
};

// Nothing when the triangle covers no pixel: a coordinate not finite or beyond
// 2^52 subpixel units, a doubled area below 1 (degenerate or the other
// winding), a bounding box empty after clipping, an unusable reciprocal area or
// an edge quantity beyond 64 bits.
std::optional<TriangleSetup> setup_triangle(const PixelClip& clip, const std::array<gui::Pos2, 3>& positions,
                                            Precision precision);

// The dividers of a setup's three edges, built once per triangle.
std::array<EdgeDivisor, 3> edge_divisors(const TriangleSetup& setup);

// A half-open run of pixel offsets from x0, 0 ≤ start < end ≤ width.
struct RowSpan {
    std::int64_t start = 0;
    std::int64_t end = 0;
    friend constexpr bool operator==(RowSpan, RowSpan) = default;
};

// The covered run of the current row: biased_values are value + bias of each
// edge, step_x their steps. Nothing when no pixel of the row is covered.
std::optional<RowSpan> row_span(const std::array<std::int64_t, 3>& biased_values,
                                const std::array<std::int64_t, 3>& step_x, const std::array<EdgeDivisor, 3>& dividers,
                                std::int64_t width);
// The same for a setup's current row.
std::optional<RowSpan> row_span(const TriangleSetup& setup, const std::array<EdgeDivisor, 3>& dividers);

// The same run found without division: each edge's covered pixels counted
// by stepping it along the row (a suffix of the row when step ≥ 0, a prefix
// when step < 0), so the cost grows with the width, with no branch on the
// values. For narrow boxes, where building three dividers costs more than the
// walk. Every value + k × step for k up to width must fit 64 bits, as a
// setup's do.
inline std::optional<RowSpan> narrow_row_span(const std::array<std::int64_t, 3>& biased_values,
                                              const std::array<std::int64_t, 3>& step_x, std::int64_t width) {
    const std::int64_t w = std::max<std::int64_t>(width, 0);
    std::int64_t start = 0, end = w;
    for (std::size_t e = 0; e < 3; ++e) {
        const std::int64_t a = step_x[e];
        std::int64_t d = biased_values[e], covered = 0;
        for (std::int64_t k = 0; k < w; ++k, d += a) covered += d >= 0 ? 1 : 0;
        start = std::max(start, a >= 0 ? w - covered : 0);
        end = std::min(end, a < 0 ? covered : w);
    }
    if (start >= end) return std::nullopt;
    return RowSpan{start, end};
}
inline std::optional<RowSpan> narrow_row_span(const TriangleSetup& setup) {
    const auto& e = setup.edges;
    return narrow_row_span({e[0].value + e[0].bias, e[1].value + e[1].bias, e[2].value + e[2].bias},
                           {e[0].step_x, e[1].step_x, e[2].step_x}, setup.width());
}

// A four-channel f32 value varying linearly over the triangle.
struct AttributePlane {
    std::array<float, 4> step_x{};
    std::array<float, 4> step_y{};
    std::array<float, 4> row{};      // at the current row's first pixel (column x0)
    std::array<float, 4> current{};  // at the pixel being shaded

    // current at offset start of the row, the one form every kernel uses.
    void start_run(std::int64_t start) noexcept {
        for (std::size_t i = 0; i < 4; ++i) current[i] = static_cast<float>(start) * step_x[i] + row[i];
    }
    void next_pixel() noexcept {
        for (std::size_t i = 0; i < 4; ++i) current[i] += step_x[i];
    }
    void next_row() noexcept {
        for (std::size_t i = 0; i < 4; ++i) row[i] += step_y[i];
    }
};

// The plane through the three vertex attributes (colours as 0..1 per channel).
AttributePlane color_plane(const TriangleSetup& setup, const std::array<std::array<float, 4>, 3>& colors);
// Texture coordinates in channels 0 and 1, built the same way.
AttributePlane uv_plane(const TriangleSetup& setup, const std::array<gui::Pos2, 3>& uvs);

}  // namespace orrin::raster
