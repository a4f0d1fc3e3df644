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

void add_triangle(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    m.indices.push_back(a);
    m.indices.push_back(b);
    m.indices.push_back(c);
}

// Four corners (min, min), (max, min), (max, max), (min, max) as triangles
// (0, 1, 2), (0, 2, 3): the form the renderer fills as a rectangle.
void add_quad(Mesh& m, Rect r, Rect uv, Color32 color) {
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.push_back({r.min, uv.min, color});
    m.vertices.push_back({{r.max.x, r.min.y}, {uv.max.x, uv.min.y}, color});
    m.vertices.push_back({r.max, uv.max, color});
    m.vertices.push_back({{r.min.x, r.max.y}, {uv.min.x, uv.max.y}, color});
    add_triangle(m, base, base + 1, base + 2);
    add_triangle(m, base, base + 2, base + 3);
}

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

void Tessellator::set_pixels_per_point(float pixels_per_point) {
    ppp_ = std::isfinite(pixels_per_point) && pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
    feather_ = 1.0f / ppp_;
}

std::size_t Tessellator::arc_segments(float radius) const {
    const float px = radius * ppp_;
    if (!(px >= 0.5f)) return 0;
    // Chords stay within a quarter pixel of the true arc.
    const float step = 2.0f * std::acos(std::max(1.0f - kArcTolerance / px, 0.0f));
    return static_cast<std::size_t>(
        std::clamp(std::ceil(0.5f * std::numbers::pi_v<float> / step), 1.0f, static_cast<float>(kMaxQuarterSegments)));
}

// Clockwise on screen (y down) from the north-west corner; consecutive equal
// points are dropped so every edge has a direction.
void Tessellator::add_rounded_rect_path(Rect r, const float radii[4]) {
    path_.clear();
    const Pos2 centers[4] = {{r.min.x + radii[0], r.min.y + radii[0]},
                             {r.max.x - radii[1], r.min.y + radii[1]},
                             {r.max.x - radii[3], r.max.y - radii[3]},
                             {r.min.x + radii[2], r.max.y - radii[2]}};
    const float radius[4] = {radii[0], radii[1], radii[3], radii[2]};
    const Vec2 corner_normal[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    auto push = [this](Pos2 p, Vec2 n) {
        if (!path_.empty() && path_.back().pos == p) return;
        path_.push_back({p, n});
    };
    for (std::size_t c = 0; c < 4; ++c) {
        const std::size_t n = arc_segments(radius[c]);
        if (n == 0) {
            push(centers[c], corner_normal[c]);
            continue;
        }
        // Corner c's quarter starts at angle pi (1 + c / 2).
        const auto& dirs = circle_directions(n);
        for (std::size_t i = 0; i <= n; ++i) {
            const Vec2 dir = dirs[(2 * n + c * n + i) % (4 * n)];
            push(centers[c] + scale(dir, radius[c]), dir);
        }
    }
    if (path_.size() > 1 && path_.back().pos == path_.front().pos) path_.pop_back();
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
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.resize(m.vertices.size() + 2 * n);
    Vertex* v = m.vertices.data() + base;
    for (std::size_t i = 0; i < n; ++i) {
        v[2 * i] = {path_[i].pos - scale(path_[i].normal, inner), {}, color};
        v[2 * i + 1] = {path_[i].pos + scale(path_[i].normal, outer), {}, kTransparent};
    }
    const std::size_t first = m.indices.size();
    m.indices.resize(first + 3 * (n - 2) + 6 * n);
    std::uint32_t* out = m.indices.data() + first;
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
// width, so it keeps its weight.
void Tessellator::stroke(bool closed, float width, Color32 color, float offset, Mesh& m) {
    const std::size_t n = path_.size();
    if (n < 2 || width <= 0.0f || !visible(color)) return;
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    const bool thin = width <= feather_;
    if (thin) {
        color = gamma_multiply(color, width / feather_);
        if (!visible(color)) return;
    }
    const float inner = thin ? 0.0f : 0.5f * (width - feather_);
    const float outer = thin ? feather_ : 0.5f * (width + feather_);
    const std::uint32_t per = thin ? 3 : 4;
    m.vertices.resize(m.vertices.size() + per * n);
    Vertex* v = m.vertices.data() + base;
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
        *v++ = {c - scale(nrm, outer), {}, kTransparent};
    }
    const auto count = static_cast<std::uint32_t>(n);
    const std::uint32_t segments = closed ? count : count - 1;
    const std::size_t first = m.indices.size();
    m.indices.resize(first + 6 * static_cast<std::size_t>(per - 1) * segments);
    std::uint32_t* out = m.indices.data() + first;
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

    if (visible(s.fill)) {
        if (blur > 0.0f) {
            add_rounded_rect_path(r, radii);
            fill_closed(s.fill, std::min(0.5f * blur, half), 0.5f * blur, m);
        } else if (square && on_pixel(r.min.x, ppp_) && on_pixel(r.min.y, ppp_) && on_pixel(r.max.x, ppp_) &&
                   on_pixel(r.max.y, ppp_)) {
            add_quad(m, r, {}, s.fill);
        } else {
            add_rounded_rect_path(r, radii);
            fill_closed(s.fill, 0.5f * feather_, 0.5f * feather_, m);
        }
    }
    const float w = stroke_width(s.stroke);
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
    stroke(true, w, s.stroke.color, 0.0f, m);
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
    if (!t.galley || !sane(t.pos) || !visible(t.color)) return;
    for (const Glyph& g : t.galley->glyphs) {
        const Rect r{t.pos + g.rect.min, t.pos + g.rect.max};
        if (!sane(r.min) || !sane(r.max) || !(r.width() > 0.0f) || !(r.height() > 0.0f)) continue;
        add_quad(m, r, g.uv, t.color);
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
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.insert(m.vertices.end(), in.vertices.begin(), in.vertices.end());
    for (const auto i : in.indices) m.indices.push_back(base + i);
    return true;
}

bool Tessellator::tessellate_shape(const Shape& shape, Mesh& m) {
    const std::size_t vertices = m.vertices.size(), indices = m.indices.size();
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
                for (const auto& child : s) tessellate_shape(child, m);
            }
        },
        shape.kind);
    // Whatever arithmetic overflowed goes: never a non-finite position.
    for (std::size_t i = vertices; i < m.vertices.size(); ++i) {
        if (!m.vertices[i].pos.finite()) {
            m.vertices.resize(vertices);
            m.indices.resize(indices);
            return false;
        }
    }
    return m.vertices.size() > vertices;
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
    auto emit = [&](const ClippedShape& s, const Shape& shape) {
        const TextureId texture = texture_of(shape);
        if (run_of == nullptr || !(run_of->layer == s.layer) || !(run_of->clip == s.clip) ||
            !(run_texture == texture) || out[used - 1].mesh.vertices.size() > 0xF000'0000u) {
            if (used > 0 && out[used - 1].mesh.vertices.empty()) --used;  // an empty run leaves no primitive
            if (used == out.size()) out.emplace_back();
            out[used].clip = s.clip;
            out[used].mesh.clear();
            out[used].mesh.texture = texture;
            ++used;
            run_of = &s;
            run_texture = texture;
        }
        tessellate_shape(shape, out[used - 1].mesh);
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
    if (used > 0 && out[used - 1].mesh.vertices.empty()) --used;
    out.resize(used);
}

std::vector<ClippedPrimitive> tessellate(std::span<const ClippedShape> shapes, float pixels_per_point) {
    std::vector<ClippedPrimitive> out;
    Tessellator().run(shapes, pixels_per_point, out);
    return out;
}

}  // namespace orrin::ulvar::gui
