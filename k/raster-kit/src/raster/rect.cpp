/*
 * Recognises two triangles that form an upright, single-coloured rectangle and fills such a
 * rectangle row by row. A job's box is rounded and clipped to a pixel cover, which the solid and
 * textured fills share, and an empty cover draws nothing. The textured fill first looks for a
 * one-texel-per-pixel mapping, where whole rows can go through a kernel, and otherwise samples
 * pixel by pixel. The fills are instantiated per SIMD level and picked from a table.
 */
#include "orrin/raster/rect.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "color/kernels.hpp"
#include "color/pixel.hpp"
#include "orrin/raster/color.hpp"
#include "orrin/raster/saturate.hpp"

namespace orrin::raster {
namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;
using color_detail::span_kernels;

// The covered columns [x0, x1) and rows [y0, y1).
struct Cover {
    i64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Both counts are meaningful only for a non-empty cover, since a negative difference would
    // wrap; cover() returns nothing else.
    u64 cols() const { return static_cast<u64>(x1 - x0); }
    u64 rows() const { return static_cast<u64>(y1 - y0); }
};

// Two rectangles that share an edge value get the same integer from it, so they neither overlap
// nor leave a gap.
i64 round_edge(float v) { return saturate_to<i64>(v + 0.5f); }

// A box from 2.3 to 5.6 gives x0 = 2 and x1 = 6, so columns 2 to 5 are covered unless the clip
// narrows them.
std::optional<Cover> cover(const TriangleJob& job) {
    const Cover c{std::max(job.clip_x0, round_edge(job.bbox_min.x)), std::max(job.clip_y0, round_edge(job.bbox_min.y)),
                  std::min(job.clip_x1, round_edge(job.bbox_max.x)), std::min(job.clip_y1, round_edge(job.bbox_max.y))};
    if (c.x1 <= c.x0 || c.y1 <= c.y0) return std::nullopt;
    return c;
}

// Row y's covered pixels; the clip lies in the target, row() checks both.
std::span<std::uint32_t> row_of(const PixelBuffer& target, const Cover& c, i64 y) {
    return target.row(static_cast<u64>(c.x0), static_cast<u64>(y), c.cols());
}

// Each covered row through one of the level's run operations.
template <SimdLevel L, auto color_detail::SpanKernels::*Op>
void fill_solid(const PixelBuffer& target, const TriangleJob& job) {
    const auto c = cover(job);
    if (!c) return;
    // The kernel is looked up once per fill, not per row.
    const auto op = span_kernels(L).*Op;
    for (i64 y = c->y0; y < c->y1; ++y) {
        const auto px = row_of(target, *c, y);
        op(px.data(), px.size(), job.solid_rgba);
    }
}

struct UvBox {
    float umin, umax, vmin, vmax;
};
// Keeps only the extremes, so the fills take the low u at the left edge and the low v at the top.
// detect_rect_pair() accepts only that orientation.
UvBox uv_box(const TriangleJob& job) {
    UvBox b{job.uvs[0].x, job.uvs[0].x, job.uvs[0].y, job.uvs[0].y};
    for (const gui::Pos2& uv : job.uvs) {
        b.umin = std::min(b.umin, uv.x);
        b.umax = std::max(b.umax, uv.x);
        b.vmin = std::min(b.vmin, uv.y);
        b.vmax = std::max(b.vmax, uv.y);
    }
    return b;
}

// Texture coordinates at the first covered pixel's centre and their steps.
struct Walk {
    float us, vs, du, dv;
};
Walk walk(const TriangleJob& job, const UvBox& b, const Cover& c) {
    // A non-empty cover needs the rounded edges to differ, so neither divisor is zero. With a box
    // from 10 to 14 and u from 0 to 1, du is 0.25; if the clip starts at column 12, us is 2 * 0.25
    // + 0.125 = 0.625.
    const float du = (b.umax - b.umin) / (job.bbox_max.x - job.bbox_min.x);
    const float dv = (b.vmax - b.vmin) / (job.bbox_max.y - job.bbox_min.y);
    // A first column left of the edge by under half a pixel takes the first
    // half pixel's coordinate.
    const float us = (std::max(0.0f, static_cast<float>(c.x0) - job.bbox_min.x) * du + b.umin) + 0.5f * du;
    const float vs = (std::max(0.0f, static_cast<float>(c.y0) - job.bbox_min.y) * dv + b.vmin) + 0.5f * dv;
    return {us, vs, du, dv};
}

// Returns the texel under the first covered pixel when the texture maps one texel to one pixel. A
// 4-texel texture over 4 pixels has kx = 1 and sx = 0.125 * 4 = 0.5, exactly the centre of texel
// 0.
std::optional<TexelOrigin> aligned(const Texture& t, const Cover& c, const UvBox& b, const Walk& w) {
    const float sx = w.us * t.size_x, sy = w.vs * t.size_y;
    const float ex = b.umax * t.size_x, ey = b.vmax * t.size_y;
    const float kx = w.du * t.size_x, ky = w.dv * t.size_y;
    const bool starts = std::isfinite(sx) && std::isfinite(sy) && std::isfinite(ex) && std::isfinite(ey) &&
                        sx >= 0.0f && sy >= 0.0f && ex >= 0.0f && ey >= 0.0f && std::isfinite(kx) && std::isfinite(ky);
    if (!starts) return std::nullopt;
    const float ekx = std::fabs(kx - 1.0f), eky = std::fabs(ky - 1.0f);
    // Every sample within 0.01 texel of a centre, the step error accumulated.
    if (!(ekx < 0.01f && eky < 0.01f &&
          static_cast<float>(c.cols() - 1) * ekx + std::fabs(sx - std::floor(sx) - 0.5f) < 0.01f &&
          std::fabs(sy - std::floor(sy) - 0.5f) + eky * static_cast<float>(c.rows() - 1) < 0.01f)) {
        return std::nullopt;
    }
    // The block of cols by rows texels must lie inside the texture, because the row copy applies
    // no wrapping. Subtracting from the size, after testing tx and ty against it, keeps the
    // unsigned arithmetic from wrapping.
    const u64 tx = saturate_to<u64>(std::floor(sx)), ty = saturate_to<u64>(std::floor(sy));
    u64 texels = 0;
    if (tx > t.width || c.cols() > t.width - tx || ty > t.height || c.rows() > t.height - ty ||
        __builtin_mul_overflow(t.width, t.height, &texels) || texels > t.pixels.size()) {
        return std::nullopt;
    }
    return TexelOrigin{tx, ty};
}

}  // namespace

// An empty result means either that no pixel is covered or that the mapping is not one to one.
std::optional<TexelOrigin> aligned_texel_origin(const Texture& texture, const TriangleJob& job) {
    const auto c = cover(job);
    if (!c) return std::nullopt;
    const UvBox b = uv_box(job);
    return aligned(texture, *c, b, walk(job, b, *c));
}

namespace {

template <SimdLevel L>
void fill_textured(const PixelBuffer& target, const Texture& texture, const TriangleJob& job) {
    const auto c = cover(job);
    if (!c) return;
    if (const auto origin = aligned_texel_origin(texture, job)) {
        const TintOverKernel tint_over = blend_kernels(L).tint_over;
        const std::span<const std::uint32_t> texels = texture.pixels;
        for (u64 k = 0; k < c->rows(); ++k) {
            // aligned() has proved that this range lies within the texture's pixels, which
            // subspan() does not check itself.
            const auto source = texels.subspan((origin->y + k) * texture.width + origin->x, c->cols());
            tint_over(source, job.flat_rgba, row_of(target, *c, c->y0 + static_cast<i64>(k)));
        }
        return;
    }
    const UvBox b = uv_box(job);
    const Walk w = walk(job, b, *c);
    // u and v advance by repeated addition, and u restarts on each row so that its rounding error
    // does not carry over from the row above.
    float v = w.vs;
    for (i64 y = c->y0; y < c->y1; ++y, v += w.dv) {
        float u = w.us;
        for (std::uint32_t& d : row_of(target, *c, y)) {
            d = pixel_ops::over_shortcut(pixel_ops::modulate(texture.sample(u, v), job.flat_rgba), d);
            u += w.du;
        }
    }
}

template <SimdLevel L>
constexpr RectFills fills() {
    return {fill_solid<L, &color_detail::SpanKernels::fill>, fill_solid<L, &color_detail::SpanKernels::solid_over>,
            fill_textured<L>};
}

// rect_fills() indexes this table by the level's numeric value, so the entries must stay in that
// order.
constexpr RectFills kFills[kSimdLevelCount] = {fills<SimdLevel::Scalar>(), fills<SimdLevel::Sse41>(),
                                               fills<SimdLevel::Avx2>()};

}  // namespace

// Requires exact float equality: each vertex must sit on a corner of the given box and carry that
// corner's UV and the common colour. A NaN position matches no corner, so it is refused.
bool detect_rect_pair(const std::array<RectVertex, 3>& first, const std::array<RectVertex, 3>& second, float min_x,
                      float min_y, float max_x, float max_y) {
    // The range comes from the first triangle alone; the second triangle's vertices must then fit
    // it too.
    float umin = first[0].u, umax = umin, vmin = first[0].v, vmax = vmin;
    for (const RectVertex& p : first) {
        umin = std::min(umin, p.u);
        umax = std::max(umax, p.u);
        vmin = std::min(vmin, p.v);
        vmax = std::max(vmax, p.v);
    }
    // The corner number, 2 for the bottom plus 1 for the right; −1 when off.
    auto corner = [&](const RectVertex& p) -> int {
        const bool right = p.x == max_x, bottom = p.y == max_y;
        if (!(right || p.x == min_x) || !(bottom || p.y == min_y)) return -1;
        if (p.u != (right ? umax : umin) || p.v != (bottom ? vmax : vmin) || p.color != first[0].color) return -1;
        return (bottom ? 2 : 0) + (right ? 1 : 0);
    };
    // One bit per corner for each triangle. A repeated corner is refused, which also rules out a
    // box of zero width, where just corners 1 and 3 can occur.
    unsigned sets[2] = {0, 0};
    const std::array<RectVertex, 3>* triangles[2] = {&first, &second};
    for (int t = 0; t < 2; ++t) {
        for (const RectVertex& p : *triangles[t]) {
            const int c = corner(p);
            if (c < 0 || (sets[t] & (1u << c)) != 0) return false;
            sets[t] |= 1u << c;
        }
    }
    // Together the triangles must reach all four corners and share one diagonal. Corners 0, 1, 2
    // and 1, 2, 3 give 0b0111 and 0b1110, which share 0b0110 and pass; 0, 1, 2 with 0, 1, 3 share
    // a side, 0b0011, and overlap, so they fail.
    const unsigned shared = sets[0] & sets[1];
    return (sets[0] | sets[1]) == 0xFu && (shared == 0b1001u || shared == 0b0110u);
}

const RectFills& rect_fills(SimdLevel level) noexcept {
    // A value beyond the table takes its last entry instead of reading past the end.
    return kFills[std::min<std::size_t>(static_cast<std::size_t>(level), kSimdLevelCount - 1)];
}

}  // namespace orrin::raster
