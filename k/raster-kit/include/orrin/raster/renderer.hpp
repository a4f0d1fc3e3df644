// The CPU renderer's frames: every primitive rasterised into a layer of its
// own, kept between frames under an identity made of its exact content, list
// position, visible rectangle and texture generation; a canvas of 64 × 64
// tiles composited again only where a layer appeared or disappeared; the
// covered tiles blended onto the caller's pixels.
//
// The target is never cleared: pixels outside every covered tile keep what it
// held, and a removed primitive's tiles blend a transparent canvas over the
// old pixels. A caller that keeps its pixels between frames begins each frame
// with an opaque primitive over the whole window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "orrin/raster/mesh/mesh.hpp"
#include "orrin/raster/simd_level.hpp"
#include "orrin/raster/surface.hpp"
#include "orrin/raster/texture.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"

namespace orrin::raster {

inline constexpr std::uint64_t TILE_SIZE = 64;
// tile_flags bits.
inline constexpr std::uint8_t kTileDirty = 1;    // composited again from the layers
inline constexpr std::uint8_t kTileCovered = 2;  // blended onto the target
// Layers wider or taller than this are skipped; up to the fine limit they are
// rasterised at fine precision.
inline constexpr std::uint64_t kMaxLayerSide = 8192;
inline constexpr std::uint64_t kFineLayerSide = 4096;

// The cache key of a layer. Equal when index, generation, the rectangle's bit
// patterns, the texture id and the index and vertex lists are; the hash is
// not compared.
struct LayerIdentity {
    PreparedMesh mesh;
    std::array<float, 4> rect{};  // left, top, right, bottom in canvas pixels
    std::uint64_t index = 0;
    std::uint64_t generation = 0;
    std::uint32_t hash = 0;
    friend bool operator==(const LayerIdentity& a, const LayerIdentity& b) noexcept;
};

struct LayerIdentityHash {
    std::size_t operator()(const LayerIdentity& id) const noexcept { return id.hash; }
};

// FNV-1a over lowbias32-finalised words: the rectangle's bits, the index, the
// texture id, the generation, the five words of the vertex of every index,
// the index count.
std::uint32_t identity_hash(const PreparedMesh& mesh, const std::array<float, 4>& rect, std::uint64_t index,
                            std::uint64_t generation) noexcept;

struct TileCoord {
    std::uint16_t tx = 0;
    std::uint16_t ty = 0;
    friend bool operator==(TileCoord, TileCoord) = default;
};

// One rasterised primitive over transparent 0, as large as its visible
// rectangle.
struct Layer {
    std::vector<std::uint32_t> pixels;  // width × height
    std::vector<TileCoord> tiles;       // with a non-zero pixel, in tile order
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t order = 0;  // index in the frame's primitive list
    bool used = true;         // belongs to the current frame
    bool is_new = true;       // rasterised in the current frame

    // Pixels 0, no tiles (room for 64), used and new.
    Layer(std::uint64_t x, std::uint64_t y, std::uint64_t width, std::uint64_t height, std::uint64_t order);
    // The tiles of a tiles_x × tiles_y grid in which a pixel is not 0.
    void collect_tiles(std::uint64_t tiles_x, std::uint64_t tiles_y);
    bool lists(TileCoord t) const noexcept;
};

// Zeroes canvas tile (tx, ty), then blends over it, in the given order, every
// layer listing it.
void composite_tile(SimdLevel level, std::span<const Layer* const> layers, const PixelBuffer& canvas, std::uint64_t tx,
                    std::uint64_t ty);

// A primitive prepared for this frame: rasterised now, found in the cache, or
// not drawn.
struct NewLayer {
    LayerIdentity identity;
    Layer layer;
};
struct CachedLayer {
    Layer* layer = nullptr;  // in the cache
    std::uint64_t x = 0;
    std::uint64_t y = 0;
};
struct SkippedLayer {};
using LayerJob = std::variant<SkippedLayer, CachedLayer, NewLayer>;

class Renderer {
public:
    // With channel_swap, bytes 0 to 2 hold B, G, R instead of R, G, B. The
    // kernel level is this machine's, fixed for the renderer's life.
    explicit Renderer(bool channel_swap);

    // One frame into the target: render_tiled at the target's size, then
    // composite.
    void render(const PixelBuffer& target, std::span<const gui::ClippedPrimitive> primitives,
                const gui::TexturesDelta& delta, float pixels_per_point);

    // Texture sets, layers, dirty tiles composited into the canvas, texture
    // frees. Stops on a width or height of 0 or pixels_per_point not above 0.
    void render_tiled(std::uint64_t width, std::uint64_t height, std::span<const gui::ClippedPrimitive> primitives,
                      const gui::TexturesDelta& delta, float pixels_per_point);

    // The covered canvas tiles blended onto the target, whose pixel count must
    // be the canvas's.
    void composite(const PixelBuffer& target) const;

    // Primitive `index` of this frame prepared against the cache; an empty
    // mesh is skipped.
    LayerJob prepare_layer(std::uint64_t index, const gui::Rect& clip, const gui::Mesh& mesh, float pixels_per_point);

    // What the current frame did, for tests and benchmarks.
    std::uint64_t new_layers() const noexcept { return new_layers_; }
    bool canvas_resized() const noexcept { return canvas_resized_; }
    std::span<const std::uint8_t> tile_flags() const noexcept { return tile_flags_; }
    std::uint64_t tiles_x() const noexcept { return tiles_x_; }
    std::uint64_t tiles_y() const noexcept { return tiles_y_; }
    std::span<const std::uint32_t> canvas() const noexcept { return canvas_; }
    std::size_t cache_size() const noexcept { return cache_.size(); }
    const std::unordered_map<LayerIdentity, Layer, LayerIdentityHash>& layer_cache() const noexcept { return cache_; }
    const TextureStore& textures() const noexcept { return textures_; }
    SimdLevel simd_level() const noexcept { return simd_level_; }
    bool channel_swap() const noexcept { return textures_.channel_swap(); }

private:
    friend struct RendererAccess;  // test support: a renderer at a chosen level
    Renderer(bool channel_swap, SimdLevel level);

    void apply_jobs();
    void composite_dirty_tiles();

    std::vector<std::uint8_t> tile_flags_;
    std::vector<std::uint32_t> canvas_;
    std::uint64_t canvas_width_ = 0;
    std::uint64_t canvas_height_ = 0;
    TextureStore textures_;
    std::unordered_map<LayerIdentity, Layer, LayerIdentityHash> cache_;
    std::uint64_t tiles_x_ = 0;
    std::uint64_t tiles_y_ = 0;
    std::array<float, 2> canvas_size_{};
    std::uint64_t new_layers_ = 0;
    bool canvas_resized_ = false;
    SimdLevel simd_level_;
    // Reused from frame to frame, so an unchanged frame allocates nothing: the
    // mesh each primitive is prepared into (moved into an identity only for
    // a new layer), the jobs, the layers in order.
    LayerIdentity scratch_;
    std::vector<LayerJob> jobs_;
    std::vector<const Layer*> sorted_;
    // The cached layers by their order. Equal identities have equal indices
    // and no two cached layers share one, so the layer at a primitive's index
    // is the only one its identity can equal: compared in full, it decides
    // what a lookup by the hash would, and the hash is computed only for a new
    // layer's key.
    std::vector<std::pair<const LayerIdentity*, Layer*>> by_order_;
};

}  // namespace orrin::raster
