/*
 * Keeps one rasterized layer per primitive across frames and recomposes only the canvas tiles that
 * changed. A frame applies texture updates, turns each primitive into a cached, new or skipped
 * job, applies the jobs, flags tiles, drops unused layers and then redraws the dirty tiles.
 * by_order_ points into cache_ and must be rebuilt or cleared whenever entries leave it.
 * composite() then blends the canvas over a target and can be called again without a new frame.
 */
#include "orrin/raster/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/raster/color.hpp"

namespace orrin::raster {
namespace {

// Rounds up without adding first, so large sizes cannot overflow. With 64-pixel tiles, 130 pixels
// need 2 + 1 = 3 tiles.
constexpr std::uint64_t tiles_for(std::uint64_t v) noexcept { return v / TILE_SIZE + (v % TILE_SIZE != 0); }

// The visible rectangle's low side: the clip's floor or the mesh's box, at
// least 0; a NaN box side takes the clip's, a NaN result 0.
float visible_low(float clip, float box) noexcept {
    // Only the clip is widened to whole pixels: clip 10.7 and box 10.4 give 10.4, while clip 10.7
    // and box 3 give 10.
    float v = std::isnan(box) ? std::floor(clip) : std::max(std::floor(clip), box);
    v = std::max(0.0f, v);
    return std::isnan(v) ? 0.0f : v;
}
// The high side: the clip's ceiling or the box, at most the canvas size; a
// NaN result takes the size.
float visible_high(float clip, float box, float size) noexcept {
    float v = std::isnan(box) ? std::ceil(clip) : std::min(std::ceil(clip), box);
    v = std::min(size, v);
    return std::isnan(v) ? size : v;
}

}  // namespace

Renderer::Renderer(bool channel_swap) : Renderer(channel_swap, detect_simd_level()) {}

// The level is fixed for the renderer's lifetime here; the other constructor detects it.
Renderer::Renderer(bool channel_swap, SimdLevel level) : textures_(channel_swap), simd_level_(level) {}

void Renderer::render(const PixelBuffer& target, std::span<const gui::ClippedPrimitive> primitives,
                      const gui::TexturesDelta& delta, float pixels_per_point) {
    render_tiled(target.width(), target.height(), primitives, delta, pixels_per_point);
    composite(target);
}

void Renderer::render_tiled(std::uint64_t width, std::uint64_t height,
                            std::span<const gui::ClippedPrimitive> primitives, const gui::TexturesDelta& delta,
                            float pixels_per_point) {
    check(width > 0, "assertion failed: width > 0");
    check(height > 0, "assertion failed: height > 0");
    check(pixels_per_point > 0.0f, "assertion failed: pixels_per_point > 0.0");
    new_layers_ = 0;
    if (width == canvas_width_ && height == canvas_height_) {
        canvas_resized_ = false;
    } else {
        std::uint64_t count = 0;
        // The product is tested before assign(), since a wrapped count would give a canvas smaller
        // than its width and height claim.
        check(!__builtin_mul_overflow(width, height, &count) && count <= canvas_.max_size(),
              "canvas size beyond the address space");
        canvas_.assign(count, 0u);
        canvas_width_ = width;
        canvas_height_ = height;
        canvas_resized_ = true;
        // Cached layers were clipped to the old canvas size and list tiles of the old grid.
        // by_order_ goes too, as it points at them.
        cache_.clear();
        by_order_.clear();
    }
    // Layers that no job claims again this frame keep this false and are removed below.
    for (auto& entry : cache_) entry.second.used = false;
    canvas_size_ = {static_cast<float>(width), static_cast<float>(height)};
    tiles_x_ = tiles_for(width);
    tiles_y_ = tiles_for(height);

    // Sets must precede preparation, which reads texture generations for the identities and
    // rasterizes from the textures.
    textures_.apply_texture_sets(delta.set);
    // Every primitive is prepared against last frame's cache before any job
    // changes it.
    jobs_.clear();
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        jobs_.push_back(prepare_layer(i, primitives[i].clip, primitives[i].mesh, pixels_per_point));
    }
    apply_jobs();

    tile_flags_.assign(tiles_x_ * tiles_y_, 0);
    // A tile is dirty if a listed layer is new or went unused, and merely covered if its layers
    // are unchanged. Unused layers must still be in the cache here, or the places they vacated
    // would not be redrawn.
    for (const auto& [identity, layer] : cache_) {
        const std::uint8_t bits = !layer.used || layer.is_new ? kTileCovered | kTileDirty : kTileCovered;
        for (TileCoord t : layer.tiles) tile_flags_[t.ty * tiles_x_ + t.tx] |= bits;
    }
    // Removed layers' tiles are dirty already.
    std::erase_if(cache_, [](const auto& entry) { return !entry.second.used; });
    // Rebuilt after the erase so that no pointer refers to a removed entry. The surviving layers
    // were all used this frame, so their order is below primitives.size(); skipped primitives keep
    // null pointers.
    by_order_.assign(primitives.size(), {nullptr, nullptr});
    for (auto& [identity, layer] : cache_) by_order_[layer.order] = {&identity, &layer};

    const bool dirty =
        std::any_of(tile_flags_.begin(), tile_flags_.end(), [](std::uint8_t f) { return (f & kTileDirty) != 0; });
    if (canvas_resized_ || new_layers_ != 0 || dirty) composite_dirty_tiles();
    // Textures are freed last because this frame's primitives may still draw with them.
    textures_.free_textures(delta.free);
}

void Renderer::apply_jobs() {
    for (LayerJob& job : jobs_) {
        // The pointer was taken before the insertions in this loop, so the cache must keep its
        // elements in place when it grows.
        if (auto* cached = std::get_if<CachedLayer>(&job)) {
            cached->layer->used = true;
            cached->layer->is_new = false;
            cached->layer->x = cached->x;
            cached->layer->y = cached->y;
        } else if (auto* fresh = std::get_if<NewLayer>(&job)) {
            ++new_layers_;
            cache_.emplace(std::move(fresh->identity), std::move(fresh->layer));
        }
    }
    jobs_.clear();
}

void Renderer::composite_dirty_tiles() {
    sorted_.clear();
    for (const auto& entry : cache_) sorted_.push_back(&entry.second);
    // The cache's own order is not the drawing order; later primitives must blend over earlier
    // ones.
    std::sort(sorted_.begin(), sorted_.end(), [](const Layer* a, const Layer* b) { return a->order < b->order; });
    const PixelBuffer canvas(canvas_, canvas_width_, canvas_height_);
    for (std::uint64_t i = 0; i < tile_flags_.size(); ++i) {
        if ((tile_flags_[i] & kTileDirty) != 0)
            composite_tile(simd_level_, sorted_, canvas, i % tiles_x_, i / tiles_x_);
    }
}

// Builds the primitive's identity in scratch_, returns the cached layer on a match and rasterizes
// otherwise. Nothing in the cache is changed here; apply_jobs() does that once all primitives are
// prepared.
LayerJob Renderer::prepare_layer(std::uint64_t index, const gui::Rect& clip, const gui::Mesh& mesh,
                                 float pixels_per_point) {
    if (mesh.vertices.empty() || mesh.indices.empty()) return SkippedLayer{};
    const gui::Pos2 c0{clip.min.x * pixels_per_point, clip.min.y * pixels_per_point};
    const gui::Pos2 c1{clip.max.x * pixels_per_point, clip.max.y * pixels_per_point};
    // Written as a negation so that NaN edges are skipped along with empty clips.
    if (!(c0.x < c1.x && c0.y < c1.y)) return SkippedLayer{};
    PreparedMesh& prepared = scratch_.mesh;
    const auto box = prepare_mesh(mesh, textures_.channel_swap(), pixels_per_point, prepared);
    if (!box) return SkippedLayer{};
    const float left = visible_low(c0.x, box->min.x), top = visible_low(c0.y, box->min.y);
    const float right = visible_high(c1.x, box->max.x, canvas_size_[0]);
    const float bottom = visible_high(c1.y, box->max.y, canvas_size_[1]);
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom) ||
        !(left < right) || !(top < bottom)) {
        return SkippedLayer{};
    }
    scratch_.rect = {left, top, right, bottom};
    scratch_.index = index;
    scratch_.generation = textures_.generation(prepared.texture);
    // left and top are finite and at least 0: truncation is the conversion.
    const auto x0 = static_cast<std::uint64_t>(left), y0 = static_cast<std::uint64_t>(top);
    // Only last frame's layer at the same index is considered, so a primitive that moves within
    // the list is rasterized again.
    if (index < by_order_.size() && by_order_[index].first != nullptr && *by_order_[index].first == scratch_) {
        return CachedLayer{by_order_[index].second, x0, y0};
    }
    // The comparison above ignores the hash, so it is computed only for a layer that will be
    // inserted.
    scratch_.hash = identity_hash(prepared, scratch_.rect, index, scratch_.generation);

    const auto x1 = static_cast<std::uint64_t>(std::ceil(right)), y1 = static_cast<std::uint64_t>(std::ceil(bottom));
    if (x1 == x0 || y1 == y0 || x1 - x0 > kMaxLayerSide || y1 - y0 > kMaxLayerSide) return SkippedLayer{};
    const float box_w = box->max.x - box->min.x, box_h = box->max.y - box->min.y;
    // The whole mesh box counts, not just its visible part: a small visible piece of a very large
    // mesh is drawn Coarse.
    const bool fine = std::isfinite(box_w) && x1 - x0 <= kFineLayerSide && y1 - y0 <= kFineLayerSide &&
                      box_w <= static_cast<float>(kFineLayerSide) && std::isfinite(box_h) &&
                      box_h <= static_cast<float>(kFineLayerSide);

    Layer layer(x0, y0, x1 - x0, y1 - y0, index);
    // The layer starts on a whole pixel and the clip keeps the fraction. For left 10.25 and right
    // 20.5, x0 is 10, the width is 21 - 10 = 11, the clip runs from 0.25 to 10.5 and the mesh
    // shifts by -10.
    const float fx = left - std::floor(left), fy = top - std::floor(top);
    const gui::Rect layer_clip{{fx, fy}, {(right - left) + fx, (bottom - top) + fy}};
    rasterize_mesh(simd_level_, textures_, PixelBuffer(layer.pixels, layer.width, layer.height), layer_clip, prepared,
                   -std::floor(left), -std::floor(top), fine ? Precision::Fine : Precision::Coarse);
    layer.collect_tiles(tiles_x_, tiles_y_);
    // Moves the identity out and leaves a fresh scratch_, so prepared must not be read afterwards.
    // On a cache hit scratch_ keeps its buffers for the next primitive.
    return NewLayer{std::exchange(scratch_, LayerIdentity{}), std::move(layer)};
}

void Renderer::composite(const PixelBuffer& target) const {
    // No frame has been rendered yet, so there is nothing to blend.
    if (canvas_.empty()) return;
    check_equal(canvas_.size(), canvas_width_ * canvas_height_, "canvas pixels", "canvas width × height");
    check_equal(target.pixels().size(), canvas_.size(), "target pixels", "canvas pixels");
    const BlendOverKernel blend = blend_kernels(simd_level_).blend_over;
    const std::span<std::uint32_t> out = target.pixels();
    const std::span<const std::uint32_t> canvas = canvas_;
    for (std::uint64_t i = 0; i < tile_flags_.size(); ++i) {
        if ((tile_flags_[i] & kTileCovered) == 0) continue;
        const std::uint64_t x0 = i % tiles_x_ * TILE_SIZE, y0 = i / tiles_x_ * TILE_SIZE;
        // Tiles in the last column and row are cut at the canvas edge: at width 130 with 64-pixel
        // tiles, the third column is 2 pixels wide.
        const std::uint64_t n = std::min(canvas_width_, x0 + TILE_SIZE) - x0;
        const std::uint64_t y1 = std::min(canvas_height_, y0 + TILE_SIZE);
        for (std::uint64_t y = y0; y < y1; ++y) {
            const std::uint64_t first = y * canvas_width_ + x0;
            blend(out.subspan(first, n), canvas.subspan(first, n));
        }
    }
}

}  // namespace orrin::raster
