#include "orrin/raster/mesh/setup.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/raster/saturate.hpp"

namespace orrin::raster {
namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;
using i128 = __int128;

constexpr double kMaxSubpixel = 4503599627370496.0;  // 2^52

bool fits(i128 v) {
    return v >= static_cast<i128>(std::numeric_limits<i64>::min()) &&
           v <= static_cast<i128>(std::numeric_limits<i64>::max());
}

// |v| in 64 unsigned bits (exact for the minimum too).
u64 magnitude(i64 v) { return v < 0 ? 0 - static_cast<u64>(v) : static_cast<u64>(v); }

}  // namespace

std::optional<i64> snap_coordinate(float v, Precision precision) {
    if (!std::isfinite(v)) return std::nullopt;
    const double scaled = static_cast<double>(v) * static_cast<double>(subpixel_scale(precision));
    if (std::fabs(scaled) > kMaxSubpixel) return std::nullopt;
    return saturate_to<i64>(scaled);
}

namespace {

// The edges in T: i128 for any snapped input, with the 64-bit results checked,
// or i64 where the caller has bounded the inputs so that nothing can leave 64
// bits. Both give the same values.
template <class T>
std::optional<std::array<EdgeFunction, 3>> edges_in(i64 x0, i64 y0, i64 x1, i64 y1, i64 x2, i64 y2, i64 first_x,
                                                    i64 first_y, i64 step, i64 width, i64 height) {
    const T xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    const T wb = std::max<i64>(width, 1), hb = std::max<i64>(height, 1);
    constexpr int kFrom[3] = {1, 2, 0}, kTo[3] = {2, 0, 1};
    std::array<EdgeFunction, 3> edges;
    for (int e = 0; e < 3; ++e) {
        const T px = xs[kFrom[e]], py = ys[kFrom[e]], qx = xs[kTo[e]], qy = ys[kTo[e]];
        // Snapped coordinates are within 2^52, so every product below fits 128
        // bits; only the 64-bit results are checked.
        const T sx = step * (py - qy), sy = step * (qx - px);
        const T v = (first_x - px) * (py - qy) + (first_y - py) * (qx - px);
        if constexpr (sizeof(T) > sizeof(i64)) {
            if (!fits(sx) || !fits(sy) || !fits(v)) return std::nullopt;
            const T lo = v + std::min<T>(0, sx * wb) + std::min<T>(0, sy * hb) - 1;
            const T hi = v + std::max<T>(0, sx * wb) + std::max<T>(0, sy * hb);
            if (!fits(lo) || !fits(hi)) return std::nullopt;
        }
        edges[static_cast<std::size_t>(e)] = {static_cast<i64>(sx), static_cast<i64>(sy), static_cast<i64>(v),
                                              static_cast<std::int8_t>(py > qy || (py == qy && qx >= px) ? -1 : 0)};
    }
    return edges;
}

}  // namespace

std::optional<std::array<EdgeFunction, 3>> setup_edges(i64 x0, i64 y0, i64 x1, i64 y1, i64 x2, i64 y2, i64 first_x,
                                                       i64 first_y, i64 step, i64 width, i64 height) {
    // Coordinates within 2^27, a step of at most 256 and a box within 2^20
    // pixels keep every quantity below 2^59: plain 64-bit arithmetic.
    constexpr i64 kNear = i64{1} << 27, kBox = i64{1} << 20;
    auto near = [](i64 v) { return v > -kNear && v < kNear; };
    if (near(x0) && near(y0) && near(x1) && near(y1) && near(x2) && near(y2) && near(first_x) && near(first_y) &&
        step > 0 && step <= 256 && width < kBox && height < kBox) {
        return edges_in<i64>(x0, y0, x1, y1, x2, y2, first_x, first_y, step, width, height);
    }
    return edges_in<i128>(x0, y0, x1, y1, x2, y2, first_x, first_y, step, width, height);
}

std::optional<TriangleSetup> setup_triangle(const PixelClip& clip, const std::array<gui::Pos2, 3>& positions,
                                            Precision precision) {
    const i64 scale = subpixel_scale(precision);
    const i64 half = scale / 2;
    const int bits = precision == Precision::Fine ? 8 : 2;
    i64 xs[3], ys[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const auto x = snap_coordinate(positions[i].x, precision), y = snap_coordinate(positions[i].y, precision);
        if (!x || !y) return std::nullopt;
        xs[i] = *x;
        ys[i] = *y;
    }
    const i128 a2 =
        static_cast<i128>(xs[1] - xs[0]) * (ys[2] - ys[0]) - static_cast<i128>(ys[1] - ys[0]) * (xs[2] - xs[0]);
    if (a2 < 1) return std::nullopt;
    TriangleSetup s;
    // Arithmetic shifts: floors of negative coordinates too.
    s.x0 = std::min(std::max((std::min({xs[0], xs[1], xs[2]}) - half) >> bits, clip.x0), clip.x1);
    s.x1 = std::min(std::max((std::max({xs[0], xs[1], xs[2]}) + half) >> bits, clip.x0), clip.x1);
    s.y0 = std::min(std::max((std::min({ys[0], ys[1], ys[2]}) - half) >> bits, clip.y0), clip.y1);
    s.y1 = std::min(std::max((std::max({ys[0], ys[1], ys[2]}) + half) >> bits, clip.y0), clip.y1);
    if (s.x1 - s.x0 <= 0 || s.y1 - s.y0 <= 0) return std::nullopt;
    s.inv_area = 1.0f / static_cast<float>(a2);
    if (std::isinf(s.inv_area) || s.inv_area == 0.0f) return std::nullopt;
    // The box lies in the clip and the clip in a surface, so these fit.
    const auto edges = setup_edges(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], s.x0 * scale + half, s.y0 * scale + half,
                                   scale, s.x1 - s.x0, s.y1 - s.y0);
    if (!edges) return std::nullopt;
    s.edges = *edges;
    return s;
}

std::array<EdgeDivisor, 3> edge_divisors(const TriangleSetup& setup) {
    return {EdgeDivisor::for_step(setup.edges[0].step_x), EdgeDivisor::for_step(setup.edges[1].step_x),
            EdgeDivisor::for_step(setup.edges[2].step_x)};
}

std::optional<RowSpan> row_span(const std::array<i64, 3>& biased_values, const std::array<i64, 3>& step_x,
                                const std::array<EdgeDivisor, 3>& dividers, i64 width) {
    // In unsigned 64 bits with the row's width as the bound, so no quotient
    // (up to 2^63) wraps when it is made a pixel offset.
    const u64 limit = static_cast<u64>(std::max<i64>(width, 0));
    u64 start = 0, end = limit;
    for (std::size_t e = 0; e < 3; ++e) {
        const i64 a = step_x[e], d = biased_values[e];
        if (d < 0) {
            if (a <= 0) return std::nullopt;
            // ceil(n / a) as floor((n + a − 1) / a): n ≤ 2^63 and a < 2^63, so
            // the sum stays below 2^64.
            const u64 ceil = dividers[e].divide(magnitude(d) + (static_cast<u64>(a) - 1));
            start = std::max(start, std::min(ceil, limit));
        } else if (a < 0) {
            const u64 q = dividers[e].divide(static_cast<u64>(d));
            end = std::min(end, q < limit ? q + 1 : limit);
        }
    }
    if (start >= end) return std::nullopt;
    return RowSpan{static_cast<i64>(start), static_cast<i64>(end)};
}

std::optional<RowSpan> row_span(const TriangleSetup& setup, const std::array<EdgeDivisor, 3>& dividers) {
    const auto& e = setup.edges;
    return row_span({e[0].value + e[0].bias, e[1].value + e[1].bias, e[2].value + e[2].bias},
                    {e[0].step_x, e[1].step_x, e[2].step_x}, dividers, setup.width());
}

AttributePlane color_plane(const TriangleSetup& setup, const std::array<std::array<float, 4>, 3>& colors) {
    const EdgeFunction& e0 = setup.edges[0];
    const EdgeFunction& e1 = setup.edges[1];
    auto at = [&](i64 v0, i64 v1) {
        const float l0 = static_cast<float>(v0) * setup.inv_area;
        const float l1 = static_cast<float>(v1) * setup.inv_area;
        const float l2 = (1.0f - l0) - l1;
        std::array<float, 4> out{};
        for (std::size_t i = 0; i < 4; ++i) out[i] = (colors[0][i] * l0 + colors[1][i] * l1) + colors[2][i] * l2;
        return out;
    };
    AttributePlane p;
    const auto value = at(e0.value, e1.value);
    const auto right = at(e0.value + e0.step_x, e1.value + e1.step_x);
    const auto down = at(e0.value + e0.step_y, e1.value + e1.step_y);
    for (std::size_t i = 0; i < 4; ++i) {
        p.step_x[i] = right[i] - value[i];
        p.step_y[i] = down[i] - value[i];
    }
    p.row = p.current = value;
    return p;
}

AttributePlane uv_plane(const TriangleSetup& setup, const std::array<gui::Pos2, 3>& uvs) {
    return color_plane(
        setup,
        {{{uvs[0].x, uvs[0].y, 0.0f, 0.0f}, {uvs[1].x, uvs[1].y, 0.0f, 0.0f}, {uvs[2].x, uvs[2].y, 0.0f, 0.0f}}});
}

}  // namespace orrin::raster
