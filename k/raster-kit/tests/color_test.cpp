/*
 * Checks the pixel arithmetic of the colour routines at every level the machine can run, along
 * with the choice of that level and the bounds checks of PixelBuffer. Expected bytes come from
 * hand-computed cases or from the scalar reference, reached by unpacking pixels to colours and
 * packing the result again. Blending works in place, so the tests blend into a copy and keep the
 * original destination for the comparison.
 */
#include "orrin/raster/color.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "levels.hpp"
#include "orrin/raster/surface.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace orrin::raster {
namespace {

namespace ref = ulvar::gui::testing;
using testing::to_color;
using testing::to_pixel;

std::uint32_t reference_over(std::uint32_t s, std::uint32_t d) {
    return to_pixel(ref::source_over(to_color(s), to_color(d)));
}
// Tints first, rounding each channel to a byte, and only then blends. The two roundings are
// separate steps, so a kernel that merged them into one could differ by a unit.
std::uint32_t reference_tint_over(std::uint32_t s, std::uint32_t tint, std::uint32_t d) {
    std::uint32_t tinted = 0;
    for (unsigned i = 0; i < 4; ++i) tinted |= ref::div255(channel(s, i) * channel(tint, i)) << (8 * i);
    return reference_over(tinted, d);
}

TEST(Div255, RoundsEveryProductOfTwoBytes) {
    // The expected value is x / 255 rounded to nearest in integers: x = 127 gives 509 / 510 = 0,
    // and x = 128 gives 511 / 510 = 1. No tie can occur because 255 is odd. 255 × 255 = 65025 is
    // the largest product of two bytes.
    for (std::uint32_t x = 0; x <= 255u * 255u; ++x) {
        ASSERT_EQ(div255(x), (2 * x + 255) / 510) << x;
    }
}

TEST(BlendOver, RuleCasesAtEveryLevel) {
    struct Case {
        const char* name;
        std::uint32_t source, destination, want;
    };
    // The rule is source + destination × (255 − alpha) / 255, rounded and capped at 255. Half over
    // white: 255 × 127 / 255 = 127, and 64 + 127 = 191. For 200 under alpha 128: 25400 / 255
    // rounds to 100, so the alpha byte becomes 128 + 100 = 228. In the last case 250 + 240 exceeds
    // 255 and is capped.
    const Case cases[] = {
        {"opaque source replaces", pack_pixel(10, 20, 30, 255), pack_pixel(200, 100, 50, 255),
         pack_pixel(10, 20, 30, 255)},
        {"transparent leaves", 0, pack_pixel(200, 100, 50, 77), pack_pixel(200, 100, 50, 77)},
        {"alpha 0 adds light, saturating", pack_pixel(0x40, 0, 0, 0), pack_pixel(0xF0, 1, 2, 3),
         pack_pixel(0xFF, 1, 2, 3)},
        {"half over white", pack_pixel(64, 64, 64, 128), 0xFFFFFFFFu, pack_pixel(191, 191, 191, 255)},
        {"alpha 128 adds 100 to 200", pack_pixel(0, 0, 0, 128), pack_pixel(200, 200, 200, 200),
         pack_pixel(100, 100, 100, 228)},
        {"colour above alpha saturates", pack_pixel(250, 0, 0, 10), pack_pixel(250, 0, 0, 255),
         pack_pixel(255, 0, 0, 255)},
    };
    for (SimdLevel level : runnable_levels()) {
        for (const Case& c : cases) {
            // Every position of a 7-pixel row, so vector steps and tails both see it.
            for (std::size_t at = 0; at < 7; ++at) {
                std::vector<std::uint32_t> src(7, 0), dst(7, 0x12345678u);
                src[at] = c.source;
                dst[at] = c.destination;
                blend_over(level, dst, src);
                EXPECT_EQ(dst[at], c.want) << c.name << " at " << simd_level_name(level) << " pixel " << at;
                // The neighbour has source 0, which must leave its destination alone; a change
                // here means that one lane leaked into another.
                EXPECT_EQ(dst[(at + 1) % 7], 0x12345678u) << c.name;
            }
        }
    }
}

// Every destination byte under every source alpha: all products d × (255 − a)
// pass through each level's lanes.
TEST(BlendOver, EveryByteUnderEveryAlphaMatchesReference) {
    std::vector<std::uint32_t> src, dst;
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t d = 0; d < 256; ++d) {
            // No source byte exceeds alpha here, so the sums stay within 255 and saturation cannot
            // hide a wrong product. The destination carries both d and 255 − d, which puts
            // different values in neighbouring lanes.
            src.push_back(pack_pixel(a / 3, 0, a, a));
            dst.push_back(pack_pixel(d, 255 - d, d, d));
        }
    }
    for (SimdLevel level : runnable_levels()) {
        auto out = dst;
        blend_over(level, out, src);
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i], reference_over(src[i], dst[i])) << simd_level_name(level) << " pixel " << i;
        }
    }
}

// Seeded rows of every length from 1 to 300 at odd offsets: all levels give
// the reference's bytes, for both kernels and tints of every kind.
TEST(BlendOver, RandomRowsEqualReferenceAtEveryLevel) {
    const std::uint32_t tints[] = {0u, 0xFFFFFFFFu, 0x80FF40C0u, 0x01020304u};
    for (std::size_t n = 1; n <= 300; ++n) {
        // One pixel more than the row: subspan(1) skips pixel 0, so the row starts 4 bytes into
        // the storage, and out[0] shows a write before its start. Source seeds 1 to 300 and
        // destination seeds 1001 to 1300 never coincide.
        const auto src = testing::random_pixels(n, n + 1);
        const auto dst = testing::random_pixels(n + 1000, n + 1);
        for (SimdLevel level : runnable_levels()) {
            auto out = dst;
            blend_over(level, std::span(out).subspan(1), std::span<const std::uint32_t>(src).subspan(1));
            ASSERT_EQ(out[0], dst[0]);
            for (std::size_t i = 1; i <= n; ++i) {
                ASSERT_EQ(out[i], reference_over(src[i], dst[i])) << simd_level_name(level) << " n " << n << " i " << i;
            }
            for (std::uint32_t tint : tints) {
                auto tinted = dst;
                tint_over(level, std::span<const std::uint32_t>(src).subspan(1), tint, std::span(tinted).subspan(1));
                for (std::size_t i = 1; i <= n; ++i) {
                    ASSERT_EQ(tinted[i], reference_tint_over(src[i], tint, dst[i]))
                        << simd_level_name(level) << " tint " << tint << " n " << n << " i " << i;
                }
                // A zero tint turns the source into 0, which leaves the destination. A tint of all
                // 255 keeps every source byte, so the result must equal plain blend_over.
                if (tint == 0) {
                    EXPECT_EQ(tinted, dst);
                }
                if (tint == 0xFFFFFFFFu) {
                    EXPECT_EQ(tinted, out);
                }
            }
        }
    }
}

TEST(BlendOverDeath, UnequalRowsStopWithBothLengths) {
    std::vector<std::uint32_t> three(3), four(4);
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse41, SimdLevel::Avx2}) {
        // Levels compare in ascending order; one above the machine's own is skipped, as its
        // instructions may not exist here.
        if (level > detect_simd_level()) continue;
        EXPECT_DEATH(blend_over(level, three, four),
                     "assertion failed: destination.size\\(\\) == source.size\\(\\) \\(left: 3, right: 4\\)");
        // The left number is the destination's length. tint_over takes the source first, so the
        // same two vectors report 4 and 3.
        EXPECT_DEATH(tint_over(level, three, 0xFFFFFFFFu, four), "left: 4, right: 3");
    }
}

TEST(SimdLevel, FollowsSse41ThenAvx2) {
    struct Case {
        CpuFeatures f;
        SimdLevel want;
    };
    const Case cases[] = {
        {{}, SimdLevel::Scalar},
        {{.avx = true, .avx2 = true}, SimdLevel::Scalar},  // AVX2 counts only with SSE4.1
        {{.sse41 = true}, SimdLevel::Sse41},
        {{.avx = true, .sse41 = true}, SimdLevel::Sse41},
        {{.avx = true, .avx2 = true, .sse41 = true}, SimdLevel::Avx2},
        {{.avx = true, .avx2 = true, .avx512f = true, .sse41 = true}, SimdLevel::Avx2},
    };
    for (const Case& c : cases) EXPECT_EQ(simd_level(c.f), c.want);
    // Ties the detected level to the table above: detection must be simd_level applied to this
    // machine's features.
    EXPECT_EQ(detect_simd_level(), simd_level(cpu_features()));
}

TEST(PixelBufferDeath, EmptySidesAndOutsideIndicesStop) {
    // Four pixels under a 2 × 3 buffer: at(1, 1) is index 1 × 2 + 1 = 3, the last one stored,
    // while at(0, 2) is index 4 and must stop although row 2 lies within the height.
    std::vector<std::uint32_t> pixels(4);
    EXPECT_DEATH(PixelBuffer(pixels, 0, 1), "assertion failed: width > 0");
    EXPECT_DEATH(PixelBuffer(pixels, 1, 0), "assertion failed: height > 0");
    // The count is not compared with width × height, each index is.
    const PixelBuffer b(pixels, 2, 3);
    EXPECT_EQ(b.max_x(), 1u);
    EXPECT_EQ(b.max_y(), 2u);
    b.at(1, 1) = 7;
    EXPECT_EQ(pixels[3], 7u);
    EXPECT_DEATH(b.at(0, 2), "index");
    EXPECT_DEATH(b.at(2, 0), "index");           // past the row, though inside the storage
    EXPECT_DEATH(b.row(1, 0, 2), "index");       // a run past the row's end
    EXPECT_DEATH(b.at(0, 1ull << 62), "index");  // y × width would wrap
    std::uint32_t one = 0;
    PixelBuffer(std::span(&one, 1), 1, 1).at(0, 0) = 9;
    EXPECT_EQ(one, 9u);
}

}  // namespace
}  // namespace orrin::raster
