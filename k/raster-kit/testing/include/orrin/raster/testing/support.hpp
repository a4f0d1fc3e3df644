// Test support of the CPU renderer.
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/raster/texture.hpp"

namespace orrin::raster {

// The one way past the store's encapsulation: its generation counter.
struct TextureStoreAccess {
    static void set_next_generation(TextureStore& store, std::uint64_t next) { store.next_generation_ = next; }
    static std::uint64_t next_generation(const TextureStore& store) { return store.next_generation_; }
};

namespace testing {

std::uint32_t to_pixel(gui::Color32 c);
gui::Color32 to_color(std::uint32_t pixel);

// n pixels from a seeded generator; about a quarter of them with alpha 0 and a
// quarter opaque, so that both shortcuts and the general path meet.
std::vector<std::uint32_t> random_pixels(std::uint64_t seed, std::size_t n);

}  // namespace testing
}  // namespace orrin::raster
