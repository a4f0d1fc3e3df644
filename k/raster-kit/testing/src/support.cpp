#include "orrin/raster/testing/support.hpp"

#include <random>

#include "orrin/raster/surface.hpp"

namespace orrin::raster::testing {

std::uint32_t to_pixel(gui::Color32 c) { return pack_pixel(c.r, c.g, c.b, c.a); }

gui::Color32 to_color(std::uint32_t pixel) {
    return {static_cast<std::uint8_t>(channel(pixel, 0)), static_cast<std::uint8_t>(channel(pixel, 1)),
            static_cast<std::uint8_t>(channel(pixel, 2)), static_cast<std::uint8_t>(channel(pixel, 3))};
}

std::vector<std::uint32_t> random_pixels(std::uint64_t seed, std::size_t n) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint32_t> out(n);
    for (auto& p : out) {
        const auto bits = static_cast<std::uint32_t>(rng());
        switch (rng() % 4) {
            case 0: p = bits & 0x00FFFFFFu; break;
            case 1: p = bits | 0xFF000000u; break;
            default: p = bits;
        }
    }
    return out;
}

}  // namespace orrin::raster::testing
