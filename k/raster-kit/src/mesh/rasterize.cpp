#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "orrin/raster/mesh/mesh.hpp"
#include "orrin/raster/saturate.hpp"

namespace orrin::raster {
namespace {

using i64 = std::int64_t;

// A clip coordinate in whole pixels: saturating, NaN 0, within 0..size.
i64 clip_edge(float v, std::uint64_t size) {
    const auto hi = static_cast<i64>(std::min<std::uint64_t>(size, std::numeric_limits<i64>::max()));
    return std::clamp<i64>(saturate_to<i64>(v), 0, hi);
}

// byte / 255 in f32 for every byte, the division done once.
constexpr std::array<float, 256> kUnit = [] {
    std::array<float, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(i) / 255.0f;
    return t;
}();

std::array<float, 4> unit_color(gui::Color32 c) { return {kUnit[c.r], kUnit[c.g], kUnit[c.b], kUnit[c.a]}; }

std::uint32_t packed(gui::Color32 c) { return pack_pixel(c.r, c.g, c.b, c.a); }

bool same_uv(gui::Pos2 a, gui::Pos2 b) { return a.x == b.x && a.y == b.y; }

// The texel at one texture coordinate, sampled again only when the
// coordinate's bits change.
class MemoTexel {
public:
    std::uint32_t operator()(const Texture& texture, gui::Pos2 uv) {
        const auto u = std::bit_cast<std::uint32_t>(uv.x), v = std::bit_cast<std::uint32_t>(uv.y);
        if (!valid_ || u != u_ || v != v_) {
            texel_ = texture.sample(uv.x, uv.y);
            u_ = u;
            v_ = v;
            valid_ = true;
        }
        return texel_;
    }

private:
    std::uint32_t u_ = 0, v_ = 0, texel_ = 0;
    bool valid_ = false;
};

// solid_rgba: per channel trunc(min(255, max(0, min(1, max(0, texel × flat))
// × 255 + 0.5))) in f32, made again only when the texel or the colour changes
// (both floats come from those bytes).
class MemoSolid {
public:
    std::uint32_t operator()(const TriangleJob& job) {
        if (!valid_ || job.texel != texel_ || job.flat_rgba != flat_) {
            std::uint32_t s[4];
            for (std::size_t c = 0; c < 4; ++c) {
                const float m = std::min(1.0f, std::max(0.0f, job.texel_color[c] * job.flat_color[c]));
                s[c] = static_cast<std::uint32_t>(std::min(255.0f, std::max(0.0f, m * 255.0f + 0.5f)));
            }
            solid_ = pack_pixel(s[0], s[1], s[2], s[3]);
            texel_ = job.texel;
            flat_ = job.flat_rgba;
            valid_ = true;
        }
        return solid_;
    }

private:
    std::uint32_t texel_ = 0, flat_ = 0, solid_ = 0;
    bool valid_ = false;
};

// Every vertex on a corner of the job's bounding box, which a triangle of a
// rectangle pair needs (detect_rect_pair tests the rest).
bool on_box_corners(const TriangleJob& job) {
    for (const gui::Pos2& q : job.positions) {
        if (!(q.x == job.bbox_min.x || q.x == job.bbox_max.x) || !(q.y == job.bbox_min.y || q.y == job.bbox_max.y)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void rasterize_mesh(SimdLevel level, const TextureStore& textures, const PixelBuffer& target, const gui::Rect& clip,
                    const PreparedMesh& mesh, float dx, float dy, Precision precision) {
    rasterize_mesh_with(triangle_kernels(level, precision), rect_fills(level), textures, target, clip, mesh, dx, dy);
}

void rasterize_mesh_with(const TriangleKernels& k, const RectFills& f, const TextureStore& textures,
                         const PixelBuffer& target, const gui::Rect& clip, const PreparedMesh& mesh, float dx,
                         float dy) {
    if (mesh.vertices.empty() || mesh.indices.empty() || textures.empty()) return;
    const Texture* found = textures.find(mesh.texture);
    if (found == nullptr) return;
    const Texture& texture = *found;
    TriangleJob base;
    base.clip_x0 = clip_edge(clip.min.x, target.width());
    base.clip_y0 = clip_edge(clip.min.y, target.height());
    base.clip_x1 = clip_edge(std::ceil(clip.max.x), target.width());
    base.clip_y1 = clip_edge(std::ceil(clip.max.y), target.height());
    if (base.clip_x1 <= base.clip_x0 || base.clip_y1 <= base.clip_y0) return;

    const std::vector<std::uint32_t>& idx = mesh.indices;
    const std::size_t count = idx.size(), vertex_count = mesh.vertices.size();
    // A vertex of the triangle at t; nullptr when its index is out of range
    // (a mesh prepare_mesh did not make).
    auto vertex = [&](std::size_t i) { return idx[i] < vertex_count ? &mesh.vertices[idx[i]] : nullptr; };
    // One job for every triangle, each field written per triangle (a computed
    // value or its default): a whole copy per triangle cost more than the
    // classification.
    TriangleJob job = base;
    const TriangleJob defaults;
    // The sampler and the solid colour are pure functions of their inputs, and
    // neighbouring triangles mostly share them: the last result is kept.
    MemoTexel texel_memo;
    MemoSolid solid_memo;
    for (std::size_t t = 0; t + 2 < count; t += 3) {
        const gui::Vertex* v[3] = {vertex(t), vertex(t + 1), vertex(t + 2)};
        if (v[0] == nullptr || v[1] == nullptr || v[2] == nullptr) continue;
        bool finite = true;
        for (std::size_t i = 0; i < 3; ++i) {
            job.positions[i] = {v[i]->pos.x + dx, v[i]->pos.y + dy};
            finite = finite && job.positions[i].finite();
        }
        if (!finite) continue;
        const auto& p = job.positions;
        job.bbox_min = {std::min({p[0].x, p[1].x, p[2].x}), std::min({p[0].y, p[1].y, p[2].y})};
        job.bbox_max = {std::max({p[0].x, p[1].x, p[2].x}), std::max({p[0].y, p[1].y, p[2].y})};
        if (job.bbox_min.x >= job.bbox_max.x || job.bbox_min.y >= job.bbox_max.y) continue;
        for (std::size_t i = 0; i < 3; ++i) {
            job.colors[i] = unit_color(v[i]->color);
            job.uvs[i] = v[i]->uv;
        }
        const bool uvs_equal = same_uv(v[1]->uv, v[0]->uv) && same_uv(v[2]->uv, v[0]->uv);
        const bool colors_equal = v[1]->color == v[0]->color && v[2]->color == v[0]->color;
        if (uvs_equal) {
            job.texel = texel_memo(texture, v[0]->uv);
            for (unsigned c = 0; c < 4; ++c) job.texel_color[c] = kUnit[channel(job.texel, c)];
        } else {
            job.texel = defaults.texel;
            job.texel_color = defaults.texel_color;
        }
        if (colors_equal) {
            job.flat_color = job.colors[0];
            job.flat_rgba = packed(v[0]->color);
        } else {
            job.flat_color = defaults.flat_color;
            job.flat_rgba = defaults.flat_rgba;
        }
        job.solid_rgba = uvs_equal && colors_equal ? solid_memo(job) : defaults.solid_rgba;
        const bool opaque = (job.solid_rgba >> 24) == 255u;
        // Only a triangle on three corners of its own box can start a pair.
        if (colors_equal && t + 6 <= count && on_box_corners(job)) {
            const gui::Vertex* w[3] = {vertex(t + 3), vertex(t + 4), vertex(t + 5)};
            if (w[0] != nullptr && w[1] != nullptr && w[2] != nullptr) {
                std::array<RectVertex, 3> first, second;
                for (std::size_t i = 0; i < 3; ++i) {
                    first[i] = {p[i].x, p[i].y, v[i]->uv.x, v[i]->uv.y, packed(v[i]->color)};
                    second[i] = {w[i]->pos.x + dx, w[i]->pos.y + dy, w[i]->uv.x, w[i]->uv.y, packed(w[i]->color)};
                }
                if (detect_rect_pair(first, second, job.bbox_min.x, job.bbox_min.y, job.bbox_max.x, job.bbox_max.y)) {
                    if (!uvs_equal) {
                        f.fill_rect_textured(target, texture, job);
                    } else if (opaque) {
                        f.fill_rect_opaque(target, job);
                    } else {
                        f.fill_rect_blend(target, job);
                    }
                    t += 3;  // and 3 more at the loop's end: past the pair
                    continue;
                }
            }
        }
        if (!uvs_equal) {
            (colors_equal ? k.shade_textured_flat : k.shade_textured_gouraud)(target, texture, job);
        } else if (!colors_equal) {
            const bool all_opaque =
                (job.texel >> 24) == 255u && v[0]->color.a == 255 && v[1]->color.a == 255 && v[2]->color.a == 255;
            (all_opaque ? k.shade_gouraud_opaque : k.shade_gouraud_blend)(target, job);
        } else {
            (opaque ? k.shade_solid_opaque : k.shade_solid_blend)(target, job);
        }
    }
}

}  // namespace orrin::raster
