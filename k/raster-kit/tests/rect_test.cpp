/*
 * Tests the shortcut that draws two triangles as one rectangle. The first part checks
 * detect_rect_pair, which decides whether two triangles form such a rectangle, against the
 * reference and a table of near misses. The rest builds TriangleJob values by hand and runs the
 * opaque, blending and textured fills at each runnable level, checking which pixels change and to
 * what. The textured fill copies texels when they line up with pixels and samples otherwise, and
 * both ways are covered.
 */
#include "orrin/raster/rect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "levels.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace orrin::raster {
namespace {

namespace ref = ulvar::gui::testing;
using Tri = std::array<RectVertex, 3>;

constexpr std::uint32_t kColour = 0x80402010u;

// Corner c of (0, 0)–(10, 10), texture coordinates at the corners.
RectVertex corner(int c, std::uint32_t colour = kColour) {
    // Bit 0 of c chooses the right side and bit 1 the bottom, so corner 3 is (10, 10) with UV (1,
    // 1).
    const float x = (c & 1) != 0 ? 10.0f : 0.0f, y = (c & 2) != 0 ? 10.0f : 0.0f;
    return {x, y, x / 10.0f, y / 10.0f, colour};
}
Tri tri(int a, int b, int c) { return {corner(a), corner(b), corner(c)}; }

// Runs our detection and the reference on the same pair, expects them to agree, and returns our
// answer for the caller to check against its table. The box passed in is that of the first
// triangle alone, so a second triangle reaching beyond it cannot match.
bool both_detect(const Tri& a, const Tri& b) {
    float min_x = a[0].x, max_x = a[0].x, min_y = a[0].y, max_y = a[0].y;
    for (const RectVertex& v : a) {
        min_x = std::min(min_x, v.x);
        max_x = std::max(max_x, v.x);
        min_y = std::min(min_y, v.y);
        max_y = std::max(max_y, v.y);
    }
    const bool ours = detect_rect_pair(a, b, min_x, min_y, max_x, max_y);
    ref::RectVertex ra[3], rb[3];
    for (std::size_t i = 0; i < 3; ++i) {
        ra[i] = {a[i].x, a[i].y, a[i].u, a[i].v, testing::to_color(a[i].color)};
        rb[i] = {b[i].x, b[i].y, b[i].u, b[i].v, testing::to_color(b[i].color)};
    }
    EXPECT_EQ(ours, ref::detect_rect_pair(ra, rb, min_x, min_y, max_x, max_y));
    return ours;
}

TEST(DetectRectPair, CornerSetsAndExactEquality) {
    // Corners: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    Tri moved = tri(0, 3, 2), last_bit = tri(0, 3, 2), recoloured = tri(0, 3, 2), flipped_u = tri(0, 3, 2);
    moved[2].x += 0.001f;
    // The comparison has to be exact: the nearest float below 1 already breaks the pair. With a
    // tolerance, the single fill could differ from the two triangles it replaces.
    last_bit[1].u = std::nextafter(1.0f, 0.0f);
    recoloured[2].color ^= 0x00000100u;
    for (RectVertex& v : flipped_u) v.u = 1.0f - v.u;
    struct Case {
        const char* name;
        Tri first, second;
        bool want;
    };
    // Order within a triangle does not matter, but the two must share a diagonal. {0,1,2} with
    // {0,1,3} names all four corners, yet the triangles overlap along the top edge and leave part
    // of the rectangle uncovered.
    const Case cases[] = {
        {"{0,1,3} + {0,3,2}", tri(0, 1, 3), tri(0, 3, 2), true},
        {"(0,1,3) + (3,2,0), same corners", tri(0, 1, 3), tri(3, 2, 0), true},
        {"{0,1,2} + {1,2,3}, the other diagonal", tri(0, 1, 2), tri(1, 2, 3), true},
        {"{0,1,2} + {0,1,3}, sharing an edge", tri(0, 1, 2), tri(0, 1, 3), false},
        {"a corner moved by 0.001", tri(0, 1, 3), moved, false},
        {"u differing in the last bit", tri(0, 1, 3), last_bit, false},
        {"one colour byte differing", tri(0, 1, 3), recoloured, false},
        {"u running right to left", tri(0, 1, 3), flipped_u, false},
        {"a corner twice", tri(0, 1, 1), tri(0, 3, 2), false},
    };
    for (const Case& c : cases) EXPECT_EQ(both_detect(c.first, c.second), c.want) << c.name;
}

// The three positions are corners 0, 1 and 2 of the quad's first triangle; region_job lists its
// UVs in the same order. The clip's far sides are exclusive, w and h themselves being outside.
// Colour and UVs are left to the caller.
TriangleJob rect_job(gui::Pos2 min, gui::Pos2 max, std::int64_t w, std::int64_t h) {
    TriangleJob job;
    job.clip_x1 = w;
    job.clip_y1 = h;
    job.bbox_min = min;
    job.bbox_max = max;
    job.positions = {{min, {max.x, min.y}, max}};
    return job;
}

// A pixel is written when its centre lies in the box, with a centre on the min edge left out and
// one on the max edge taken in. For 0.5 to 2.5, pixel 0 has its centre on the min edge and is
// skipped, while pixel 2 has its centre on the max edge and is written. Adjoining rectangles
// therefore never write a shared edge twice.
TEST(RectFills, CoverPixelCentresInsideAtEveryLevel) {
    struct Case {
        const char* name;
        gui::Pos2 min, max;
        TriangleJob clip;                   // only the clip fields
        std::vector<std::int64_t> columns;  // the same rows
    };
    TriangleJob whole;
    whole.clip_x1 = whole.clip_y1 = 6;
    TriangleJob narrow = whole;
    narrow.clip_x0 = narrow.clip_y0 = 2;
    TriangleJob outside = whole;
    outside.clip_x0 = outside.clip_y0 = 5;
    const Case cases[] = {
        {"0.5 to 2.5 writes 1 and 2", {0.5f, 0.5f}, {2.5f, 2.5f}, whole, {1, 2}},
        {"0.4 to 2.6 writes 0 to 2", {0.4f, 0.4f}, {2.6f, 2.6f}, whole, {0, 1, 2}},
        {"the clip cuts", {0.0f, 0.0f}, {4.0f, 4.0f}, narrow, {2, 3}},
        {"outside the clip", {0.0f, 0.0f}, {4.0f, 4.0f}, outside, {}},
        {"beyond every integer", {-1e30f, -1e30f}, {1e30f, 1e30f}, whole, {0, 1, 2, 3, 4, 5}},
    };
    for (SimdLevel level : runnable_levels()) {
        for (const Case& c : cases) {
            // Both fills must cover the same pixels. The colour is opaque, so blending it gives
            // the same result as storing it and one expectation serves both.
            for (const RectFill fill : {rect_fills(level).fill_rect_opaque, rect_fills(level).fill_rect_blend}) {
                std::vector<std::uint32_t> px(36, 0);
                TriangleJob job = rect_job(c.min, c.max, 6, 6);
                job.clip_x0 = c.clip.clip_x0;
                job.clip_y0 = c.clip.clip_y0;
                job.clip_x1 = c.clip.clip_x1;
                job.clip_y1 = c.clip.clip_y1;
                job.solid_rgba = 0xFF00FF00u;
                fill(PixelBuffer(px, 6, 6), job);
                for (std::int64_t y = 0; y < 6; ++y) {
                    for (std::int64_t x = 0; x < 6; ++x) {
                        // Boxes and clips are the same in x and y, so the one list holds for rows
                        // as well.
                        const bool in = std::find(c.columns.begin(), c.columns.end(), x) != c.columns.end() &&
                                        std::find(c.columns.begin(), c.columns.end(), y) != c.columns.end();
                        EXPECT_EQ(px[static_cast<std::size_t>(y * 6 + x)], in ? 0xFF00FF00u : 0u)
                            << c.name << " (" << x << ", " << y << ") " << simd_level_name(level);
                    }
                }
            }
        }
    }
}

TEST(RectFills, SolidFillsStoreOrBlendEveryLevelAlike) {
    const std::vector<std::uint32_t> start = testing::random_pixels(21, 70 * 3);
    // The colours include alpha 0 with colour left in the channels, and channels above a tiny
    // alpha, where sums with the destination can pass 255. The reference blend decides the result
    // in such cases.
    for (std::uint32_t colour : {0x80402010u, 0x00405060u, 0xFF102030u, 0x01FFFFFFu}) {
        std::vector<std::uint32_t> want_blend = start;
        for (std::size_t i = 70; i < 140; ++i)
            want_blend[i] = testing::to_pixel(ref::source_over(testing::to_color(colour), testing::to_color(start[i])));
        for (SimdLevel level : runnable_levels()) {
            // Only the middle of three rows is filled, pixels 70 to 139, so a write above or below
            // it shows. A width of 70 is no multiple of 4 or 8, which leaves a remainder after
            // whole vector steps.
            TriangleJob job = rect_job({0, 1}, {70, 2}, 70, 3);
            job.solid_rgba = colour;
            std::vector<std::uint32_t> px = start;
            rect_fills(level).fill_rect_blend(PixelBuffer(px, 70, 3), job);
            EXPECT_EQ(px, want_blend) << simd_level_name(level);
            px = start;
            rect_fills(level).fill_rect_opaque(PixelBuffer(px, 70, 3), job);
            for (std::size_t i = 0; i < px.size(); ++i) {
                // The opaque fill stores the colour as it is, whatever its alpha: even alpha 0
                // replaces the destination.
                ASSERT_EQ(px[i], i >= 70 && i < 140 ? colour : start[i]) << simd_level_name(level);
            }
        }
    }
}

// Rows of every length up to past two vector steps, starting at every 4-byte
// offset of a 32-byte line: exactly the covered pixels change.
TEST(RectFills, OpaqueRowsOfEveryLengthAndAlignmentStoreOnlyTheirPixels) {
    // The furthest row ends at 7 + 72 = 79, so at least 11 pixels remain after it to catch a store
    // that runs too far.
    constexpr std::int64_t kWidth = 90;
    for (SimdLevel level : runnable_levels()) {
        for (std::int64_t start = 0; start < 8; ++start) {
            // Length 0 is included: a box without width must write nothing.
            for (std::int64_t length = 0; length <= 72; ++length) {
                std::vector<std::uint32_t> px(kWidth, 0x11111111u);
                TriangleJob job =
                    rect_job({static_cast<float>(start), 0.0f}, {static_cast<float>(start + length), 1.0f}, kWidth, 1);
                job.solid_rgba = 0xFF00FF00u;
                rect_fills(level).fill_rect_opaque(PixelBuffer(px, kWidth, 1), job);
                for (std::int64_t x = 0; x < kWidth; ++x) {
                    ASSERT_EQ(px[static_cast<std::size_t>(x)],
                              x >= start && x < start + length ? 0xFF00FF00u : 0x11111111u)
                        << simd_level_name(level) << " start " << start << " length " << length << " x " << x;
                }
            }
        }
    }
}

// A 256 × 256 texture of random opaque texels. The texture pointer comes from a lookup in store,
// so it is set only after the texture has been applied.
struct Atlas {
    TextureStore store;
    const Texture* texture = nullptr;
    explicit Atlas(std::uint8_t filter) {
        gui::ImageDelta set{{}, std::nullopt, {256, 256, {}}, {filter, filter, 0, 0}};
        for (std::uint32_t p : testing::random_pixels(22, 256 * 256))
            set.image.pixels.push_back(testing::to_color(p | 0xFF000000u));
        store.apply_texture_sets({&set, 1});
        texture = store.find({});
    }
};

// The 64 × 32 region at texel (16, 48) drawn at (3, 5), width w pixels.
TriangleJob region_job(float w) {
    TriangleJob job = rect_job({3, 5}, {3 + w, 37}, 80, 40);
    // 16 to 80 is 64 texels across and 48 to 80 is 32 down, so at w = 64 one texel falls on each
    // pixel. Any other width stretches or squeezes the row, while the rows keep their one-to-one
    // scale.
    const float u0 = 16.0f / 256.0f, u1 = 80.0f / 256.0f, v0 = 48.0f / 256.0f, v1 = 80.0f / 256.0f;
    job.uvs = {{{u0, v0}, {u1, v0}, {u1, v1}}};
    job.flat_rgba = 0xFFFFFFFFu;
    return job;
}

TEST(FillRectTextured, AlignedRegionCopiesRowsAndOthersSample) {
    const Atlas atlas(1);  // linear: a sample off a texel centre would blend
    const Texture& t = *atlas.texture;
    EXPECT_EQ(aligned_texel_origin(t, region_job(64.0f)), (TexelOrigin{16, 48}));
    EXPECT_EQ(aligned_texel_origin(t, region_job(64.5f)), std::nullopt);  // 63 × 0.008 > 0.01
    TriangleJob beyond = region_job(64.0f);
    // u 0.875 is texel 224, and 64 more end at 288, past the 256 columns. A plain copy would read
    // outside the row, so the region is refused and has to be sampled.
    beyond.uvs = {{{0.875f, 0.0f}, {1.125f, 0.0f}, {1.125f, 0.125f}}};  // aligned, past the last column
    EXPECT_EQ(aligned_texel_origin(t, beyond), std::nullopt);
    TriangleJob nan = region_job(64.0f);
    nan.uvs[0].x = std::nanf("");  // the box's start (a NaN later is passed over)
    EXPECT_EQ(aligned_texel_origin(t, nan), std::nullopt);

    for (SimdLevel level : runnable_levels()) {
        // Opaque white over opaque texels: the texels themselves.
        std::vector<std::uint32_t> px(80 * 40, 0x12345678u);
        rect_fills(level).fill_rect_textured(PixelBuffer(px, 80, 40), t, region_job(64.0f));
        for (std::int64_t y = 0; y < 40; ++y) {
            for (std::int64_t x = 0; x < 80; ++x) {
                const bool in = x >= 3 && x < 67 && y >= 5 && y < 37;
                // Pixel (3, 5) shows texel (16, 48) and the last one, (66, 36), shows texel (79,
                // 79).
                ASSERT_EQ(px[static_cast<std::size_t>(y * 80 + x)], in ? t.texel(x - 3 + 16, y - 5 + 48) : 0x12345678u)
                    << x << ", " << y << " " << simd_level_name(level);
            }
        }
        // A tint of 0 leaves the destination, copied or sampled.
        for (float w : {64.0f, 64.5f}) {
            // Width 64 takes the copying way and 64.5 the sampling way; a fully clear tint must
            // leave the destination alone in both.
            TriangleJob clear = region_job(w);
            clear.flat_rgba = 0;
            const std::vector<std::uint32_t> start = testing::random_pixels(23, 80 * 40);
            px = start;
            rect_fills(level).fill_rect_textured(PixelBuffer(px, 80, 40), t, clear);
            EXPECT_EQ(px, start) << w << " " << simd_level_name(level);
        }
    }
}

// There is no reference here: the levels are compared with each other, from the same seeded
// background. The tint is translucent, so each pixel depends on texel, tint and destination. At
// 13.25 pixels the 64 texels are squeezed to almost 5 per pixel.
TEST(FillRectTextured, SampledAndTintedRegionsAreTheSameAtEveryLevel) {
    const Atlas atlas(1);
    std::vector<std::vector<std::uint32_t>> results;
    for (SimdLevel level : runnable_levels()) {
        for (float w : {64.0f, 64.5f, 13.25f}) {
            TriangleJob job = region_job(w);
            job.flat_rgba = 0x80C04020u;
            std::vector<std::uint32_t> px = testing::random_pixels(24, 80 * 40);
            rect_fills(level).fill_rect_textured(PixelBuffer(px, 80, 40), *atlas.texture, job);
            results.push_back(std::move(px));
        }
    }
    // Each level adds three results, one per width, so results[i % 3] is the first level's result
    // at the same width. The 3 has to follow the number of widths. With a single runnable level
    // there is nothing to compare and the loop does not run.
    for (std::size_t i = 3; i < results.size(); ++i) EXPECT_EQ(results[i], results[i % 3]) << i;
}

}  // namespace
}  // namespace orrin::raster
