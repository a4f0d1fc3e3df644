/*
 * Draws tessellated meshes into a pixel surface on the CPU, as the reference the goldens are made
 * from. render applies the texture changes, then takes each primitive through prepare_mesh,
 * rasterises it into a layer of its own and blends that onto a canvas, which ends up over the
 * target. rasterize_mesh sends two triangles that form an upright rectangle to fill_rect and
 * others to shade, which walks integer edge functions row by row. Colours are blended as
 * premultiplied bytes. The order of the float operations decides the rounding, so reordering them
 * can change golden pixels.
 */
#include "orrin/ulvar/gui/testing/reference_raster.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"

namespace orrin::ulvar::gui::testing {
namespace {

using i64 = std::int64_t;
using i128 = __int128;

std::uint8_t channel(Color32 c, int i) {
    switch (i) {
        case 0: return c.r;
        case 1: return c.g;
        case 2: return c.b;
        default: return c.a;
    }
}

Color32 make(const std::array<std::uint32_t, 4>& v) {
    return {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2]),
            static_cast<std::uint8_t>(v[3])};
}

// Multiplies channel by channel, with 255 as one: white leaves the other colour as it is.
Color32 modulate(Color32 a, Color32 b) {
    std::array<std::uint32_t, 4> v{};
    for (int i = 0; i < 4; ++i) v[static_cast<std::size_t>(i)] = div255(channel(a, i) * channel(b, i));
    return make(v);
}

// Float to i32 by truncation, saturating; NaN gives 0.
std::int32_t to_i32(float v) {
    if (std::isnan(v)) return 0;
    // The literal rounds to 2^31 as a float, so the test catches the first value that no longer
    // fits.
    if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The 64-bit counterpart of to_i32: truncates, saturates and turns NaN into 0.
i64 to_i64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<i64>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<i64>::min();
    return static_cast<i64>(v);
}

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. NaN ends up as 0, because std::max
// keeps its first argument when the comparison fails.
std::uint8_t unit_to_byte(float x) {
    if (x > 1.0f) return 255;
    const float v = std::max(0.0f, x) * 255.0f + 0.5f;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Remainder in [0, m) for positive m, where % would follow the sign of a: -1 with m = 4 gives 3.
i64 euclid(i64 a, i64 m) {
    const i64 r = a % m;
    return r < 0 ? r + m : r;
}

// --- Triangle setup ---------------------------------------------------------

struct Clip {
    // Whole pixels, with x1 and y1 exclusive.
    i64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// An edge function: its value at the centre of the box's first pixel, and its change per pixel to
// the right and per row down. A centre is covered when value + bias is at least 0 for all three
// edges. The bias settles centres that lie exactly on an edge.
struct Edge {
    i64 step_x = 0, step_y = 0, value = 0;
    std::int8_t bias = 0;
};

// The clipped pixel box of a triangle, exclusive at x1 and y1, with its edges. Edge i lies
// opposite vertex i, so its value times inv_area is that vertex's weight.
struct Setup {
    i64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float inv_area = 0.0f;
    Edge edges[3];
};

bool fits(i128 v) {
    return v >= static_cast<i128>(std::numeric_limits<i64>::min()) &&
           v <= static_cast<i128>(std::numeric_limits<i64>::max());
}

// Snaps the corners to a grid of scale steps per pixel and sets up the edges in integers, so
// coverage has no rounding of its own. Gives nothing for a triangle that is non-finite, too large,
// flat, wound the other way or outside the clip. The scale must be 256 or 4, which the shift count
// relies on.
std::optional<Setup> setup_triangle(const Clip& clip, const Pos2 (&p)[3], i64 scale) {
    const i64 half = scale / 2;
    const int bits = scale == 256 ? 8 : 2;
    i64 X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        if (!p[i].finite()) return std::nullopt;
        const double x = static_cast<double>(p[i].x) * static_cast<double>(scale);
        const double y = static_cast<double>(p[i].y) * static_cast<double>(scale);
        // The limit is 2^52, which keeps the conversion to i64 in range and the products below
        // within i128.
        if (std::fabs(x) > 4503599627370496.0 || std::fabs(y) > 4503599627370496.0) return std::nullopt;
        X[i] = static_cast<i64>(x);
        Y[i] = static_cast<i64>(y);
    }
    // Twice the signed area in grid units. prepare_mesh has already swapped corners to make it
    // positive; one that snaps to zero is dropped here.
    const i128 a2 = static_cast<i128>(X[1] - X[0]) * (Y[2] - Y[0]) - static_cast<i128>(Y[1] - Y[0]) * (X[2] - X[0]);
    if (a2 < 1) return std::nullopt;
    Setup s;
    // A pixel's centre lies half a pixel in, so the bounds shift by that much. At scale 4, a right
    // edge at 4.5 pixels is 18, and (18 + 2) >> 2 = 5 keeps column 4, whose centre is also 18. The
    // left bound may take in a column that the edge test then rejects.
    s.x0 = (std::min({X[0], X[1], X[2]}) - half) >> bits;
    s.x1 = (std::max({X[0], X[1], X[2]}) + half) >> bits;
    s.y0 = (std::min({Y[0], Y[1], Y[2]}) - half) >> bits;
    s.y1 = (std::max({Y[0], Y[1], Y[2]}) + half) >> bits;
    s.x0 = std::min(std::max(s.x0, clip.x0), clip.x1);
    s.x1 = std::min(std::max(s.x1, clip.x0), clip.x1);
    s.y0 = std::min(std::max(s.y0, clip.y0), clip.y1);
    s.y1 = std::min(std::max(s.y1, clip.y0), clip.y1);
    if (s.x1 - s.x0 <= 0 || s.y1 - s.y0 <= 0) return std::nullopt;
    s.inv_area = 1.0f / static_cast<float>(a2);
    if (std::isinf(s.inv_area) || s.inv_area == 0.0f) return std::nullopt;
    const i128 fx = static_cast<i128>(s.x0) * scale + half, fy = static_cast<i128>(s.y0) * scale + half;
    const i128 wb = std::max<i64>(s.x1 - s.x0, 1), hb = std::max<i64>(s.y1 - s.y0, 1);
    const int from[3] = {1, 2, 0}, to[3] = {2, 0, 1};
    for (int e = 0; e < 3; ++e) {
        const i128 px = X[from[e]], py = Y[from[e]], qx = X[to[e]], qy = Y[to[e]];
        const i128 sx = scale * (py - qy), sy = scale * (qx - px);
        const i128 v = (fx - px) * (py - qy) + (fy - py) * (qx - px);
        // The lowest and highest values an edge can reach while stepping over the box, with the
        // extra 1 for the bias. Checking them here lets the row and column steps run in plain i64.
        const i128 lo = v + std::min<i128>(0, sx * wb) + std::min<i128>(0, sy * hb) - 1;
        const i128 hi = v + std::max<i128>(0, sx * wb) + std::max<i128>(0, sy * hb);
        if (!fits(sx) || !fits(sy) || !fits(v) || !fits(lo) || !fits(hi)) return std::nullopt;
        // The bias of -1 goes to left edges, where the value grows to the right, and to level top
        // edges. A centre exactly on one of those is left out, and one on a right or bottom edge
        // is drawn, so two triangles sharing an edge don't both draw it.
        s.edges[e] = {static_cast<i64>(sx), static_cast<i64>(sy), static_cast<i64>(v),
                      static_cast<std::int8_t>(py > qy || (py == qy && qx >= px) ? -1 : 0)};
    }
    return s;
}

// The covered run [start, end) of a row, offsets from x0.
std::optional<std::pair<i64, i64>> row_span(const Setup& s, const i64 (&values)[3]) {
    // Solves the three edge conditions for the row directly instead of testing each pixel. An edge
    // that rises to the right moves the start, one that falls moves the end.
    i64 start = 0, end = std::numeric_limits<i64>::max();
    for (int e = 0; e < 3; ++e) {
        const i64 a = s.edges[e].step_x, d = values[e] + s.edges[e].bias;
        if (d < 0) {
            if (a <= 0) return std::nullopt;
            // Rounds the division up: with d = -10 and a step of 4 the start is 3, since -10 + 12
            // is the first value not below 0. In the falling case, d = 10 with a step of -4 ends
            // at 10 / 4 + 1 = 3.
            const auto n = static_cast<std::uint64_t>(-d), q = n / static_cast<std::uint64_t>(a);
            start = std::max(start, static_cast<i64>(q + (n % static_cast<std::uint64_t>(a) != 0 ? 1 : 0)));
        } else if (a < 0) {
            end = std::min(end, static_cast<i64>(static_cast<std::uint64_t>(d) / static_cast<std::uint64_t>(-a)) + 1);
        }
    }
    end = std::min(end, std::max<i64>(s.x1 - s.x0, 0));
    if (start >= end) return std::nullopt;
    return std::pair{start, end};
}

// Up to four channels that vary linearly over the triangle: row is the value at the box's left
// column, current the value at the pixel being drawn.
struct Plane {
    std::array<float, 4> step_x{}, step_y{}, row{}, current{};
};

// Evaluates the channels at the first pixel centre and at its right and lower neighbours, and
// takes the differences as steps. The third weight is one minus the other two, so the weights add
// up to one but for rounding.
Plane make_plane(const Setup& s, const std::array<std::array<float, 4>, 3>& c) {
    const Edge& e0 = s.edges[0];
    const Edge& e1 = s.edges[1];
    auto at = [&](i64 v0, i64 v1) {
        const float l0 = static_cast<float>(v0) * s.inv_area;
        const float l1 = static_cast<float>(v1) * s.inv_area;
        const float l2 = (1.0f - l0) - l1;
        std::array<float, 4> out{};
        for (std::size_t i = 0; i < 4; ++i) out[i] = (c[0][i] * l0 + c[1][i] * l1) + c[2][i] * l2;
        return out;
    };
    Plane p;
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

// --- Kernels ----------------------------------------------------------------

enum class Kernel { SolidOpaque, SolidBlend, GouraudOpaque, GouraudBlend, TexturedFlat, TexturedGouraud };

// What one triangle or rectangle needs for drawing. Which colours count depends on the kernel:
// solid_rgba holds texel and vertex colour already multiplied, flat_rgba the shared vertex colour,
// texel the shared texel.
struct Job {
    Clip clip;
    std::array<std::array<float, 4>, 3> colors{};
    std::array<float, 4> texel_color{1, 1, 1, 1};
    std::array<float, 4> flat_color{1, 1, 1, 1};
    Pos2 positions[3];
    std::array<std::array<float, 4>, 3> uvs{};  // u, v in channels 0 and 1
    Pos2 bbox_min, bbox_max;
    Color32 texel{255, 255, 255, 255};
    Color32 flat_rgba{255, 255, 255, 255};
    Color32 solid_rgba{255, 255, 255, 255};
};

Color32& pixel(Surface& t, i64 x, i64 y) {
    const auto index = static_cast<std::uint64_t>(y) * t.width + static_cast<std::uint64_t>(x);
    // The column stays below the width because to_clip limits the clip to the target.
    check(x >= 0 && y >= 0 && index < t.pixels.size(), "reference rasteriser wrote outside its target");
    return t.pixels[index];
}

// Covers one triangle with the given kernel. The texture is read by the two textured kernels
// alone; planes the kernel doesn't use stay zero.
void shade(Kernel k, Surface& target, const Texture* texture, const Job& job, i64 scale) {
    const auto setup = setup_triangle(job.clip, job.positions, scale);
    if (!setup) return;
    const Setup& s = *setup;
    const bool colour_plane = k == Kernel::GouraudOpaque || k == Kernel::GouraudBlend || k == Kernel::TexturedGouraud;
    const bool uv_plane = k == Kernel::TexturedFlat || k == Kernel::TexturedGouraud;
    Plane colour = colour_plane ? make_plane(s, job.colors) : Plane{};
    Plane uv = uv_plane ? make_plane(s, job.uvs) : Plane{};
    i64 values[3] = {s.edges[0].value, s.edges[1].value, s.edges[2].value};
    for (i64 y = s.y0; y < s.y1; ++y) {
        if (const auto span = row_span(s, values)) {
            for (std::size_t i = 0; i < 4; ++i) {
                // Jumps from the box's left column to the start of the run in one multiplication;
                // from there the values are added up pixel by pixel.
                colour.current[i] = static_cast<float>(span->first) * colour.step_x[i] + colour.row[i];
                uv.current[i] = static_cast<float>(span->first) * uv.step_x[i] + uv.row[i];
            }
            for (i64 x = s.x0 + span->first; x < s.x0 + span->second; ++x) {
                Color32& d = pixel(target, x, y);
                auto gouraud = [&](Color32 t) {
                    std::array<std::uint32_t, 4> v{};
                    for (std::size_t i = 0; i < 4; ++i) {
                        v[i] = div255(unit_to_byte(colour.current[i]) * channel(t, static_cast<int>(i)));
                    }
                    return make(v);
                };
                switch (k) {
                    case Kernel::SolidOpaque: d = job.solid_rgba; break;
                    case Kernel::SolidBlend: d = source_over(job.solid_rgba, d); break;
                    case Kernel::GouraudOpaque: d = gouraud(job.texel); break;
                    case Kernel::GouraudBlend: d = source_over(gouraud(job.texel), d); break;
                    case Kernel::TexturedFlat:
                        d = source_over(modulate(job.flat_rgba, texture->sample(uv.current[0], uv.current[1])), d);
                        break;
                    case Kernel::TexturedGouraud:
                        d = source_over(gouraud(texture->sample(uv.current[0], uv.current[1])), d);
                        break;
                }
                for (std::size_t i = 0; i < 4; ++i) {
                    colour.current[i] += colour.step_x[i];
                    uv.current[i] += uv.step_x[i];
                }
            }
        }
        // The edges and planes must move down even after a row with no covered pixels, or the
        // later rows would be shifted.
        for (int e = 0; e < 3; ++e) values[e] += s.edges[e].step_y;
        for (std::size_t i = 0; i < 4; ++i) {
            colour.row[i] += colour.step_y[i];
            uv.row[i] += uv.step_y[i];
        }
    }
}

// --- Rectangle fills --------------------------------------------------------

i64 round_edge(float v) { return to_i64(static_cast<double>(v + 0.5f)); }

enum class RectFill { Opaque, Blend, Textured };

// Fills an upright rectangle without edge functions. The job describes the first of the two
// triangles, and its bounding box is the rectangle.
void fill_rect(RectFill kind, Surface& target, const Texture* texture, const Job& job) {
    // Rounding to the nearest pixel edge gives the tie rule of the triangles: from 0.5 to 4.5 it
    // fills columns 1 to 4, leaving out the centre on the left edge and keeping the one on the
    // right.
    const i64 cx0 = std::max(job.clip.x0, round_edge(job.bbox_min.x));
    const i64 cx1 = std::min(job.clip.x1, round_edge(job.bbox_max.x));
    const i64 cy0 = std::max(job.clip.y0, round_edge(job.bbox_min.y));
    const i64 cy1 = std::min(job.clip.y1, round_edge(job.bbox_max.y));
    if (cx1 <= cx0 || cy1 <= cy0) return;
    if (kind != RectFill::Textured) {
        for (i64 y = cy0; y < cy1; ++y) {
            for (i64 x = cx0; x < cx1; ++x) {
                Color32& d = pixel(target, x, y);
                d = kind == RectFill::Opaque ? job.solid_rgba : source_over(job.solid_rgba, d);
            }
        }
        return;
    }
    // One triangle is enough: its three corners touch both ends of the u range and of the v range.
    float umin = job.uvs[0][0], umax = umin, vmin = job.uvs[0][1], vmax = vmin;
    for (const auto& uv : job.uvs) {
        umin = std::min(umin, uv[0]);
        umax = std::max(umax, uv[0]);
        vmin = std::min(vmin, uv[1]);
        vmax = std::max(vmax, uv[1]);
    }
    const float du = (umax - umin) / (job.bbox_max.x - job.bbox_min.x);
    const float dv = (vmax - vmin) / (job.bbox_max.y - job.bbox_min.y);
    // The texture position at the centre of the first visible pixel: the part cut off by the clip
    // is skipped, and half a step leads to the centre. When the rectangle starts to the right of
    // the pixel's edge, the negative offset counts as 0.
    const float us = (std::max(0.0f, static_cast<float>(cx0) - job.bbox_min.x) * du + umin) + 0.5f * du;
    const float vs = (std::max(0.0f, static_cast<float>(cy0) - job.bbox_min.y) * dv + vmin) + 0.5f * dv;
    const auto cols = static_cast<std::uint64_t>(cx1 - cx0), rows = static_cast<std::uint64_t>(cy1 - cy0);
    const float sx = us * texture->size_x, sy = vs * texture->size_y;
    const float ex = umax * texture->size_x, ey = vmax * texture->size_y;
    const float kx = du * texture->size_x, ky = dv * texture->size_y;
    // Texels may be copied one to one when a pixel step is one texel and sampling starts at a
    // texel centre, with start error and total drift below 0.01 texel. Over 100 columns a step of
    // 1.00005 drifts 99 × 0.00005 = 0.00495 and passes; 1.0002 drifts 0.0198 and is sampled
    // instead.
    bool aligned =
        std::isfinite(sx) && std::isfinite(sy) && std::isfinite(ex) && std::isfinite(ey) && sx >= 0.0f && sy >= 0.0f &&
        ex >= 0.0f && ey >= 0.0f && std::isfinite(kx) && std::isfinite(ky) && std::fabs(kx - 1.0f) < 0.01f &&
        std::fabs(ky - 1.0f) < 0.01f &&
        static_cast<float>(cols - 1) * std::fabs(kx - 1.0f) + std::fabs(sx - std::floor(sx) - 0.5f) < 0.01f &&
        std::fabs(sy - std::floor(sy) - 0.5f) + std::fabs(ky - 1.0f) * static_cast<float>(rows - 1) < 0.01f;
    std::uint64_t tx = 0, ty = 0;
    if (aligned) {
        tx = static_cast<std::uint64_t>(std::floor(sx));
        ty = static_cast<std::uint64_t>(std::floor(sy));
        // The block must also lie wholly inside the texture, as the copy below doesn't clamp.
        aligned = tx + cols <= texture->width && ty + rows <= texture->height &&
                  texture->width * texture->height <= texture->pixels.size();
    }
    if (aligned) {
        for (std::uint64_t k = 0; k < rows; ++k) {
            for (std::uint64_t c = 0; c < cols; ++c) {
                Color32& d = pixel(target, cx0 + static_cast<i64>(c), cy0 + static_cast<i64>(k));
                d = source_over(modulate(texture->pixels[(ty + k) * texture->width + tx + c], job.flat_rgba), d);
            }
        }
        return;
    }
    float v = vs;
    for (i64 y = cy0; y < cy1; ++y, v += dv) {
        float u = us;
        for (i64 x = cx0; x < cx1; ++x, u += du) {
            Color32& d = pixel(target, x, y);
            d = source_over(modulate(texture->sample(u, v), job.flat_rgba), d);
        }
    }
}

// Widens the clip to whole pixels and limits it to the target: 2.7 to 5.2 becomes columns 2 to 5,
// with 6 as the exclusive end.
Clip to_clip(Rect clip, const Surface& target) {
    auto clamp = [](double v, std::uint64_t hi) { return std::clamp<i64>(to_i64(v), 0, static_cast<i64>(hi)); };
    return {clamp(static_cast<double>(clip.min.x), target.width), clamp(static_cast<double>(clip.min.y), target.height),
            clamp(std::ceil(static_cast<double>(clip.max.x)), target.width),
            clamp(std::ceil(static_cast<double>(clip.max.y)), target.height)};
}

}  // namespace

// Source plus destination times one minus the source's alpha, for premultiplied colours. The cap
// is for sources whose channel exceeds their alpha: 200 at alpha 100 over 255 would give 200 + 155
// = 355.
Color32 source_over(Color32 s, Color32 d) {
    std::array<std::uint32_t, 4> v{};
    for (int i = 0; i < 4; ++i) {
        v[static_cast<std::size_t>(i)] = std::min(255u, channel(s, i) + div255(channel(d, i) * (255u - s.a)));
    }
    return make(v);
}

Color32 Texture::sample(float u, float v) const {
    // With clamping or mirroring the neighbours of the corner fold back onto the first texel, so
    // filtering would give the same colour. Repeating with linear filtering blends in the opposite
    // edges and must take the long way.
    if (u == 0.0f && v == 0.0f && !(options.wrap == 1 && options.magnification == 1)) return first_texel;
    auto wrap = [this](float w) {
        switch (options.wrap) {
            case 1: {
                float r = std::fmod(w, 1.0f);
                return r < 0.0f ? r + 1.0f : r;
            }
            case 2: {
                // Mirrors with a period of two: 1.25 gives 0.75, and -0.25 becomes 1.75 and then
                // 0.25.
                float m = std::fmod(w, 2.0f);
                if (m < 0.0f) m += 2.0f;
                return m > 1.0f ? 2.0f - m : m;
            }
            default: return std::min(1.0f, std::max(0.0f, w));
        }
    };
    const float px = size_x * wrap(u), py = size_y * wrap(v);
    auto texel = [this](std::int32_t x, std::int32_t y) {
        return pixels[static_cast<std::uint64_t>(y) * width + static_cast<std::uint64_t>(x)];
    };
    if (options.magnification == 0) {
        // At the far edge the position equals the texture's size, one past the last texel, so it
        // is clamped.
        return texel(std::clamp(to_i32(px), 0, max_x), std::clamp(to_i32(py), 0, max_y));
    }
    // Texel centres lie at halves, so after this shift the whole part names the upper left of the
    // four texels and the fraction is the weight of its neighbours.
    const float qx = px - 0.5f, qy = py - 0.5f;
    const std::int32_t x0 = to_i32(std::floor(qx)), y0 = to_i32(std::floor(qy));
    const float fx = qx - static_cast<float>(x0), fy = qy - static_cast<float>(y0);
    // Brings neighbours outside the texture back in. At width 4, repeating turns -1 into 3 and 4
    // into 0; mirroring turns -1 into 0 and 4 into 3; otherwise the edge texel is used.
    auto map = [this](i64 c, std::int32_t max, std::uint64_t n) -> std::int32_t {
        const auto size = static_cast<i64>(n);
        switch (options.wrap) {
            case 1: return static_cast<std::int32_t>(euclid(c, size));
            case 2: {
                const i64 r = euclid(c, 2 * size);
                return static_cast<std::int32_t>(std::min(r, 2 * size - 1 - r));
            }
            default: return static_cast<std::int32_t>(std::clamp<i64>(c, 0, max));
        }
    };
    const std::int32_t cx0 = map(x0, max_x, width), cx1 = map(static_cast<i64>(x0) + 1, max_x, width);
    const std::int32_t cy0 = map(y0, max_y, height), cy1 = map(static_cast<i64>(y0) + 1, max_y, height);
    // Exactly on a texel centre the other three weigh nothing, so the stored bytes are returned
    // without a trip through floats.
    if (fx == 0.0f && fy == 0.0f) return texel(cx0, cy0);
    const Color32 t00 = texel(cx0, cy0), t10 = texel(cx1, cy0), t01 = texel(cx0, cy1), t11 = texel(cx1, cy1);
    std::array<std::uint32_t, 4> out{};
    for (int i = 0; i < 4; ++i) {
        const float a = channel(t00, i) / 255.0f, b = channel(t10, i) / 255.0f;
        const float c = channel(t01, i) / 255.0f, d = channel(t11, i) / 255.0f;
        float sum = fx * fy * d + (fx * (1.0f - fy) * b + ((1.0f - fx) * (1.0f - fy) * a + (1.0f - fx) * fy * c));
        sum = std::clamp(sum, 0.0f, 1.0f) * 255.0f + 0.5f;
        out[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(std::clamp(sum, 0.0f, 255.0f));
    }
    return make(out);
}

// A delta without a position creates or replaces a whole texture; one with a position patches the
// texture already stored. The deltas apply in order, so a patch must follow its texture.
void TextureStore::apply_sets(std::span<const ImageDelta> sets) {
    for (const auto& set : sets) {
        const Image& image = set.image;
        check(image.pixels.size() == static_cast<std::size_t>(image.width) * image.height,
              "image texel count differs from width x height");
        if (!set.pos) {
            // An empty image is skipped, which leaves an earlier texture of that id in place; it
            // has no first texel to remember.
            if (image.width == 0 || image.height == 0) continue;
            Texture t;
            t.pixels = image.pixels;
            t.width = image.width;
            t.height = image.height;
            t.size_x = static_cast<float>(image.width);
            t.size_y = static_cast<float>(image.height);
            t.options = set.options;
            t.first_texel = t.pixels[0];
            t.max_x = static_cast<std::int32_t>(image.width) - 1;
            t.max_y = static_cast<std::int32_t>(image.height) - 1;
            auto it =
                std::find_if(textures_.begin(), textures_.end(), [&](const auto& e) { return e.first == set.id; });
            if (it == textures_.end()) {
                textures_.emplace_back(set.id, std::move(t));
            } else {
                it->second = std::move(t);
            }
            continue;
        }
        auto it = std::find_if(textures_.begin(), textures_.end(), [&](const auto& e) { return e.first == set.id; });
        // A patch for an unknown id is ignored.
        if (it == textures_.end()) continue;
        Texture& t = it->second;
        const std::uint64_t x = (*set.pos)[0], y = (*set.pos)[1];
        for (std::uint64_t r = 0; r < image.height; ++r) {
            for (std::uint64_t c = 0; c < image.width; ++c) {
                // Texels that would fall outside the texture are dropped.
                if (x + c < t.width && y + r < t.height)
                    t.pixels[(y + r) * t.width + x + c] = image.pixels[r * image.width + c];
            }
        }
        // The cached copy must follow the pixels, because sample returns it at (0, 0) without
        // reading them.
        t.first_texel = t.pixels[0];
        t.options = set.options;
    }
}

void TextureStore::free(std::span<const TextureId> ids) {
    for (const auto id : ids) {
        std::erase_if(textures_, [&](const auto& e) { return e.first == id; });
    }
}

// Null for an unknown id. The pointer leads into the store, so it shouldn't be kept across later
// changes to it.
const Texture* TextureStore::find(TextureId id) const {
    for (const auto& [key, texture] : textures_) {
        if (key == id) return &texture;
    }
    return nullptr;
}

TextureStore white_font_store() {
    TextureStore store;
    const ImageDelta white{kFontTexture, std::nullopt, Image{1, 1, {Color32{255, 255, 255, 255}}}, {}};
    store.apply_sets({&white, 1});
    return store;
}

// Copies the mesh into pixel coordinates, with its bounding box and one winding for its triangles.
// Gives nothing when the index count isn't a multiple of three or an index is out of range, so the
// rasteriser can index the vertices unchecked.
std::optional<PreparedMesh> prepare_mesh(const Mesh& mesh, float pixels_per_point) {
    if (mesh.indices.size() % 3 != 0) return std::nullopt;
    PreparedMesh out{
        mesh.texture, mesh.indices, mesh.vertices, {3.4028235e38f, 3.4028235e38f}, {-3.4028235e38f, -3.4028235e38f}};
    for (auto& v : out.vertices) {
        v.pos.x *= pixels_per_point;
        v.pos.y *= pixels_per_point;
        // std::min keeps the box when the coordinate is NaN.
        out.bbox_min = {std::min(out.bbox_min.x, v.pos.x), std::min(out.bbox_min.y, v.pos.y)};
        out.bbox_max = {std::max(out.bbox_max.x, v.pos.x), std::max(out.bbox_max.y, v.pos.y)};
    }
    for (std::size_t t = 0; t + 2 < out.indices.size(); t += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (out.indices[t + k] >= out.vertices.size()) return std::nullopt;
        }
        const Pos2 a = out.vertices[out.indices[t]].pos, b = out.vertices[out.indices[t + 1]].pos,
                   c = out.vertices[out.indices[t + 2]].pos;
        const Vec2 e1 = b - a, e2 = c - a;
        // Swapping two corners makes the signed area positive, which setup_triangle requires. Both
        // windings are therefore drawn; there is no culling.
        if (e2.x * e1.y > e2.y * e1.x) std::swap(out.indices[t + 1], out.indices[t + 2]);
    }
    return out;
}

// True when the two triangles cover the given box as its two halves, in one colour, with u growing
// along x and v along y. The comparisons are exact, so a rotated or mirrored quad is drawn as
// triangles.
bool detect_rect_pair(const RectVertex (&first)[3], const RectVertex (&second)[3], float min_x, float min_y,
                      float max_x, float max_y) {
    float umin = first[0].u, umax = umin, vmin = first[0].v, vmax = vmin;
    for (const auto& p : first) {
        umin = std::min(umin, p.u);
        umax = std::max(umax, p.u);
        vmin = std::min(vmin, p.v);
        vmax = std::max(vmax, p.v);
    }
    auto corner = [&](const RectVertex& p) -> int {
        if (!(p.x == min_x || p.x == max_x) || !(p.y == min_y || p.y == max_y)) return -1;
        if (p.u != (p.x == max_x ? umax : umin) || p.v != (p.y == max_y ? vmax : vmin)) return -1;
        if (!(p.color == first[0].color)) return -1;
        // Numbers the corners with bit 0 for the right side and bit 1 for the bottom: 0 is top
        // left and 3 bottom right.
        return (p.y == max_y ? 2 : 0) + (p.x == max_x ? 1 : 0);
    };
    unsigned sets[2] = {0, 0};
    const RectVertex* tris[2] = {first, second};
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 3; ++i) {
            const int c = corner(tris[t][i]);
            // A vertex off the corners or a corner used twice rules the pair out.
            if (c < 0 || (sets[t] & (1u << c))) return false;
            sets[t] |= 1u << c;
        }
    }
    const unsigned shared = sets[0] & sets[1];
    // Together the triangles need all four corners, and the two they share must be opposite ones.
    // Corners 0, 1, 3 and 0, 3, 2 give 0b1011 and 0b1101, which share 0b1001, a diagonal.
    return (sets[0] | sets[1]) == 0xFu && (shared == 0b1001u || shared == 0b0110u);
}

// Draws a prepared mesh shifted by (dx, dy), picking the cheapest method that fits each triangle
// or pair. Nothing is drawn when the mesh's texture isn't in the store.
void rasterize_mesh(const TextureStore& textures, Surface& target, Rect clip_rect, const PreparedMesh& mesh, float dx,
                    float dy, Precision precision) {
    if (mesh.vertices.empty() || mesh.indices.empty() || textures.empty()) return;
    const Texture* texture = textures.find(mesh.texture);
    if (texture == nullptr) return;
    const Clip clip = to_clip(clip_rect, target);
    if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0) return;
    // Sub-pixel steps per pixel; setup_triangle derives its shift from this number.
    const i64 scale = precision == Precision::Fine ? 256 : 4;
    auto unit = [](Color32 c) { return std::array<float, 4>{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; };
    const std::size_t count = mesh.indices.size();
    for (std::size_t t = 0; t + 2 < count;) {
        const Vertex* v[3] = {&mesh.vertices[mesh.indices[t]], &mesh.vertices[mesh.indices[t + 1]],
                              &mesh.vertices[mesh.indices[t + 2]]};
        Job job;
        job.clip = clip;
        bool finite = true;
        for (int i = 0; i < 3; ++i) {
            job.positions[i] = {v[i]->pos.x + dx, v[i]->pos.y + dy};
            finite = finite && job.positions[i].finite();
            job.colors[static_cast<std::size_t>(i)] = unit(v[i]->color);
            job.uvs[static_cast<std::size_t>(i)] = {v[i]->uv.x, v[i]->uv.y, 0.0f, 0.0f};
        }
        if (!finite) {
            t += 3;
            continue;
        }
        job.bbox_min = {std::min({job.positions[0].x, job.positions[1].x, job.positions[2].x}),
                        std::min({job.positions[0].y, job.positions[1].y, job.positions[2].y})};
        job.bbox_max = {std::max({job.positions[0].x, job.positions[1].x, job.positions[2].x}),
                        std::max({job.positions[0].y, job.positions[1].y, job.positions[2].y})};
        if (job.bbox_min.x >= job.bbox_max.x || job.bbox_min.y >= job.bbox_max.y) {
            t += 3;
            continue;
        }
        const bool uvs_equal = v[1]->uv.x == v[0]->uv.x && v[1]->uv.y == v[0]->uv.y && v[2]->uv.x == v[0]->uv.x &&
                               v[2]->uv.y == v[0]->uv.y;
        const bool colors_equal = v[1]->color == v[0]->color && v[2]->color == v[0]->color;
        if (uvs_equal) {
            // With one uv for all corners the texture is sampled once and acts as a plain colour,
            // which is how untextured shapes reach the solid and Gouraud kernels.
            job.texel = texture->sample(v[0]->uv.x, v[0]->uv.y);
            job.texel_color = unit(job.texel);
        }
        if (colors_equal) {
            job.flat_color = job.colors[0];
            job.flat_rgba = v[0]->color;
        }
        if (uvs_equal && colors_equal) {
            std::array<std::uint32_t, 4> s{};
            for (std::size_t i = 0; i < 4; ++i) {
                // Multiplied as floats and rounded once: a white texel and a channel of 200 give
                // 200.
                const float f = std::min(1.0f, std::max(0.0f, job.texel_color[i] * job.flat_color[i]));
                s[i] = static_cast<std::uint32_t>(std::min(255.0f, std::max(0.0f, f * 255.0f + 0.5f)));
            }
            job.solid_rgba = make(s);
        }
        bool paired = false;
        // Tries the next triangle as the other half. Its colours are checked against the first
        // one's inside detect_rect_pair, and a match uses up six indices instead of three.
        if (colors_equal && t + 6 <= count) {
            RectVertex first[3], second[3];
            for (std::size_t i = 0; i < 3; ++i) {
                const Vertex& a = *v[i];
                const Vertex& b = mesh.vertices[mesh.indices[t + 3 + i]];
                first[i] = {job.positions[i].x, job.positions[i].y, a.uv.x, a.uv.y, a.color};
                second[i] = {b.pos.x + dx, b.pos.y + dy, b.uv.x, b.uv.y, b.color};
            }
            paired = detect_rect_pair(first, second, job.bbox_min.x, job.bbox_min.y, job.bbox_max.x, job.bbox_max.y);
        }
        if (paired) {
            fill_rect(!uvs_equal                ? RectFill::Textured
                      : job.solid_rgba.a == 255 ? RectFill::Opaque
                                                : RectFill::Blend,
                      target, texture, job);
            t += 6;
            continue;
        }
        Kernel k;
        if (!uvs_equal) {
            k = colors_equal ? Kernel::TexturedFlat : Kernel::TexturedGouraud;
        } else if (!colors_equal) {
            // Skipping the blend needs alpha 255 in the texel and at all three corners, since any
            // lower one shows through across the triangle.
            const bool opaque =
                job.texel.a == 255 && v[0]->color.a == 255 && v[1]->color.a == 255 && v[2]->color.a == 255;
            k = opaque ? Kernel::GouraudOpaque : Kernel::GouraudBlend;
        } else {
            k = job.solid_rgba.a == 255 ? Kernel::SolidOpaque : Kernel::SolidBlend;
        }
        shade(k, target, texture, job, scale);
        t += 3;
    }
}

// Textures are set before drawing and freed after it, so a primitive may still use a texture that
// this same delta frees. Primitives are blended in their given order.
void render(TextureStore& textures, Surface& target, std::span<const ClippedPrimitive> primitives,
            const TexturesDelta& delta, float pixels_per_point) {
    check(target.width > 0, "assertion failed: width > 0");
    check(target.height > 0, "assertion failed: height > 0");
    check(pixels_per_point > 0.0f, "assertion failed: pixels_per_point > 0.0");
    textures.apply_sets(delta.set);
    Surface canvas(target.width, target.height);
    const auto canvas_w = static_cast<float>(target.width), canvas_h = static_cast<float>(target.height);
    for (const auto& primitive : primitives) {
        if (primitive.mesh.vertices.empty() || primitive.mesh.indices.empty()) continue;
        const Pos2 c0{primitive.clip.min.x * pixels_per_point, primitive.clip.min.y * pixels_per_point};
        const Pos2 c1{primitive.clip.max.x * pixels_per_point, primitive.clip.max.y * pixels_per_point};
        // Written as a negated test so that a NaN in the clip also skips the primitive.
        if (!(c0.x < c1.x && c0.y < c1.y)) continue;
        const auto mesh = prepare_mesh(primitive.mesh, pixels_per_point);
        if (!mesh) continue;
        auto low = [](float c, float b) {
            float v = std::isnan(b) ? std::floor(c) : std::max(std::floor(c), b);
            v = std::max(0.0f, v);
            return std::isnan(v) ? 0.0f : v;
        };
        auto high = [](float c, float b, float size) {
            float v = std::isnan(b) ? std::ceil(c) : std::min(std::ceil(c), b);
            v = std::min(size, v);
            return std::isnan(v) ? size : v;
        };
        // The layer covers the overlap of clip, mesh and canvas. With the clip from 10.6 to 20.3
        // and the mesh from 12.25 to 18.5, left is 12.25 and right 18.5, so the layer spans pixels
        // 12 to 18 and is 7 wide.
        const float left = low(c0.x, mesh->bbox_min.x), top = low(c0.y, mesh->bbox_min.y);
        const float right = high(c1.x, mesh->bbox_max.x, canvas_w), bottom = high(c1.y, mesh->bbox_max.y, canvas_h);
        if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom) ||
            !(left < right) || !(top < bottom)) {
            continue;
        }
        const auto x0 = static_cast<std::uint64_t>(left), y0 = static_cast<std::uint64_t>(top);
        const auto x1 = static_cast<std::uint64_t>(std::ceil(right)),
                   y1 = static_cast<std::uint64_t>(std::ceil(bottom));
        if (x1 == x0 || y1 == y0 || x1 - x0 > 8192 || y1 - y0 > 8192) continue;
        const float bw = mesh->bbox_max.x - mesh->bbox_min.x, bh = mesh->bbox_max.y - mesh->bbox_min.y;
        // The finer grid is for layers and meshes of up to 4096 pixels a side; larger ones get the
        // coarse grid.
        const bool fine = std::isfinite(bw) && x1 - x0 <= 4096 && y1 - y0 <= 4096 && bw <= 4096.0f &&
                          std::isfinite(bh) && bh <= 4096.0f;
        Surface layer(x1 - x0, y1 - y0);
        const float fx = left - std::floor(left), fy = top - std::floor(top);
        // The mesh moves by whole pixels, so it keeps its place within a pixel. In the example
        // above it shifts by -12 and the clip runs from 0.25 to 6.5.
        rasterize_mesh(textures, layer, {{fx, fy}, {(right - left) + fx, (bottom - top) + fy}}, *mesh,
                       -std::floor(left), -std::floor(top), fine ? Precision::Fine : Precision::Coarse);
        for (std::uint64_t y = 0; y < layer.height && y0 + y < canvas.height; ++y) {
            for (std::uint64_t x = 0; x < layer.width && x0 + x < canvas.width; ++x) {
                canvas.at(x0 + x, y0 + y) = source_over(layer.at(x, y), canvas.at(x0 + x, y0 + y));
            }
        }
    }
    // The primitives have been blended among themselves first; the result goes over what the
    // target already holds in one step.
    for (std::size_t i = 0; i < target.pixels.size(); ++i)
        target.pixels[i] = source_over(canvas.pixels[i], target.pixels[i]);
    textures.free(delta.free);
}

// Tessellates the shape under a clip too large to cut anything and adds the result to the mesh,
// which takes its texture from the first primitive it receives.
void append_tessellated(Mesh& mesh, const Shape& shape, float ppp) {
    constexpr float kFar = std::numeric_limits<float>::max();
    const ClippedShape clipped{LayerId::background(), {{-kFar, -kFar}, {kFar, kFar}}, shape};
    for (const ClippedPrimitive& p : tessellate(std::span(&clipped, 1), ppp)) {
        if (mesh.vertices.empty()) mesh.texture = p.mesh.texture;
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        mesh.vertices.insert(mesh.vertices.end(), p.mesh.vertices.begin(), p.mesh.vertices.end());
        // The indices count from the primitive's own first vertex, so they move up by the vertices
        // already there: after 4 vertices, index 0 becomes 4.
        for (const std::uint32_t i : p.mesh.indices) mesh.indices.push_back(base + i);
    }
}

// Tells whether a mesh of exactly two triangles would take the rectangle path. It repeats the
// steps of rasterize_mesh, including the box taken from the first triangle, so the two must change
// together.
bool renderer_takes_as_rectangle(const Mesh& m, float ppp) {
    if (m.indices.size() != 6) return false;
    const auto prepared = prepare_mesh(m, ppp);
    if (!prepared) return false;
    RectVertex tri[2][3];
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 3; ++i) {
            const Vertex& v = prepared->vertices[prepared->indices[static_cast<std::size_t>(3 * t + i)]];
            tri[t][i] = {v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.color};
        }
    }
    const float min_x = std::min({tri[0][0].x, tri[0][1].x, tri[0][2].x});
    const float max_x = std::max({tri[0][0].x, tri[0][1].x, tri[0][2].x});
    const float min_y = std::min({tri[0][0].y, tri[0][1].y, tri[0][2].y});
    const float max_y = std::max({tri[0][0].y, tri[0][1].y, tri[0][2].y});
    return detect_rect_pair(tri[0], tri[1], min_x, min_y, max_x, max_y);
}

}  // namespace orrin::ulvar::gui::testing
