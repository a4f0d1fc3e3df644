// Test support of the renderer's frames: a renderer at a chosen level, and the
// golden drawings drawn by it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "orrin/raster/renderer.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"

namespace orrin::raster {

struct RendererAccess {
    static Renderer at_level(SimdLevel level, bool channel_swap) { return Renderer(channel_swap, level); }
};

namespace testing {

inline Renderer renderer_at(SimdLevel level, bool channel_swap = false) {
    return RendererAccess::at_level(level, channel_swap);
}

// Bytes held by the renderer's cached layers: their pixels, tile lists and
// identities' meshes, by capacity.
std::uint64_t cache_bytes(const Renderer& renderer);

// Pixels as the reference's surface, bytes 0 and 2 exchanged back when
// `swapped`; and the reverse.
ulvar::gui::testing::Surface to_surface(std::span<const std::uint32_t> pixels, std::uint64_t width,
                                        std::uint64_t height, bool swapped = false);
std::vector<std::uint32_t> to_pixels(const ulvar::gui::testing::Surface& surface, bool swapped = false);

// Each cell drawn by a fresh renderer onto transparent 0, the cells joined;
// with channel_swap, bytes 0 and 2 are exchanged back.
ulvar::gui::testing::Surface render_raster(const ulvar::gui::testing::Drawing& drawing, SimdLevel level,
                                           bool channel_swap = false);
// Empty when the drawing equals its golden (compare_golden); the actual and
// difference images go to golden-failures/raster-<level>[-swap]/.
std::string check_raster(const ulvar::gui::testing::Drawing& drawing, SimdLevel level = detect_simd_level(),
                         bool channel_swap = false);

}  // namespace testing
}  // namespace orrin::raster
