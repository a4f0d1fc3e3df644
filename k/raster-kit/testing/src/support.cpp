/*
 * Converts pixels to and from colours, makes seeded pixel rows, prepares meshes, and wraps the
 * rasterizer's routine tables so that tests can see which routine ran. The wrappers are plain
 * functions without an instance argument, so they reach their CountingRoutines through g_active,
 * which the constructor sets and the destructor clears. A call goes from the wrapped table to a
 * CountingAccess function, which raises the counter and then forwards its arguments unchanged to
 * the real routine.
 */
#include "orrin/raster/testing/support.hpp"

#include <random>

#include "orrin/base/assert.hpp"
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
        // Two draws per pixel, one for the bits and one for the kind. Kinds 2 and 3 keep the bits
        // as drawn, and colour bytes are never limited to alpha, so additive and saturating blends
        // occur too.
        const auto bits = static_cast<std::uint32_t>(rng());
        switch (rng() % 4) {
            case 0: p = bits & 0x00FFFFFFu; break;
            case 1: p = bits | 0xFF000000u; break;
            default: p = bits;
        }
    }
    return out;
}

std::optional<MeshPreparation> prepared_mesh(const gui::Mesh& mesh, bool channel_swap, float pixels_per_point) {
    MeshPreparation out;
    const auto box = prepare_mesh(mesh, channel_swap, pixels_per_point, out.mesh);
    if (!box) return std::nullopt;
    out.bounds = *box;
    return out;
}

}  // namespace orrin::raster::testing

namespace orrin::raster {
namespace testing {
namespace {
// Null while no CountingRoutines lives; active() dereferences it unchecked, so tables copied out
// of an instance must not be called after its destruction.
CountingRoutines* g_active = nullptr;
}  // namespace

struct CountingAccess {
    static CountingRoutines& active() { return *g_active; }
    static void count(Routine r) { ++active().counts_[static_cast<std::size_t>(r)]; }

    // The routine at member M of the real kernels or fills, counted as R.
    template <Routine R, auto TriangleKernels::*M>
    static void kernel(const PixelBuffer& t, const TriangleJob& j) {
        // Counted first, then forwarded. R and M are template arguments, so each pairing is a
        // separate function whose address fits the table's pointer type.
        count(R);
        (active().real_kernels_.*M)(t, j);
    }
    template <Routine R, auto TriangleKernels::*M>
    static void textured_kernel(const PixelBuffer& t, const Texture& x, const TriangleJob& j) {
        count(R);
        (active().real_kernels_.*M)(t, x, j);
    }
    template <Routine R, auto RectFills::*M>
    static void fill(const PixelBuffer& t, const TriangleJob& j) {
        count(R);
        (active().real_fills_.*M)(t, j);
    }
    template <Routine R, auto RectFills::*M>
    static void textured_fill(const PixelBuffer& t, const Texture& x, const TriangleJob& j) {
        count(R);
        (active().real_fills_.*M)(t, x, j);
    }
};

const char* routine_name(Routine r) {
    // Indexed by the enum's value, so the names must stay in the order of Routine.
    constexpr const char* kNames[kRoutineCount] = {
        "shade_solid_opaque",  "shade_solid_blend",   "shade_gouraud_opaque",
        "shade_gouraud_blend", "shade_textured_flat", "shade_textured_gouraud",
        "fill_rect_opaque",    "fill_rect_blend",     "fill_rect_textured"};
    return kNames[static_cast<std::size_t>(r)];
}

RoutineCounts only(Routine r, int calls) {
    RoutineCounts c{};
    c[static_cast<std::size_t>(r)] = calls;
    return c;
}

CountingRoutines::CountingRoutines(SimdLevel level, Precision precision)
    : real_kernels_(triangle_kernels(level, precision)), real_fills_(rect_fills(level)) {
    // Must come before the assignment below, which would otherwise make the slot non-null for the
    // instance's own check.
    check(g_active == nullptr, "one CountingRoutines at a time");
    g_active = this;
    using A = CountingAccess;
    using R = Routine;
    using K = TriangleKernels;
    using F = RectFills;
    // Filled by position, so the order must follow the members of TriangleKernels.
    // blend_gouraud_span is passed through as it is, and its calls are not counted.
    kernels_ = {A::kernel<R::SolidOpaque, &K::shade_solid_opaque>,
                A::kernel<R::SolidBlend, &K::shade_solid_blend>,
                A::kernel<R::GouraudOpaque, &K::shade_gouraud_opaque>,
                A::kernel<R::GouraudBlend, &K::shade_gouraud_blend>,
                A::textured_kernel<R::TexturedFlat, &K::shade_textured_flat>,
                A::textured_kernel<R::TexturedGouraud, &K::shade_textured_gouraud>,
                real_kernels_.blend_gouraud_span};
    fills_ = {A::fill<R::RectOpaque, &F::fill_rect_opaque>, A::fill<R::RectBlend, &F::fill_rect_blend>,
              A::textured_fill<R::RectTextured, &F::fill_rect_textured>};
}

CountingRoutines::~CountingRoutines() { g_active = nullptr; }

}  // namespace testing
}  // namespace orrin::raster
