#include "orrin/raster/mesh/setup.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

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

// A coordinate times the scale in f64 (exact) when within 2^52 units; NaN and
// ±∞ fail the comparison.
bool scaled_in_range(float v, double scale, double& scaled) {
    scaled = static_cast<double>(v) * scale;
    return std::fabs(scaled) <= kMaxSubpixel;
}

// The edges in T into `edges`: i128 for any snapped input, with the 64-bit
// results checked (false when one leaves 64 bits), or i64 where the caller has
// bounded the inputs so that nothing can leave 64 bits. Both give the same
// values.
template <class T>
bool edges_in(i64 x0, i64 y0, i64 x1, i64 y1, i64 x2, i64 y2, i64 first_x, i64 first_y, i64 step, i64 width, i64 height,
              std::array<EdgeFunction, 3>& edges) {
    const T xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    const T wb = std::max<i64>(width, 1), hb = std::max<i64>(height, 1);
    constexpr int kFrom[3] = {1, 2, 0}, kTo[3] = {2, 0, 1};
    for (int e = 0; e < 3; ++e) {
        const T px = xs[kFrom[e]], py = ys[kFrom[e]], qx = xs[kTo[e]], qy = ys[kTo[e]];
        // Snapped coordinates are within 2^52, so every product below fits 128
        // bits; only the 64-bit results are checked.
        const T sx = step * (py - qy), sy = step * (qx - px);
        const T v = (first_x - px) * (py - qy) + (first_y - py) * (qx - px);
        if constexpr (sizeof(T) > sizeof(i64)) {
            if (!fits(sx) || !fits(sy) || !fits(v)) return false;
            const T lo = v + std::min<T>(0, sx * wb) + std::min<T>(0, sy * hb) - 1;
            const T hi = v + std::max<T>(0, sx * wb) + std::max<T>(0, sy * hb);
            if (!fits(lo) || !fits(hi)) return false;
        }
        edges[static_cast<std::size_t>(e)] = {static_cast<i64>(sx), static_cast<i64>(sy), static_cast<i64>(v),
                                              static_cast<std::int8_t>(py > qy || (py == qy && qx >= px) ? -1 : 0)};
    }
    return true;
}

// Coordinates within 2^27 units: products of their differences fit 64 bits.
constexpr i64 kNear = i64{1} << 27;
bool near(i64 v) { return v > -kNear && v < kNear; }

bool edges_into(i64 x0, i64 y0, i64 x1, i64 y1, i64 x2, i64 y2, i64 first_x, i64 first_y, i64 step, i64 width,
                i64 height, std::array<EdgeFunction, 3>& edges) {
    // Coordinates within 2^27, a step of at most 256 and a box within 2^20
    // pixels keep every quantity below 2^59: plain 64-bit arithmetic.
    constexpr i64 kBox = i64{1} << 20;
    if (near(x0) && near(y0) && near(x1) && near(y1) && near(x2) && near(y2) && near(first_x) && near(first_y) &&
        step > 0 && step <= 256 && width < kBox && height < kBox) {
        return edges_in<i64>(x0, y0, x1, y1, x2, y2, first_x, first_y, step, width, height, edges);
    }
    return edges_in<i128>(x0, y0, x1, y1, x2, y2, first_x, first_y, step, width, height, edges);
}

// One form per precision, so that the scale and shifts are constants.
template <Precision P>
std::optional<TriangleSetup> setup_in(const PixelClip& clip, const std::array<gui::Pos2, 3>& positions) {
    // Built in place and returned by name: the setup is copied nowhere.
    std::optional<TriangleSetup> out;
    constexpr i64 scale = subpixel_scale(P);
    constexpr i64 half = scale / 2;
    constexpr int bits = P == Precision::Fine ? 8 : 2;
    double scaled[6];
    bool in_range = true;
    for (std::size_t i = 0; i < 3; ++i) {
        in_range &= scaled_in_range(positions[i].x, static_cast<double>(scale), scaled[2 * i]);
        in_range &= scaled_in_range(positions[i].y, static_cast<double>(scale), scaled[2 * i + 1]);
    }
    if (!in_range) return out;
    i64 xs[3], ys[3];
    for (std::size_t i = 0; i < 3; ++i) {
        xs[i] = static_cast<i64>(scaled[2 * i]);  // within 2^52: truncation is defined
        ys[i] = static_cast<i64>(scaled[2 * i + 1]);
    }
    // The doubled area in 64 bits when the coordinates are near (differences
    // below 2^28, products below 2^56), else in 128; its float is the same
    // rounding of the same integer either way.
    const bool near_all = near(xs[0]) && near(ys[0]) && near(xs[1]) && near(ys[1]) && near(xs[2]) && near(ys[2]);
    float area = 0.0f;
    if (near_all) {
        const i64 a2 = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (ys[1] - ys[0]) * (xs[2] - xs[0]);
        if (a2 < 1) return out;
        area = static_cast<float>(a2);
    } else {
        const i128 a2 =
            static_cast<i128>(xs[1] - xs[0]) * (ys[2] - ys[0]) - static_cast<i128>(ys[1] - ys[0]) * (xs[2] - xs[0]);
        if (a2 < 1) return out;
        area = static_cast<float>(a2);
    }
    TriangleSetup& s = out.emplace();
    // Arithmetic shifts: floors of negative coordinates too.
    s.x0 = std::min(std::max((std::min({xs[0], xs[1], xs[2]}) - half) >> bits, clip.x0), clip.x1);
    s.x1 = std::min(std::max((std::max({xs[0], xs[1], xs[2]}) + half) >> bits, clip.x0), clip.x1);
    s.y0 = std::min(std::max((std::min({ys[0], ys[1], ys[2]}) - half) >> bits, clip.y0), clip.y1);
    s.y1 = std::min(std::max((std::max({ys[0], ys[1], ys[2]}) + half) >> bits, clip.y0), clip.y1);
    s.inv_area = 1.0f / area;
    // The box lies in the clip and the clip in a surface, so these fit.
    if (s.x1 - s.x0 <= 0 || s.y1 - s.y0 <= 0 || std::isinf(s.inv_area) || s.inv_area == 0.0f ||
        !edges_into(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], s.x0 * scale + half, s.y0 * scale + half, scale,
                    s.x1 - s.x0, s.y1 - s.y0, s.edges)) {
        out.reset();
    }
    return out;
}

}  // namespace

std::optional<TriangleSetup> setup_triangle(const PixelClip& clip, const std::array<gui::Pos2, 3>& positions,
                                            Precision precision) {
    return precision == Precision::Fine ? setup_in<Precision::Fine>(clip, positions)
                                        : setup_in<Precision::Coarse>(clip, positions);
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
