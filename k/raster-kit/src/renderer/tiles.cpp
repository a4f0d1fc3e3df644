/*
 * Records which canvas tiles a layer actually paints and rebuilds single tiles from the layers
 * that list them. collect_tiles() must run after the layer's pixels are drawn, and it writes the
 * list in the order that lists() searches. composite_tile() uses that lookup to pass over layers
 * that leave the tile empty.
 */
#include <algorithm>

#include "orrin/base/assert.hpp"
#include "orrin/raster/color.hpp"
#include "orrin/raster/renderer.hpp"

namespace orrin::raster {
namespace {

constexpr std::uint64_t ceil_tiles(std::uint64_t v) noexcept { return v / TILE_SIZE + (v % TILE_SIZE != 0); }

// Tile order: rows, then columns.
constexpr bool tile_before(TileCoord a, TileCoord b) noexcept { return a.ty != b.ty ? a.ty < b.ty : a.tx < b.tx; }

}  // namespace

// Pixels start as zero, the value collect_tiles() takes as unpainted.
Layer::Layer(std::uint64_t x_, std::uint64_t y_, std::uint64_t width_, std::uint64_t height_, std::uint64_t order_)
    : pixels(width_ * height_, 0u), x(x_), y(y_), width(width_), height(height_), order(order_) {
    tiles.reserve(64);
}

void Layer::collect_tiles(std::uint64_t tiles_x, std::uint64_t tiles_y) {
    tiles.clear();
    const std::uint64_t ty_end = std::min(tiles_y, ceil_tiles(y + height));
    const std::uint64_t tx_begin = std::min(tiles_x, x / TILE_SIZE);
    const std::uint64_t tx_end = std::min(tiles_x, ceil_tiles(x + width));
    // Tile coordinates are 16-bit: a grid beyond 65536 tiles a side (a canvas
    // over 4 million pixels wide) cannot be listed.
    check(ty_end <= 65536 && tx_end <= 65536, "tile grid beyond 65536 tiles a side");
    // The loops run in canvas tiles while the ranges inside are relative to the layer. With
    // 64-pixel tiles, a layer at x = 100 of width 50 meets tiles 1 and 2, whose columns are 0 to
    // 28 and 28 to 50 of the layer.
    for (std::uint64_t ty = y / TILE_SIZE; ty < ty_end; ++ty) {
        const std::uint64_t row0 = std::max(y, ty * TILE_SIZE) - y;
        const std::uint64_t row1 = std::min(y + height, ty * TILE_SIZE + TILE_SIZE) - y;
        for (std::uint64_t tx = tx_begin; tx < tx_end; ++tx) {
            const std::uint64_t col0 = std::max(x, tx * TILE_SIZE) - x;
            const std::uint64_t col1 = std::min(x + width, tx * TILE_SIZE + TILE_SIZE) - x;
            bool painted = false;
            // Stops at the first row with a non-zero pixel, so only empty tiles are scanned in
            // full.
            for (std::uint64_t r = row0; r < row1 && !painted; ++r) {
                const std::uint32_t* row = pixels.data() + r * width;
                painted = std::any_of(row + col0, row + col1, [](std::uint32_t p) { return p != 0; });
            }
            // Both ends are at most 65536, so the largest coordinate is 65535 and fits. Visiting
            // rows, then columns, keeps the list sorted.
            if (painted) tiles.push_back({static_cast<std::uint16_t>(tx), static_cast<std::uint16_t>(ty)});
        }
    }
}

bool Layer::lists(TileCoord t) const noexcept {
    // The binary search depends on the order in which collect_tiles() appends.
    const auto it = std::lower_bound(tiles.begin(), tiles.end(), t, tile_before);
    return it != tiles.end() && *it == t;
}

// Layers must come sorted from bottom to top, as each is blended over the result so far.
void composite_tile(SimdLevel level, std::span<const Layer* const> layers, const PixelBuffer& canvas, std::uint64_t tx,
                    std::uint64_t ty) {
    const std::uint64_t x0 = tx * TILE_SIZE, y0 = ty * TILE_SIZE;
    const std::uint64_t x1 = std::min(canvas.width(), x0 + TILE_SIZE), y1 = std::min(canvas.height(), y0 + TILE_SIZE);
    // The tile is cleared first; otherwise old content, including that of removed layers, would
    // remain under the new blend.
    for (std::uint64_t y = y0; y < y1; ++y) {
        const auto row = canvas.row(x0, y, x1 - x0);
        std::fill(row.begin(), row.end(), 0u);
    }
    const TileCoord tile{static_cast<std::uint16_t>(tx), static_cast<std::uint16_t>(ty)};
    const BlendOverKernel blend = blend_kernels(level).blend_over;
    for (const Layer* layer : layers) {
        if (!layer->lists(tile)) continue;
        const std::uint64_t lx0 = std::max(x0, layer->x), lx1 = std::min(x1, layer->x + layer->width);
        const std::uint64_t ly0 = std::max(y0, layer->y), ly1 = std::min(y1, layer->y + layer->height);
        // Without this, lx1 - lx0 would wrap to a huge unsigned count. An empty row range simply
        // ends the loop below.
        if (lx0 >= lx1) continue;
        for (std::uint64_t y = ly0; y < ly1; ++y) {
            // Converts canvas coordinates into an offset in the layer's own pixels, whose stride
            // is the layer's width.
            const std::uint32_t* from = layer->pixels.data() + (y - layer->y) * layer->width + (lx0 - layer->x);
            blend(canvas.row(lx0, y, lx1 - lx0), {from, lx1 - lx0});
        }
    }
}

}  // namespace orrin::raster
