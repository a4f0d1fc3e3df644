/*
 * Checks the reference renderer that turns meshes into pixels. prepare_mesh scales points to
 * pixels, settles the winding and rejects bad indices; rasterize_mesh then fills a Surface within
 * a clip, and render does the whole job for a list of primitives and a set of texture changes.
 * Blending and texture sampling are also tested on their own. Expected values are exact, down to
 * which triangle owns a pixel whose centre lies on an edge.
 */
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace orrin::ulvar::gui::testing {
namespace {

constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};

// Prepares a mesh at scale 1, so vertex positions are already pixels. The result is dereferenced
// straight away, so the indices passed here must lie within the vertex list.
PreparedMesh pixels_mesh(std::vector<Vertex> vertices, std::vector<std::uint32_t> indices) {
    Mesh m;
    m.vertices = std::move(vertices);
    m.indices = std::move(indices);
    return *prepare_mesh(m, 1.0f);
}

std::size_t count(const Surface& s, Color32 c) {
    std::size_t n = 0;
    for (const auto p : s.pixels) n += p == c ? 1 : 0;
    return n;
}

TEST(ReferenceRaster, DiagonalSplitCoversEachPixelOnce) {
    const auto store = white_font_store();
    Surface target(8, 8);
    const auto mesh = pixels_mesh({{{0, 0}, {}, kRed},
                                   {{4, 0}, {}, kRed},
                                   {{0, 4}, {}, kRed},
                                   {{0, 4}, {}, kBlue},
                                   {{4, 0}, {}, kBlue},
                                   {{4, 4}, {}, kBlue}},
                                  {0, 1, 2, 3, 4, 5});
    rasterize_mesh(store, target, {{0, 0}, {8, 8}}, mesh, 0, 0, Precision::Fine);
    // The centres of the pixels with x + y = 3 lie exactly on the shared diagonal. These four go
    // to red along with the six before them, and blue gets the other six: 10 + 6 = 16. Were blue
    // to take the diagonal too, it would overwrite those four and the counts would swap.
    EXPECT_EQ(count(target, kRed), 10u);
    EXPECT_EQ(count(target, kBlue), 6u);
    for (std::uint64_t y = 0; y < 8; ++y) {
        for (std::uint64_t x = 0; x < 8; ++x) EXPECT_EQ(target.at(x, y).a != 0, x < 4 && y < 4) << x << "," << y;
    }
    Surface coarse(8, 8);
    rasterize_mesh(store, coarse, {{0, 0}, {8, 8}}, mesh, 0, 0, Precision::Coarse);
    EXPECT_EQ(coarse.pixels, target.pixels);  // quarter-pixel coordinates: both precisions agree
}

TEST(ReferenceRaster, RectanglePairAndClip) {
    const auto store = white_font_store();
    auto quad = [](float x0, float y0, float x1, float y1) {
        return pixels_mesh({{{x0, y0}, {}, kRed}, {{x1, y0}, {}, kRed}, {{x1, y1}, {}, kRed}, {{x0, y1}, {}, kRed}},
                           {0, 1, 2, 0, 2, 3});
    };
    Surface small(4, 4);
    rasterize_mesh(store, small, {{0, 0}, {4, 4}}, quad(0.5f, 0.5f, 2.5f, 2.5f), 0, 0, Precision::Fine);
    // The centres 0.5 and 2.5 lie right on the edges. Those on the left and top edges are left out
    // and those on the right and bottom edges are filled, which leaves pixels 1 and 2 in each
    // direction.
    for (std::uint64_t y = 0; y < 4; ++y) {
        for (std::uint64_t x = 0; x < 4; ++x) {
            EXPECT_EQ(small.at(x, y) == kRed, x >= 1 && x <= 2 && y >= 1 && y <= 2) << x << "," << y;
        }
    }
    Surface big(100, 100);
    rasterize_mesh(store, big, {{10.7f, 5.0f}, {20.2f, 8.0f}}, quad(0, 0, 100, 100), 0, 0, Precision::Fine);
    for (std::uint64_t y = 0; y < 100; ++y) {
        for (std::uint64_t x = 0; x < 100; ++x) {
            // The clip is widened to whole pixels: its minimum is rounded down, 10.7 to 10, and
            // its maximum up, 20.2 to 21, which is exclusive.
            EXPECT_EQ(big.at(x, y) == kRed, x >= 10 && x <= 20 && y >= 5 && y <= 7) << x << "," << y;
        }
    }
    // Corner-mapped pairs are rectangles; pairs sharing an edge are not.
    const RectVertex c0{0, 0, 0, 0, kRed}, c1{10, 0, 0, 0, kRed}, c2{0, 10, 0, 0, kRed}, c3{10, 10, 0, 0, kRed};
    // The triangles have to meet along a diagonal, and either one will do: c0 to c3 here, c1 to c2
    // in the next check.
    EXPECT_TRUE(detect_rect_pair({c0, c1, c3}, {c0, c3, c2}, 0, 0, 10, 10));
    EXPECT_TRUE(detect_rect_pair({c0, c1, c2}, {c1, c2, c3}, 0, 0, 10, 10));
    EXPECT_FALSE(detect_rect_pair({c0, c1, c2}, {c0, c1, c3}, 0, 0, 10, 10));
    RectVertex moved = c2;
    // Corners are matched exactly, so a shift of 0.001 is enough to fail.
    moved.x = 0.001f;
    EXPECT_FALSE(detect_rect_pair({c0, c1, c3}, {c0, c3, moved}, 0, 0, 10, 10));
}

TEST(ReferenceRaster, BlendSamplerAndScaling) {
    // The first argument is the premultiplied source, the second what is already there: 64 + 255 ×
    // 127 / 255 = 191.
    EXPECT_EQ(source_over({64, 64, 64, 128}, {255, 255, 255, 255}), (Color32{191, 191, 191, 255}));
    // Alpha 0 keeps the destination whole, so the channels add up, 0x40 + 0xF0, and the sum is
    // capped at 0xFF.
    EXPECT_EQ(source_over({0x40, 0, 0, 0}, {0xF0, 0, 0, 0}), (Color32{0xFF, 0, 0, 0}));
    EXPECT_EQ(source_over({1, 2, 3, 255}, {200, 200, 200, 200}), (Color32{1, 2, 3, 255}));

    TextureStore store;
    Image image{4, 2, {}};
    // Red holds the pixel's index, y × 4 + x, so a sampled colour tells which texel it came from.
    for (std::uint8_t i = 0; i < 8; ++i) image.pixels.push_back({i, static_cast<std::uint8_t>(10 * i), 0, 255});
    const ImageDelta clamp{{TextureKind::User, 1}, std::nullopt, image, {0, 0, 0, 0}};
    const ImageDelta mirror{{TextureKind::User, 2}, std::nullopt, image, {0, 0, 2, 0}};
    const ImageDelta mirror_linear{{TextureKind::User, 3}, std::nullopt, image, {1, 1, 2, 0}};
    const ImageDelta sets[] = {clamp, mirror, mirror_linear};
    store.apply_sets(sets);
    EXPECT_EQ(store.find(clamp.id)->sample(1, 1), image.pixels[7]);
    EXPECT_EQ(store.find(clamp.id)->sample(0, 0), image.pixels[0]);
    for (const auto id : {mirror.id, mirror_linear.id}) {
        const Texture& t = *store.find(id);
        EXPECT_EQ(t.sample(1.25f, 0.25f), t.sample(0.75f, 0.25f));
    }
    // Mirroring turns -0.3 into 0.3. Then 0.3 × 4 falls in column 1 and 0.6 × 2 in row 1, which is
    // index 5.
    EXPECT_EQ(store.find(mirror.id)->sample(-0.3f, 0.6f), image.pixels[5]);
    EXPECT_EQ(store.find(mirror.id)->sample(1.25f, 0.25f), image.pixels[3]);
    // Linear sampling at a texel centre gives the texel.
    EXPECT_EQ(store.find(mirror_linear.id)->sample(2.5f / 4, 1.5f / 2), image.pixels[6]);

    Mesh m;
    m.vertices = {{{10, 20}, {}, kRed}, {{10, 30}, {}, kRed}, {{20, 20}, {}, kRed}};
    m.indices = {0, 1, 2};
    const auto p = prepare_mesh(m, 2.0f);
    EXPECT_EQ(p->vertices[0].pos, (Pos2{20, 40}));
    EXPECT_EQ(p->bbox_max, (Pos2{40, 60}));
    EXPECT_EQ(p->indices, (std::vector<std::uint32_t>{0, 2, 1}));  // turned to the rasteriser's winding
    // Index 3 is one past the three vertices, so the mesh is refused as a whole.
    m.indices = {0, 1, 3};
    EXPECT_FALSE(prepare_mesh(m, 1.0f).has_value());
}

TEST(ReferenceRaster, RenderComposesLayersOverTheTarget) {
    TextureStore store;
    TexturesDelta delta;
    delta.set.push_back({kFontTexture, std::nullopt, Image{1, 1, {{255, 255, 255, 255}}}, {}});
    delta.free.push_back(kFontTexture);
    Mesh half;
    // Premultiplied blue at alpha 128. Over white, red and green keep 255 × 127 / 255 = 127, and
    // blue becomes 128 + 127 = 255.
    half.vertices = {{{1, 1}, {}, {0, 0, 128, 128}},
                     {{3, 1}, {}, {0, 0, 128, 128}},
                     {{3, 3}, {}, {0, 0, 128, 128}},
                     {{1, 3}, {}, {0, 0, 128, 128}}};
    half.indices = {0, 1, 2, 0, 2, 3};
    const std::vector<ClippedPrimitive> prims{{{{0, 0}, {2.5f, 10}}, half}};
    Surface target(4, 4, {255, 255, 255, 255});
    render(store, target, prims, delta, 1.0f);
    // Pixels 1 and 2 (x), clipped at 2.5 → columns 1 and 2 pass ceil(2.5) = 3.
    EXPECT_EQ(target.at(1, 1), (Color32{127, 127, 255, 255}));
    EXPECT_EQ(target.at(2, 2), (Color32{127, 127, 255, 255}));
    EXPECT_EQ(target.at(0, 0), (Color32{255, 255, 255, 255}));
    EXPECT_EQ(target.at(3, 1), (Color32{255, 255, 255, 255}));
    EXPECT_TRUE(store.empty());  // freed after drawing
}

}  // namespace
}  // namespace orrin::ulvar::gui::testing
