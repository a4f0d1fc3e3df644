/*
 * Draws golden drawings with the CPU renderer and compares them with their stored images,
 * converting between packed 32-bit pixels and the reference's colour surfaces on the way.
 * check_raster calls render_raster, which renders cell by cell and passes the pixels through
 * to_surface, so a channel-swapped run is compared in the same byte order as a plain one.
 * cache_bytes stands apart and sums the memory of a renderer's layer cache.
 */
#include "orrin/raster/testing/frames.hpp"

#include <filesystem>

#include "orrin/raster/testing/support.hpp"
#include "orrin/ulvar/gui/testing/golden.hpp"

namespace orrin::raster::testing {

namespace ref = ulvar::gui::testing;

std::uint64_t cache_bytes(const Renderer& renderer) {
    std::uint64_t bytes = 0;
    for (const auto& [identity, layer] : renderer.layer_cache()) {
        // The sizeof term covers the fixed part of key and value once per entry; the container's
        // own bookkeeping is not in the sum.
        bytes += sizeof(std::pair<const LayerIdentity, Layer>) + layer.pixels.capacity() * sizeof(std::uint32_t) +
                 layer.tiles.capacity() * sizeof(TileCoord) + identity.mesh.indices.capacity() * sizeof(std::uint32_t) +
                 identity.mesh.vertices.capacity() * sizeof(gui::Vertex);
    }
    return bytes;
}

ref::Surface to_surface(std::span<const std::uint32_t> pixels, std::uint64_t width, std::uint64_t height,
                        bool swapped) {
    ref::Surface out(width, height);
    // Stops at the shorter of the two, so a short span leaves the remaining surface pixels as the
    // constructor set them.
    for (std::size_t i = 0; i < out.pixels.size() && i < pixels.size(); ++i) {
        out.pixels[i] = to_color(swapped ? swap_channels(pixels[i]) : pixels[i]);
    }
    return out;
}

std::vector<std::uint32_t> to_pixels(const ref::Surface& surface, bool swapped) {
    std::vector<std::uint32_t> out;
    out.reserve(surface.pixels.size());
    for (gui::Color32 c : surface.pixels) out.push_back(swapped ? swap_channels(to_pixel(c)) : to_pixel(c));
    return out;
}

ref::Surface render_raster(const ref::Drawing& drawing, SimdLevel level, bool channel_swap) {
    return ref::join_cells(drawing, [&](const ref::DrawingCell& cell) {
        // A new renderer per cell keeps layers cached for one cell from reaching the next.
        Renderer renderer = renderer_at(level, channel_swap);
        std::vector<std::uint32_t> pixels(cell.width * cell.height, 0u);
        renderer.render(PixelBuffer(pixels, cell.width, cell.height), cell.primitives, cell.textures,
                        drawing.pixels_per_point);
        return to_surface(pixels, cell.width, cell.height, channel_swap);
    });
}

std::string check_raster(const ref::Drawing& drawing, SimdLevel level, bool channel_swap) {
    const std::filesystem::path out = std::filesystem::current_path() / "golden-failures" /
                                      (std::string("raster-") + simd_level_name(level) + (channel_swap ? "-swap" : ""));
    return ref::compare_golden(drawing.golden_dir, drawing.name, render_raster(drawing, level, channel_swap), out,
                               drawing.versions);
}

}  // namespace orrin::raster::testing
