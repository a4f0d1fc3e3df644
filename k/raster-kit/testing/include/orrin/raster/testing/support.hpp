// Test support of the CPU renderer.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "orrin/raster/mesh/kernels.hpp"
#include "orrin/raster/mesh/mesh.hpp"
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

// prepare_mesh into a fresh mesh, with its bounds.
struct MeshPreparation {
    PreparedMesh mesh;
    gui::Rect bounds;
};
std::optional<MeshPreparation> prepared_mesh(const gui::Mesh& mesh, bool channel_swap, float pixels_per_point);

// Bytes of a fuzz input read as values; past its end every byte is 0.
class FuzzReader {
public:
    FuzzReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint32_t word() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return v;
    }
    // A small texel position, or one near 2^32.
    std::uint32_t texel_position() {
        const std::uint8_t tag = byte();
        return tag < 240 ? tag % 12u : 0xFFFFFFFFu - (tag & 15u);
    }
    // A grid value or a raw float (NaN and infinities among them).
    float coordinate() {
        const std::uint8_t tag = byte();
        if (tag < 200) return static_cast<float>(tag) / 16.0f - 4.0f;
        const std::uint32_t bits = word();
        float f = 0.0f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Mostly a pixel-scale value; now and then a raw float or one far out.
    float position() {
        const float c = coordinate();
        switch (byte() % 8) {
            case 0: return c * 1e12f;
            case 1: return c * 0.25f;
            default: return c * 6.0f;
        }
    }
    // Mostly opaque, some transparent, the rest any alpha.
    gui::Color32 colour() {
        const std::uint8_t tag = byte();
        const std::uint8_t a = tag < 96 ? 255 : tag < 128 ? 0 : byte();
        return {byte(), byte(), byte(), a};
    }
    gui::TextureId id() { return {static_cast<gui::TextureKind>(byte() % 2), byte() % 4u}; }
    gui::TextureOptions options() { return {byte(), byte(), byte(), byte()}; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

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
