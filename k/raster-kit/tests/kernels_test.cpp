/*
 * Checks the triangle kernels and the Gouraud span routine at each runnable level. Fixed cases
 * compare whole targets with computed pixels, the span test compares with a one-pixel-at-a-time
 * loop, and the random test compares the levels with one another. Most tests build a TriangleJob,
 * pick a kernel from the table of a level and precision, and let it draw into a PixelBuffer over a
 * local vector, so no pixels carry over between runs.
 */
#include "orrin/raster/mesh/kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "color/pixel.hpp"
#include "levels.hpp"
#include "orrin/raster/color.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace orrin::raster {
namespace {

namespace ref = ulvar::gui::testing;
using testing::to_color;
using testing::to_pixel;

constexpr Precision kPrecisions[] = {Precision::Fine, Precision::Coarse};
constexpr std::int64_t kW = 41, kH = 6;  // rows long enough for every vector step and a tail
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Scales bytes to 0..1 so that unit_to_byte gives the same byte back: 128 becomes 128 / 255 and
// returns as 128.
std::array<float, 4> unit(std::uint32_t p) {
    return {channel(p, 0) / 255.0f, channel(p, 1) / 255.0f, channel(p, 2) / 255.0f, channel(p, 3) / 255.0f};
}

// A job for the whole kW × kH target; the rectangle is drawn as two
// triangles that share a diagonal, so each pixel is shaded exactly once.
TriangleJob job_for(std::uint32_t solid, std::array<float, 4> colour, std::uint32_t texel) {
    TriangleJob job;
    job.clip_x1 = kW;
    job.clip_y1 = kH;
    job.solid_rgba = solid;
    job.flat_rgba = solid;
    job.texel = texel;
    job.colors = {colour, colour, colour};
    return job;
}
template <class Draw>
void both_halves(TriangleJob job, Draw draw) {
    const float w = kW, h = kH;
    job.positions = {{{0, 0}, {w, 0}, {0, h}}};
    draw(job);
    job.positions = {{{w, 0}, {w, h}, {0, h}}};
    draw(job);
}

TEST(UnitToByte, ClampsRoundsAndTruncates) {
    // Values follow x × 255 + 0.5, cut to an integer after clamping: 0.0019 gives 0.98 and so 0,
    // 0.002 gives 1.01 and so 1. Infinities and NaN need a defined result because converting them
    // directly to an integer is undefined in C++.
    const std::pair<float, int> cases[] = {
        {1.0000001f, 255}, {1.0f, 255},
        {1e30f, 255},      {std::numeric_limits<float>::infinity(), 255},
        {0.5f, 128},  // 127.5 + 0.5
        {0.0019f, 0},      {0.002f, 1},
        {-0.01f, 0},       {-std::numeric_limits<float>::infinity(), 0},
        {kNaN, 0},         {128.0f / 255.0f, 128},
    };
    for (const auto& [x, want] : cases) EXPECT_EQ(pixel_ops::unit_to_byte(x), want) << x;
}

TEST(TriangleKernels, ArithmeticCasesAtEveryLevelAndPrecision) {
    struct Case {
        const char* name;
        // A pointer to member rather than a function, so that one case can be looked up in the
        // table of every level and precision.
        TriangleKernel TriangleKernels::*kernel;
        std::uint32_t solid;
        std::array<float, 4> colour;
        std::uint32_t texel, destination, want;
    };
    const std::array<float, 4> one{1, 1, 1, 1};
    // Products round as in div255: 128 × 128 = 16384, over 255 gives 64, or 0x40. Blended over 200
    // with alpha 64, the destination keeps 200 × 191 / 255 = 150, so each byte ends at 214. In the
    // first case 0x80 + 0x90 passes 255 and is capped at 0xFF. The storing kernels ignore the
    // destination, which is why their alpha can end below it.
    const Case cases[] = {
        {"alpha 0 adds light, saturating", &TriangleKernels::shade_solid_blend, pack_pixel(0x40, 0x80, 0xC0, 0), one, 0,
         pack_pixel(0x30, 0x90, 0x10, 0x20), pack_pixel(0x70, 0xFF, 0xD0, 0x20)},
        {"alpha 255 leaves the source", &TriangleKernels::shade_solid_blend, pack_pixel(1, 2, 3, 255), one, 0,
         0xFFFFFFFFu, pack_pixel(1, 2, 3, 255)},
        {"128 over 200 adds 100", &TriangleKernels::shade_solid_blend, pack_pixel(10, 10, 10, 128), one, 0,
         pack_pixel(200, 200, 200, 200), pack_pixel(110, 110, 110, 228)},
        {"storing overwrites alpha", &TriangleKernels::shade_solid_opaque, pack_pixel(1, 2, 3, 4), one, 0, 0xFFFFFFFFu,
         pack_pixel(1, 2, 3, 4)},
        {"128 × 128 gives 64, stored", &TriangleKernels::shade_gouraud_opaque, 0, unit(0x80808080u), 0x80808080u,
         0xFFFFFFFFu, 0x40404040u},
        {"opaque Gouraud blend leaves the source", &TriangleKernels::shade_gouraud_blend, 0, one,
         pack_pixel(9, 8, 7, 255), 0x11223344u, pack_pixel(9, 8, 7, 255)},
        {"128 × 128 over 200", &TriangleKernels::shade_gouraud_blend, 0, unit(0x80808080u), 0x80808080u,
         pack_pixel(200, 200, 200, 200), pack_pixel(64 + 150, 64 + 150, 64 + 150, 64 + 150)},
        {"channels above 1 give 255",
         &TriangleKernels::shade_gouraud_opaque,
         0,
         {1.0000001f, 1.5f, 1e30f, 1.0000001f},
         0xFFFFFFFFu,
         0,
         0xFFFFFFFFu},
        {"below 0 and NaN give 0",
         &TriangleKernels::shade_gouraud_opaque,
         0,
         {-0.001f, kNaN, -1e30f, 1.0f},
         0xFFFFFFFFu,
         0x12345678u,
         0xFF000000u},
    };
    for (SimdLevel level : runnable_levels()) {
        for (Precision p : kPrecisions) {
            for (const Case& c : cases) {
                std::vector<std::uint32_t> px(kW * kH, c.destination);
                const PixelBuffer target(px, kW, kH);
                both_halves(job_for(c.solid, c.colour, c.texel),
                            [&](const TriangleJob& j) { (triangle_kernels(level, p).*c.kernel)(target, j); });
                for (std::size_t i = 0; i < px.size(); ++i) {
                    ASSERT_EQ(px[i], c.want) << c.name << " at " << simd_level_name(level) << " pixel " << i;
                }
            }
        }
    }
}

TEST(TriangleKernels, TexturedKernelsTintSamplesAtEveryLevel) {
    // 128 × 128 = 64 in every byte, over 200: 64 + 150.
    const gui::ImageDelta set{{}, std::nullopt, {2, 2, std::vector<gui::Color32>(4, {128, 128, 128, 128})}, {}};
    // The store owns the texture, so it must outlive the reference taken below. The default id in
    // the set is the same one that find looks up.
    TextureStore store;
    store.apply_texture_sets({&set, 1});
    const Texture& texture = *store.find({});
    for (SimdLevel level : runnable_levels()) {
        for (auto kernel : {&TriangleKernels::shade_textured_flat, &TriangleKernels::shade_textured_gouraud}) {
            std::vector<std::uint32_t> px(kW * kH, pack_pixel(200, 200, 200, 200));
            const PixelBuffer target(px, kW, kH);
            // flat_rgba and the corner colours hold the same tint, so the flat and the Gouraud
            // kernel must agree. With four equal texels, the uvs chosen below cannot change the
            // sample.
            TriangleJob job = job_for(0x80808080u, unit(0x80808080u), 0);
            job.uvs = {{{0.1f, 0.2f}, {0.9f, 0.3f}, {0.4f, 0.8f}}};
            both_halves(job, [&](const TriangleJob& j) {
                (triangle_kernels(level, Precision::Fine).*kernel)(target, texture, j);
            });
            for (std::uint32_t p : px) ASSERT_EQ(p, 0xD6D6D6D6u) << simd_level_name(level);
        }
    }
}

TEST(TriangleKernels, EmptyOrOutsideTrianglesWriteNothing) {
    std::vector<std::uint32_t> px(kW * kH, 0x12345678u);
    const PixelBuffer target(px, kW, kH);
    TriangleJob job = job_for(0xFFFFFFFFu, {1, 1, 1, 1}, 0xFFFFFFFFu);
    // The first triangle has a negative cross product, 0 × 0 − 4 × 4 = −16, and must be skipped
    // for its winding. The second winds the right way but begins at x = 50, beyond the 41 columns,
    // so only clipping keeps it out.
    for (const auto& positions : {std::array<gui::Pos2, 3>{{{0, 0}, {0, 4}, {4, 0}}},  // other winding
                                  std::array<gui::Pos2, 3>{{{50, 0}, {60, 0}, {50, 5}}}}) {
        job.positions = positions;
        for (SimdLevel level : runnable_levels()) {
            const TriangleKernels& k = triangle_kernels(level, Precision::Fine);
            for (auto kernel :
                 {k.shade_solid_opaque, k.shade_solid_blend, k.shade_gouraud_opaque, k.shade_gouraud_blend}) {
                kernel(target, job);
            }
        }
    }
    for (std::uint32_t p : px) ASSERT_EQ(p, 0x12345678u);
}

TEST(BlendGouraudSpan, EveryLevelEqualsOnePixelAtATime) {
    std::mt19937_64 rng(11);
    // Colours run from −0.2 to 1.2, past both ends of the unit range, so clamping is exercised
    // within the spans as well as at their ends.
    std::uniform_real_distribution<float> c(-0.2f, 1.2f), s(-0.05f, 0.05f);
    for (int round = 0; round < 400; ++round) {
        AttributePlane plane;
        for (std::size_t i = 0; i < 4; ++i) {
            plane.current[i] = c(rng);
            // Every seventh round has no step, which gives a constant colour along the span.
            plane.step_x[i] = round % 7 == 0 ? 0.0f : s(rng);
        }
        // NaN stays NaN while stepping, so this channel must count as 0 for the whole span; when
        // it is channel 3, the source blends with alpha 0.
        if (round % 11 == 0) plane.current[round % 4] = kNaN;
        const auto texel = static_cast<std::uint32_t>(rng());
        const std::size_t n = 1 + rng() % 37;
        const std::vector<std::uint32_t> start = testing::random_pixels(rng(), n);
        // The rule written out, one pixel at a time.
        std::vector<std::uint32_t> want = start;
        // Advanced once per pixel alongside the expected row, so it also holds the plane state
        // that the kernels must leave behind.
        AttributePlane stepped = plane;
        for (std::uint32_t& d : want) {
            std::uint32_t src = 0;
            for (unsigned i = 0; i < 4; ++i) {
                src |= ref::div255(pixel_ops::unit_to_byte(stepped.current[i]) * channel(texel, i)) << (8 * i);
            }
            d = to_pixel(ref::source_over(to_color(src), to_color(d)));
            stepped.next_pixel();
        }
        for (SimdLevel level : runnable_levels()) {
            std::vector<std::uint32_t> got = start;
            AttributePlane p = plane;
            triangle_kernels(level, Precision::Fine).blend_gouraud_span(texel, p, got);
            ASSERT_EQ(got, want) << simd_level_name(level) << " round " << round;
            for (std::size_t i = 0; i < 4; ++i) {
                // The span routine advances the caller's plane, and it must end where n single
                // steps end. Bits are compared because NaN is unequal to itself, and because a
                // shortcut such as current + n × step could round differently.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(p.current[i]), std::bit_cast<std::uint32_t>(stepped.current[i]))
                    << simd_level_name(level) << " round " << round;
            }
        }
    }
}

TEST(TriangleKernels, RandomTrianglesGiveOneResultAtEveryLevel) {
    std::mt19937_64 rng(12);
    const gui::ImageDelta set{{}, std::nullopt, {5, 3, {}}, {1, 1, 2, 0}};
    // The copy receives 5 × 3 = 15 random texels, so unlike the uniform texture above, a wrong
    // sample position can change the result.
    gui::ImageDelta image = set;
    for (std::uint32_t p : testing::random_pixels(13, 15)) image.image.pixels.push_back(to_color(p));
    TextureStore store;
    store.apply_texture_sets({&image, 1});
    const Texture& texture = *store.find({});
    // Both ranges reach outside their targets: positions cross the edges of the 44 × 44 buffer,
    // and uvs leave 0..1 so that sampling beyond the texture is covered.
    std::uniform_real_distribution<float> pos(-3.0f, 44.0f), uv(-1.5f, 2.5f);
    const std::vector<std::uint32_t> start = testing::random_pixels(14, 44 * 44);
    for (int round = 0; round < 300; ++round) {
        TriangleJob job;
        // Insets of 0 to 4 pixels on each side; the clip rectangle is therefore at least 36 × 36
        // and never empty.
        job.clip_x0 = static_cast<std::int64_t>(rng() % 5);
        job.clip_y0 = static_cast<std::int64_t>(rng() % 5);
        job.clip_x1 = 44 - static_cast<std::int64_t>(rng() % 5);
        job.clip_y1 = 44 - static_cast<std::int64_t>(rng() % 5);
        for (std::size_t i = 0; i < 3; ++i) {
            job.positions[i] = {pos(rng), pos(rng)};
            job.uvs[i] = {uv(rng), uv(rng)};
            job.colors[i] = unit(static_cast<std::uint32_t>(rng()));
        }
        auto& q = job.positions;
        // Swaps two corners when the cross product is negative. A triangle of the other winding
        // draws nothing, and the round would then pass by comparing untouched buffers.
        if ((q[1].x - q[0].x) * (q[2].y - q[0].y) < (q[1].y - q[0].y) * (q[2].x - q[0].x)) std::swap(q[1], q[2]);
        job.texel = job.solid_rgba = job.flat_rgba = static_cast<std::uint32_t>(rng());
        for (Precision p : kPrecisions) {
            // Started afresh for each precision, since Fine and Coarse are not required to agree
            // with each other.
            std::vector<std::vector<std::uint32_t>> results;
            for (SimdLevel level : runnable_levels()) {
                const TriangleKernels& k = triangle_kernels(level, p);
                for (auto kernel :
                     {k.shade_solid_opaque, k.shade_solid_blend, k.shade_gouraud_opaque, k.shade_gouraud_blend}) {
                    std::vector<std::uint32_t> px = start;
                    kernel(PixelBuffer(px, 44, 44), job);
                    results.push_back(std::move(px));
                }
                for (auto kernel : {k.shade_textured_flat, k.shade_textured_gouraud}) {
                    std::vector<std::uint32_t> px = start;
                    kernel(PixelBuffer(px, 44, 44), texture, job);
                    results.push_back(std::move(px));
                }
            }
            // Each level adds six results, four plain and two textured, so r % 6 is the kernel and
            // r / 6 the level: r = 13 is kernel 1 at the third level, compared with result 1 of
            // the first. With a single runnable level the loop has nothing to compare.
            for (std::size_t r = 6; r < results.size(); ++r) {
                ASSERT_EQ(results[r], results[r % 6]) << "kernel " << r % 6 << " level " << r / 6 << " round " << round;
            }
        }
    }
}

}  // namespace
}  // namespace orrin::raster
