#include "orrin/ulvar/gui/tessellate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace orrin::ulvar::gui {
namespace {

// Coordinates beyond this many points are callers' garbage, not geometry.
constexpr float kMaxCoordinate = 1.0e7f;
constexpr Color32 kTransparent{};

bool sane(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }
bool sane(Pos2 p) { return sane(p.x) && sane(p.y); }
float length_sq(Vec2 v) { return v.x * v.x + v.y * v.y; }
Vec2 scale(Vec2 v, float f) { return {v.x * f, v.y * f}; }

// A stroke's width, clamped; 0 when there is nothing to draw.
float stroke_width(const Stroke& s) {
    if (s.color.a == 0 && s.color.r == 0 && s.color.g == 0 && s.color.b == 0) return 0.0f;
    if (!(s.width > 0.0f)) return 0.0f;
    return std::min(s.width, kMaxCoordinate);
}

bool visible(Color32 c) { return c.r != 0 || c.g != 0 || c.b != 0 || c.a != 0; }

constexpr std::size_t kMaxQuarterSegments = 24;
constexpr float kArcTolerance = 0.25f;  // physical pixels

// Unit directions around the circle in 4n steps from angle 0, for each n, so
// arcs and circles look up their points instead of computing sines.
const std::vector<Vec2>& circle_directions(std::size_t n) {
    static const auto table = [] {
        std::array<std::vector<Vec2>, kMaxQuarterSegments + 1> t;
        for (std::size_t q = 1; q <= kMaxQuarterSegments; ++q) {
            const std::size_t count = 4 * q;
            for (std::size_t k = 0; k < count; ++k) {
                const double a = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(count);
                t[q].push_back({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
            }
        }
        return t;
    }();
    return table[n];
}

bool on_pixel(float v, float ppp) {
    const float p = v * ppp;
    return p == std::round(p);
}

Rect shrink(Rect r, float d) { return {{r.min.x + d, r.min.y + d}, {r.max.x - d, r.max.y - d}}; }

}  // namespace

// The mesh's vectors may be longer than what this pass has written (the
// previous pass's length is kept, so a steady frame writes each element once
// instead of zeroing it first); `vertices_` and `indices_` count what is written.
Vertex* Tessellator::add_vertices(Mesh& m, std::size_t count) {
    if (m.vertices.size() < vertices_ + count) m.vertices.resize(vertices_ + count);
    Vertex* v = m.vertices.data() + vertices_;
    vertices_ += count;
    return v;
}

std::uint32_t* Tessellator::add_indices(Mesh& m, std::size_t count) {
    if (m.indices.size() < indices_ + count) m.indices.resize(indices_ + count);
    std::uint32_t* i = m.indices.data() + indices_;
    indices_ += count;
    return i;
}

// Four corners (min, min), (max, min), (max, max), (min, max) as triangles
// (0, 1, 2), (0, 2, 3): the form the renderer fills as a rectangle.
void Tessellator::quad(Rect r, Rect uv, Color32 color, Mesh& m) {
    const auto base = static_cast<std::uint32_t>(vertices_);
    Vertex* v = add_vertices(m, 4);
    v[0] = {r.min, uv.min, color};
    v[1] = {{r.max.x, r.min.y}, {uv.max.x, uv.min.y}, color};
    v[2] = {r.max, uv.max, color};
    v[3] = {{r.min.x, r.max.y}, {uv.min.x, uv.max.y}, color};
    std::uint32_t* i = add_indices(m, 6);
    // clang-format off
    i[0] = base; i[1] = base + 1; i[2] = base + 2;
    i[3] = base; i[4] = base + 2; i[5] = base + 3;
    // clang-format on
}

void Tessellator::set_pixels_per_point(float pixels_per_point) {
    ppp_ = std::isfinite(pixels_per_point) && pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
    feather_ = 1.0f / ppp_;
}

std::size_t Tessellator::arc_segments(float radius) {
    const float px = radius * ppp_;
    if (!(px >= 0.5f)) return 0;
    for (const ArcCount& a : arc_counts_) {
        if (a.pixels == px) return a.segments;
    }
    // Chords stay within a quarter pixel of the true arc.
    const float step = 2.0f * std::acos(std::max(1.0f - kArcTolerance / px, 0.0f));
    const auto segments = static_cast<std::size_t>(
        std::clamp(std::ceil(0.5f * std::numbers::pi_v<float> / step), 1.0f, static_cast<float>(kMaxQuarterSegments)));
    arc_counts_[arc_next_] = {px, segments};
    arc_next_ = (arc_next_ + 1) % arc_counts_.size();
    return segments;
}

// Clockwise on screen (y down) from the north-west corner; consecutive equal
// points are dropped so every edge has a direction.
void Tessellator::add_rounded_rect_path(Rect r, const float radii[4]) {
    const Pos2 centers[4] = {{r.min.x + radii[0], r.min.y + radii[0]},
                             {r.max.x - radii[1], r.min.y + radii[1]},
                             {r.max.x - radii[3], r.max.y - radii[3]},
                             {r.min.x + radii[2], r.max.y - radii[2]}};
    const float radius[4] = {radii[0], radii[1], radii[3], radii[2]};
    const Vec2 corner_normal[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::size_t segments[4], most = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        segments[c] = arc_segments(radius[c]);
        most += segments[c] + 1;
    }
    path_.resize(most);
    PathPoint* const first = path_.data();
    PathPoint* out = first;
    auto push = [&](Pos2 p, Vec2 n) {
        if (out != first && out[-1].pos == p) return;
        *out++ = {p, n};
    };
    for (std::size_t c = 0; c < 4; ++c) {
        const std::size_t n = segments[c];
        if (n == 0) {
            push(centers[c], corner_normal[c]);
            continue;
        }
        // Corner c's quarter starts at angle pi (1 + c / 2).
        const Vec2* dirs = circle_directions(n).data();
        for (std::size_t i = 0, k = (2 + c) * n; i <= n; ++i, ++k) {
            const Vec2 dir = dirs[k < 4 * n ? k : k - 4 * n];
            push(centers[c] + scale(dir, radius[c]), dir);
        }
    }
    if (out - first > 1 && out[-1].pos == first->pos) --out;
    path_.resize(static_cast<std::size_t>(out - first));
    // Arc points keep their radial normals and square corners the diagonal:
    // both are the exact miters of the outline.
}

void Tessellator::add_circle_path(Pos2 c, float r) {
    path_.clear();
    for (const Vec2 dir : circle_directions(std::max<std::size_t>(arc_segments(r), 2))) {
        path_.push_back({c + scale(dir, r), dir});
    }
}

// Miter normals: the mean of the two edge normals, lengthened so that an
// offset along it keeps both edges parallel (limited at sharp corners).
// Outward for a clockwise path; a counter-clockwise closed path is turned.
void Tessellator::compute_normals(bool closed) {
    const std::size_t n = path_.size();
    if (n < 2) return;
    if (closed) {
        float area = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            const Pos2 a = path_[i].pos, b = path_[(i + 1) % n].pos;
            area += a.x * b.y - b.x * a.y;
        }
        if (area < 0.0f) std::reverse(path_.begin(), path_.end());
    }
    auto edge_normal = [this](std::size_t i, std::size_t j) {
        const Vec2 d = path_[j].pos - path_[i].pos;
        const float l = std::sqrt(length_sq(d));
        return l > 0.0f ? Vec2{d.y / l, -d.x / l} : Vec2{};
    };
    scratch_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 before, after;
        if (closed) {
            before = edge_normal((i + n - 1) % n, i);
            after = edge_normal(i, (i + 1) % n);
        } else {
            before = i > 0 ? edge_normal(i - 1, i) : edge_normal(0, 1);
            after = i + 1 < n ? edge_normal(i, i + 1) : edge_normal(n - 2, n - 1);
        }
        Vec2 m = scale(before + after, 0.5f);
        const float l2 = length_sq(m);
        m = l2 > 1e-12f ? scale(m, 1.0f / std::max(l2, 0.25f)) : after;
        scratch_[i] = m;
    }
    for (std::size_t i = 0; i < n; ++i) path_[i].normal = scratch_[i];
}

// A filled convex outline: full colour `inner` inside the path, transparent
// `outer` outside it.
void Tessellator::fill_closed(Color32 color, float inner, float outer, Mesh& m) {
    const std::size_t n = path_.size();
    if (n < 3 || !visible(color)) return;
    const auto base = static_cast<std::uint32_t>(vertices_);
    Vertex* v = add_vertices(m, 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        v[2 * i] = {path_[i].pos - scale(path_[i].normal, inner), {}, color};
        v[2 * i + 1] = {path_[i].pos + scale(path_[i].normal, outer), {}, kTransparent};
    }
    std::uint32_t* out = add_indices(m, 3 * (n - 2) + 6 * n);
    for (std::uint32_t i = 2; i < n; ++i) {
        *out++ = base;
        *out++ = base + 2 * (i - 1);
        *out++ = base + 2 * i;
    }
    for (std::uint32_t i1 = 0, i0 = static_cast<std::uint32_t>(n - 1); i1 < n; i0 = i1++) {
        const std::uint32_t a = base + 2 * i0, b = base + 2 * i1;
        *out++ = b;
        *out++ = a;
        *out++ = a + 1;
        *out++ = a + 1;
        *out++ = b + 1;
        *out++ = b;
    }
}

// A stroke along the path, its centre line moved `offset` along the normals.
// Below one pixel the line is one pixel wide with its colour scaled by the
// width, so it keeps its weight. A visible `inside` fills a closed path's
// inner side: the stroke's inner ring takes that colour and closes as a fan,
// so a fill under an opaque stroke shares its rings.
void Tessellator::stroke(bool closed, float width, Color32 color, float offset, Mesh& m, Color32 inside) {
    const std::size_t n = path_.size();
    if (n < 2 || width <= 0.0f || !visible(color)) return;
    const auto base = static_cast<std::uint32_t>(vertices_);
    const bool thin = width <= feather_;
    if (thin) {
        color = gamma_multiply(color, width / feather_);
        if (!visible(color)) return;
    }
    const float inner = thin ? 0.0f : 0.5f * (width - feather_);
    const float outer = thin ? feather_ : 0.5f * (width + feather_);
    const std::uint32_t per = thin ? 3 : 4;
    const bool filled = closed && n > 2 && visible(inside);
    Vertex* v = add_vertices(m, per * n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 nrm = path_[i].normal;
        const Pos2 c = path_[i].pos + scale(nrm, offset);
        *v++ = {c + scale(nrm, outer), {}, kTransparent};
        if (thin) {
            *v++ = {c, {}, color};
        } else {
            *v++ = {c + scale(nrm, inner), {}, color};
            *v++ = {c - scale(nrm, inner), {}, color};
        }
        *v++ = {c - scale(nrm, outer), {}, filled ? inside : kTransparent};
    }
    const auto count = static_cast<std::uint32_t>(n);
    const std::uint32_t segments = closed ? count : count - 1;
    std::uint32_t* out = add_indices(m, 6 * static_cast<std::size_t>(per - 1) * segments + (filled ? 3 * (n - 2) : 0));
    if (filled) {
        const std::uint32_t ring = base + per - 1;
        for (std::uint32_t i = 2; i < count; ++i) {
            *out++ = ring;
            *out++ = ring + (i - 1) * per;
            *out++ = ring + i * per;
        }
    }
    for (std::uint32_t s = 0; s < segments; ++s) {
        const std::uint32_t a = base + s * per, b = base + (s + 1 == count ? 0 : s + 1) * per;
        for (std::uint32_t k = 0; k + 1 < per; ++k) {
            *out++ = a + k;
            *out++ = a + k + 1;
            *out++ = b + k;
            *out++ = a + k + 1;
            *out++ = b + k + 1;
            *out++ = b + k;
        }
    }
}

void Tessellator::rect(const RectShape& s, Mesh& m) {
    const Rect r = s.rect;
    if (!sane(r.min) || !sane(r.max) || !(r.width() > 0.0f) || !(r.height() > 0.0f)) return;
    const float half = 0.5f * std::min(r.width(), r.height());
    const float blur = std::isfinite(s.blur) && s.blur * ppp_ > 1.0f ? std::min(s.blur, kMaxCoordinate) : 0.0f;
    const std::uint8_t given[4] = {s.corner_radius.nw, s.corner_radius.ne, s.corner_radius.sw, s.corner_radius.se};
    float radii[4];
    for (int i = 0; i < 4; ++i) radii[i] = std::min(static_cast<float>(given[i]) + 0.5f * blur, half);
    const bool square = radii[0] == 0 && radii[1] == 0 && radii[2] == 0 && radii[3] == 0;

    const float w = stroke_width(s.stroke);
    // An opaque inside stroke hides the fill's edge: the fill then stops under
    // the stroke and shares its rings instead of drawing a fringe of its own.
    const bool fill_under_stroke = blur == 0.0f && s.fill.a == 255 && s.stroke_kind == StrokeKind::Inside && w > 0.0f &&
                                   0.5f * w < half && s.stroke.color.a == 255 &&
                                   (w > feather_ || gamma_multiply(s.stroke.color, w / feather_).a == 255);
    if (visible(s.fill) && !fill_under_stroke) {
        if (blur > 0.0f) {
            add_rounded_rect_path(r, radii);
            fill_closed(s.fill, std::min(0.5f * blur, half), 0.5f * blur, m);
        } else if (square && on_pixel(r.min.x, ppp_) && on_pixel(r.min.y, ppp_) && on_pixel(r.max.x, ppp_) &&
                   on_pixel(r.max.y, ppp_)) {
            quad(r, {}, s.fill, m);
        } else {
            add_rounded_rect_path(r, radii);
            fill_closed(s.fill, 0.5f * feather_, 0.5f * feather_, m);
        }
    }
    if (w <= 0.0f) return;
    // The stroke's centre line, moved so an inside or outside stroke keeps to
    // its side of the edge; the radii follow it.
    const float shift = s.stroke_kind == StrokeKind::Inside    ? -0.5f * w
                        : s.stroke_kind == StrokeKind::Outside ? 0.5f * w
                                                               : 0.0f;
    if (s.stroke_kind == StrokeKind::Inside && 0.5f * w >= half) {
        // The stroke fills the whole rectangle.
        float inner_radii[4];
        for (int i = 0; i < 4; ++i) inner_radii[i] = std::min(static_cast<float>(given[i]), half);
        add_rounded_rect_path(r, inner_radii);
        fill_closed(s.stroke.color, 0.5f * feather_, 0.5f * feather_, m);
        return;
    }
    const Rect line = shrink(r, -shift);
    const float line_half = 0.5f * std::min(line.width(), line.height());
    float line_radii[4];
    for (int i = 0; i < 4; ++i) line_radii[i] = std::clamp(static_cast<float>(given[i]) + shift, 0.0f, line_half);
    add_rounded_rect_path(line, line_radii);
    stroke(true, w, s.stroke.color, 0.0f, m, fill_under_stroke ? s.fill : kTransparent);
}

void Tessellator::circle(const CircleShape& c, Mesh& m) {
    if (!sane(c.center) || !sane(c.radius) || !(c.radius > 0.0f)) return;
    add_circle_path(c.center, c.radius);
    fill_closed(c.fill, 0.5f * feather_, 0.5f * feather_, m);
    stroke(true, stroke_width(c.stroke), c.stroke.color, 0.0f, m);
}

void Tessellator::path(std::span<const Pos2> points, bool closed, Color32 fill, const Stroke& line, Mesh& m) {
    path_.clear();
    for (const Pos2 q : points) {
        if (!sane(q)) {
            path_.clear();
            return;
        }
        if (path_.empty() || !(path_.back().pos == q)) path_.push_back({q, {}});
    }
    if (closed && path_.size() > 1 && path_.back().pos == path_.front().pos) path_.pop_back();
    if (path_.size() < 2) return;
    compute_normals(closed);
    if (closed) fill_closed(fill, 0.5f * feather_, 0.5f * feather_, m);
    stroke(closed, stroke_width(line), line.color, 0.0f, m);
}

void Tessellator::text(const TextShape& t, Mesh& m) {
    if (!t.galley || !sane(t.pos)) return;
    // Glyphs were laid out on whole pixels; the position snaps to one so that
    // each quad maps texels 1:1.
    const Pos2 pos{std::round(t.pos.x * ppp_) / ppp_, std::round(t.pos.y * ppp_) / ppp_};
    const float opacity = std::isfinite(t.opacity) ? std::clamp(t.opacity, 0.0f, 1.0f) : 1.0f;
    for (const Glyph& g : t.galley->glyphs) {
        const Color32 color = g.color ? gamma_multiply(*g.color, opacity) : t.color;
        const Rect r{pos + g.rect.min, pos + g.rect.max};
        if (!visible(color) || !sane(r.min) || !sane(r.max) || !(r.width() > 0.0f) || !(r.height() > 0.0f)) continue;
        quad(r, g.uv, color, m);
    }
}

bool Tessellator::mesh(const Mesh& in, Mesh& m) {
    if (in.indices.size() % 3 != 0) return false;
    for (const auto i : in.indices) {
        if (i >= in.vertices.size()) return false;
    }
    for (const auto& v : in.vertices) {
        if (!sane(v.pos) || !std::isfinite(v.uv.x) || !std::isfinite(v.uv.y)) return false;
    }
    const auto base = static_cast<std::uint32_t>(vertices_);
    std::copy(in.vertices.begin(), in.vertices.end(), add_vertices(m, in.vertices.size()));
    std::uint32_t* out = add_indices(m, in.indices.size());
    for (const auto i : in.indices) *out++ = base + i;
    return true;
}

bool Tessellator::shape_into(const Shape& shape, Mesh& m) {
    const std::size_t vertices = vertices_, indices = indices_;
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, RectShape>) {
                rect(s, m);
            } else if constexpr (std::is_same_v<S, CircleShape>) {
                circle(s, m);
            } else if constexpr (std::is_same_v<S, LineSegmentShape>) {
                const Pos2 ends[2] = {s.a, s.b};
                path(ends, false, {}, s.stroke, m);
            } else if constexpr (std::is_same_v<S, PathShape>) {
                path(s.points, s.closed, s.fill, s.stroke, m);
            } else if constexpr (std::is_same_v<S, Mesh>) {
                mesh(s, m);
            } else if constexpr (std::is_same_v<S, TextShape>) {
                text(s, m);
            } else if constexpr (std::is_same_v<S, ShapeList>) {
                for (const auto& child : s) shape_into(child, m);
            }
        },
        shape.kind);
    // Whatever arithmetic overflowed goes: never a non-finite position.
    // Rectangles, circles and glyphs are built from numbers bounded above, so
    // they cannot overflow and skip the scan.
    if (std::holds_alternative<RectShape>(shape.kind) || std::holds_alternative<CircleShape>(shape.kind) ||
        std::holds_alternative<TextShape>(shape.kind)) {
        return vertices_ > vertices;
    }
    for (std::size_t i = vertices; i < vertices_; ++i) {
        if (!m.vertices[i].pos.finite()) {
            vertices_ = vertices;
            indices_ = indices;
            return false;
        }
    }
    return vertices_ > vertices;
}

namespace {

// The texture a shape's triangles sample; a list of meshes on different
// textures is split by the caller.
TextureId texture_of(const Shape& shape) {
    if (const auto* m = std::get_if<Mesh>(&shape.kind)) return m->texture;
    return kFontTexture;
}

bool usable_clip(Rect clip) {
    return !std::isnan(clip.min.x) && !std::isnan(clip.min.y) && !std::isnan(clip.max.x) && !std::isnan(clip.max.y) &&
           clip.max.x > clip.min.x && clip.max.y > clip.min.y;
}

}  // namespace

void Tessellator::run(std::span<const ClippedShape> shapes, float pixels_per_point,
                      std::vector<ClippedPrimitive>& out) {
    set_pixels_per_point(pixels_per_point);
    std::size_t used = 0;  // primitives of `out` written
    const ClippedShape* run_of = nullptr;
    TextureId run_texture;
    // Trims the last primitive to what was written; true when that is nothing.
    auto close = [&] {
        Mesh& m = out[used - 1].mesh;
        m.vertices.resize(vertices_);
        m.indices.resize(indices_);
        return vertices_ == 0;
    };
    auto emit = [&](const ClippedShape& s, const Shape& shape) {
        const TextureId texture = texture_of(shape);
        if (run_of == nullptr || !(run_of->layer == s.layer) || !(run_of->clip == s.clip) ||
            !(run_texture == texture) || vertices_ > 0xF000'0000u) {
            if (used > 0 && close()) --used;  // an empty run leaves no primitive
            if (used == out.size()) out.emplace_back();
            out[used].clip = s.clip;
            out[used].mesh.texture = texture;
            vertices_ = 0;
            indices_ = 0;
            ++used;
            run_of = &s;
            run_texture = texture;
        }
        shape_into(shape, out[used - 1].mesh);
    };
    // Lists are opened so each mesh in them keeps its texture.
    auto walk = [&](auto& self, const ClippedShape& s, const Shape& shape) -> void {
        if (const auto* list = std::get_if<ShapeList>(&shape.kind)) {
            for (const auto& child : *list) self(self, s, child);
        } else if (!std::holds_alternative<NoShape>(shape.kind)) {
            emit(s, shape);
        }
    };
    for (const auto& s : shapes) {
        if (usable_clip(s.clip)) walk(walk, s, s.shape);
    }
    if (used > 0 && close()) --used;
    out.resize(used);
}

std::vector<ClippedPrimitive> tessellate(std::span<const ClippedShape> shapes, float pixels_per_point) {
    std::vector<ClippedPrimitive> out;
    Tessellator().run(shapes, pixels_per_point, out);
    return out;
}

}  // namespace orrin::ulvar::gui
