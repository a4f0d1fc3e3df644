// Test support of the CPU renderer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "orrin/raster/mesh/kernels.hpp"
#include "orrin/raster/rect.hpp"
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

// The nine routines the mesh rasterizer picks from.
enum class Routine : std::uint8_t {
    SolidOpaque,
    SolidBlend,
    GouraudOpaque,
    GouraudBlend,
    TexturedFlat,
    TexturedGouraud,
    RectOpaque,
    RectBlend,
    RectTextured,
};
inline constexpr std::size_t kRoutineCount = 9;
const char* routine_name(Routine r);
using RoutineCounts = std::array<int, kRoutineCount>;

// The kernels and fills of one level and precision, each call counted before
// it runs the real routine. One instance at a time (the wrappers find it
// through one slot); single-threaded.
class CountingRoutines {
public:
    CountingRoutines(SimdLevel level, Precision precision);
    ~CountingRoutines();
    CountingRoutines(const CountingRoutines&) = delete;
    CountingRoutines& operator=(const CountingRoutines&) = delete;

    const TriangleKernels& kernels() const { return kernels_; }
    const RectFills& fills() const { return fills_; }
    const RoutineCounts& counts() const { return counts_; }
    void reset() { counts_ = {}; }

private:
    friend struct CountingAccess;
    const TriangleKernels& real_kernels_;
    const RectFills& real_fills_;
    TriangleKernels kernels_;
    RectFills fills_;
    RoutineCounts counts_{};
};

// Counts with one call of r.
RoutineCounts only(Routine r, int calls = 1);

}  // namespace testing
}  // namespace orrin::raster
