/*
 * Draws meshes with the rasterizer and with a plain reference, and expects identical pixels for
 * each runnable SIMD level and both precisions. Stores feeds the same textures to both sides, draw
 * and draw_reference start from the same background, and both return packed pixels that compare
 * directly. draw also counts which routines ran, so the tests can check how triangles are
 * classified and paired as well as what they paint. Hand-made meshes cover the special cases, and
 * a seeded random test covers their combinations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "levels.hpp"
#include "orrin/raster/mesh/mesh.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace orrin::raster {
namespace {

namespace ref = ulvar::gui::testing;
using gui::Color32;
using gui::Mesh;
using gui::Pos2;
using gui::Rect;
using testing::only;
using testing::Routine;
using testing::RoutineCounts;
using testing::to_color;
using testing::to_pixel;

constexpr Precision kRasterizePrecisions[] = {Precision::Fine, Precision::Coarse};
constexpr float kRasterizeNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kRasterizeInf = std::numeric_limits<float>::infinity();
constexpr TextureId kPicture{gui::TextureKind::User, 3};

// The same textures in the renderer's store and the reference's.
struct Stores {
    TextureStore ours;
    ref::TextureStore theirs;
    // Textures go in through here so that both stores get the same delta; a texture set on one
    // side only would show up as a pixel difference.
    void set(const gui::ImageDelta& d) {
        ours.apply_texture_sets({&d, 1});
        theirs.apply_sets({&d, 1});
    }
};

gui::Image random_image(std::uint32_t w, std::uint32_t h, std::uint64_t seed, bool opaque = false) {
    gui::Image image{w, h, {}};
    // The width is widened before the multiplication, so the pixel count is not computed in 32
    // bits. The seed alone decides the pixels.
    for (std::uint32_t p : testing::random_pixels(seed, std::size_t{w} * h)) {
        image.pixels.push_back(to_color(opaque ? p | 0xFF000000u : p));
    }
    return image;
}

// A white font atlas (texel (0, 0) opaque white) and a 4 × 4 picture.
Stores standard_stores() {
    Stores s;
    gui::Image atlas = random_image(8, 8, 31);
    // Meshes with all UVs at (0, 0) sample this texel, so they show their vertex colours unchanged
    // and count as solid. The other texels are random and may be translucent.
    atlas.pixels[0] = {255, 255, 255, 255};
    s.set({gui::kFontTexture, std::nullopt, atlas, {}});
    s.set({kPicture, std::nullopt, random_image(4, 4, 32, true), {}});
    return s;
}

// The counts stay zero when preparation refuses the mesh, and the pixels are then the untouched
// background.
struct Drawn {
    std::vector<std::uint32_t> pixels;
    RoutineCounts counts{};
};

// The background has alpha 0x20, neither clear nor opaque, so an untouched pixel differs from a
// cleared one and from opaque paint.
constexpr std::uint32_t kStart = 0x20406080u;

// Prepares at scale 1 without a channel swap, then draws through counting versions of the kernels
// and fills for the given level and precision. A start vector, when given, must hold w × h pixels
// and is copied, so one background can serve many draws.
Drawn draw(SimdLevel level, Precision p, const Stores& s, const Mesh& mesh, std::uint64_t w, std::uint64_t h,
           const Rect& clip, float dx = 0, float dy = 0, const std::vector<std::uint32_t>* start = nullptr) {
    Drawn out{start != nullptr ? *start : std::vector<std::uint32_t>(w * h, kStart), {}};
    const auto prepared = testing::prepared_mesh(mesh, false, 1.0f);
    if (!prepared) return out;
    testing::CountingRoutines counting(level, p);
    rasterize_mesh_with(counting.kernels(), counting.fills(), s.ours, PixelBuffer(out.pixels, w, h), clip,
                        prepared->mesh, dx, dy);
    out.counts = counting.counts();
    return out;
}

// The counterpart of draw. It takes no SIMD level, so one result serves as the expected value for
// all of them. A refused mesh leaves the background here too, which keeps both sides comparable.
std::vector<std::uint32_t> draw_reference(Precision p, const Stores& s, const Mesh& mesh, std::uint64_t w,
                                          std::uint64_t h, const Rect& clip, float dx = 0, float dy = 0,
                                          const std::vector<std::uint32_t>* start = nullptr) {
    ref::Surface target(w, h, to_color(kStart));
    if (start != nullptr) {
        for (std::size_t i = 0; i < start->size(); ++i) target.pixels[i] = to_color((*start)[i]);
    }
    if (const auto prepared = ref::prepare_mesh(mesh, 1.0f)) {
        ref::rasterize_mesh(s.theirs, target, clip, *prepared, dx, dy,
                            p == Precision::Fine ? ref::Precision::Fine : ref::Precision::Coarse);
    }
    std::vector<std::uint32_t> out;
    for (Color32 c : target.pixels) out.push_back(to_pixel(c));
    return out;
}

gui::Vertex vx(float x, float y, float u, float v, Color32 c) { return {{x, y}, {u, v}, c}; }

// The quad (x0, y0)–(x1, y1) as (0, 1, 2), (0, 2, 3) over corners (min, min),
// (max, min), (max, max), (min, max), appended.
void add_quad(Mesh& m, Rect r, Rect uv, Color32 c) {
    // Taken before the vertices are appended, so the quad refers to its own corners. In a mesh
    // that already has 3 vertices the indices become 3, 4, 5, 3, 5, 6.
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.push_back(vx(r.min.x, r.min.y, uv.min.x, uv.min.y, c));
    m.vertices.push_back(vx(r.max.x, r.min.y, uv.max.x, uv.min.y, c));
    m.vertices.push_back(vx(r.max.x, r.max.y, uv.max.x, uv.max.y, c));
    m.vertices.push_back(vx(r.min.x, r.max.y, uv.min.x, uv.max.y, c));
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}
// Each triangle gets three vertices of its own, so changing one never affects a neighbour. The
// index is pushed first, while the vertex count still equals the position the new vertex will
// take.
void add_triangle(Mesh& m, std::array<gui::Vertex, 3> v) {
    for (const gui::Vertex& x : v) {
        m.indices.push_back(static_cast<std::uint32_t>(m.vertices.size()));
        m.vertices.push_back(x);
    }
}

constexpr Color32 kRed{200, 10, 10, 255};
// Larger than any target here, so with this clip only the target's edges cut.
constexpr Rect kAll{{0, 0}, {1000, 1000}};
constexpr Rect kZero{{0, 0}, {0, 0}};
constexpr Rect kUnit{{0, 0}, {1, 1}};

// Each case gives the exact number of calls per routine, not just the pixels: a mesh drawn
// correctly by a slower or more general routine still fails. The counts must be the same at each
// level and precision.
TEST(RasterizeMesh, ClassificationTable) {
    const Stores stores = standard_stores();
    auto solid_tri = [](float x, Color32 c = kRed) {
        return std::array<gui::Vertex, 3>{vx(x, 1, 0, 0, c), vx(x + 6, 1, 0, 0, c), vx(x, 7, 0, 0, c)};
    };
    struct Case {
        std::string name;
        Mesh mesh;
        RoutineCounts want;
        Rect clip = kAll;
    };
    // The order matters: the pixel checks after the loop pick cases 0, 1, 2, 4 and 5 by position,
    // and the one before the last. Insert new cases between those, or adjust the positions.
    std::vector<Case> cases;
    {
        Case c{"unknown texture id draws nothing", {}, {}};
        add_quad(c.mesh, {{2, 2}, {12, 12}}, kZero, kRed);
        c.mesh.texture = {gui::TextureKind::User, 99};
        cases.push_back(c);
    }
    {
        Case c{"clip (10.7, 5.0, 20.2, 8.0)", {}, only(Routine::RectOpaque), {{10.7f, 5.0f}, {20.2f, 8.0f}}};
        add_quad(c.mesh, {{0, 0}, {30, 30}}, kZero, kRed);
        cases.push_back(c);
    }
    {
        Case c{"a NaN triangle is skipped, its neighbours draw", {}, only(Routine::SolidOpaque, 2)};
        add_triangle(c.mesh, solid_tri(1));
        auto t = solid_tri(10);
        // One NaN coordinate drops the whole triangle. The three triangles stand apart, at x 1, 10
        // and 20, so a pixel in each tells which were drawn.
        t[1].pos.x = kRasterizeNaN;
        add_triangle(c.mesh, t);
        add_triangle(c.mesh, solid_tri(20));
        cases.push_back(c);
    }
    {
        Case c{"an infinite triangle is skipped", {}, only(Routine::SolidOpaque)};
        auto t = solid_tri(10);
        t[2].pos.y = kRasterizeInf;
        add_triangle(c.mesh, t);
        add_triangle(c.mesh, solid_tri(20));
        cases.push_back(c);
    }
    {
        // The bounding box of this diagonal is 8 × 8, so a routine is called although no pixel is
        // covered. The horizontal line of the next case has a box without height, and no routine
        // is called for it.
        Case c{"collinear points reach the setup and draw nothing", {}, only(Routine::SolidOpaque)};
        add_triangle(c.mesh, {vx(1, 1, 0, 0, kRed), vx(5, 5, 0, 0, kRed), vx(9, 9, 0, 0, kRed)});
        cases.push_back(c);
    }
    {
        Case c{"a horizontal line is skipped before setup", {}, {}};
        add_triangle(c.mesh, {vx(1, 4, 0, 0, kRed), vx(5, 4, 0, 0, kRed), vx(9, 4, 0, 0, kRed)});
        cases.push_back(c);
    }
    {
        Case c{"the textured quad is one fill", {}, only(Routine::RectTextured)};
        add_quad(c.mesh, {{0, 0}, {10, 10}}, kUnit, kRed);
        c.mesh.texture = kPicture;
        cases.push_back(c);
        c.name = "one vertex colour changed: each triangle by its own colours";
        // Two triangles merge into one fill only when their colours agree. The first now varies in
        // colour and goes to the Gouraud routine, while (0, 2, 3) does not use vertex 1 and stays
        // flat.
        c.mesh.vertices[1].color = {10, 200, 10, 255};  // only in (0, 1, 2)
        c.want = only(Routine::TexturedGouraud);
        c.want[static_cast<std::size_t>(Routine::TexturedFlat)] = 1;
        cases.push_back(c);
    }
    {
        Case c{"u running 1 to 0 is not paired", {}, only(Routine::TexturedFlat, 2)};
        add_quad(c.mesh, {{0, 0}, {10, 10}}, {{1, 0}, {0, 1}}, kRed);
        c.mesh.texture = kPicture;
        cases.push_back(c);
    }
    {
        // The quad is triangles 1 and 2, so pairs may start at odd positions too: A with B fails,
        // A is drawn alone, and then B with C is tried.
        Case c{"A, then B and C as a rectangle", {}, only(Routine::SolidOpaque)};
        add_triangle(c.mesh, solid_tri(20));
        add_quad(c.mesh, {{1, 1}, {9, 9}}, kZero, kRed);
        c.want[static_cast<std::size_t>(Routine::RectOpaque)] = 1;
        cases.push_back(c);
    }
    {
        Case c{"the last triangle never starts a pair", {}, only(Routine::SolidOpaque)};
        // A rectangle pair, then its first triangle again: that one alone.
        add_quad(c.mesh, {{1, 1}, {9, 9}}, kZero, kRed);
        // The pair uses up triangles 0 and 1, which leaves triangle 2 with no successor to look
        // at. It has to be drawn alone, without reading past the index list.
        for (int k = 0; k < 3; ++k) c.mesh.indices.push_back(c.mesh.indices[static_cast<std::size_t>(k)]);
        c.want[static_cast<std::size_t>(Routine::RectOpaque)] = 1;
        cases.push_back(c);
    }
    {
        // Equal UVs on an opaque white texel leave only the colours to interpolate. The result can
        // be stored without blending as long as all three alphas are 255; the next case shows that
        // a single 254 is enough to need the blend.
        Case c{"equal UVs, opaque colours differ, opaque texel", {}, only(Routine::GouraudOpaque)};
        add_triangle(c.mesh,
                     {vx(1, 1, 0, 0, kRed), vx(9, 1, 0, 0, {10, 200, 10, 255}), vx(1, 9, 0, 0, {10, 10, 200, 255})});
        cases.push_back(c);
        c.name = "the same with one vertex alpha 254";
        c.mesh.vertices[2].color = {10, 10, 200, 254};
        c.want = only(Routine::GouraudBlend);
        cases.push_back(c);
    }
    {
        Case c{"opaque texel, colour alpha 128: solid blend", {}, only(Routine::SolidBlend)};
        // The colour is premultiplied, no channel above its alpha, so over a clear destination the
        // blend gives exactly these bytes. The last check of this test relies on that.
        add_triangle(c.mesh, solid_tri(1, {128, 64, 32, 128}));
        cases.push_back(c);
        c.name = "paired: the blending fill";
        c.mesh = {};
        add_quad(c.mesh, {{1, 1}, {9, 9}}, kZero, {128, 64, 32, 128});
        c.want = only(Routine::RectBlend);
        cases.push_back(c);
    }
    for (SimdLevel level : runnable_levels()) {
        for (Precision p : kRasterizePrecisions) {
            for (const Case& c : cases) {
                const std::string at = c.name + " at " + simd_level_name(level);
                const Drawn d = draw(level, p, stores, c.mesh, 32, 24, c.clip);
                EXPECT_EQ(d.counts, c.want) << at;
                EXPECT_EQ(d.pixels, draw_reference(p, stores, c.mesh, 32, 24, c.clip)) << at;
            }
        }
    }
    // What the cases show in their pixels.
    auto pixels_of = [&](std::size_t i, std::uint64_t w = 32) {
        return draw(SimdLevel::Scalar, Precision::Fine, stores, cases[i].mesh, w, 24, cases[i].clip).pixels;
    };
    const std::vector<std::uint32_t> untouched(32 * 24, kStart);
    EXPECT_EQ(pixels_of(0), untouched);
    const auto clipped = pixels_of(1);
    for (std::size_t y = 0; y < 24; ++y) {
        for (std::size_t x = 0; x < 32; ++x) {
            // The clip rounds outwards to whole pixels: 10.7 keeps column 10 and 20.2 keeps column
            // 20, while 8.0 is already whole and ends the rows at 7.
            const bool in = x >= 10 && x <= 20 && y >= 5 && y <= 7;
            ASSERT_EQ(clipped[y * 32 + x], in ? to_pixel(kRed) : kStart) << x << ", " << y;
        }
    }
    const auto skipped = pixels_of(2);
    // Row 2 crosses all three triangles; columns 2, 11 and 21 lie in the first, the NaN one and
    // the last.
    EXPECT_EQ(skipped[2 * 32 + 2], to_pixel(kRed));
    EXPECT_EQ(skipped[2 * 32 + 11], kStart);
    EXPECT_EQ(skipped[2 * 32 + 21], to_pixel(kRed));
    EXPECT_EQ(pixels_of(4), untouched);
    EXPECT_EQ(pixels_of(5), untouched);
    // Over a transparent destination a blend shows the source itself.
    std::vector<std::uint32_t> clear(32 * 24, 0);
    // Takes the single translucent triangle by its position from the end. Pixel (2, 2) lies inside
    // its corners (1, 1), (7, 1) and (1, 7).
    const auto blended =
        draw(SimdLevel::Scalar, Precision::Fine, stores, cases[cases.size() - 2].mesh, 32, 24, kAll, 0, 0, &clear);
    EXPECT_EQ(blended.pixels[2 * 32 + 2], pack_pixel(128, 64, 32, 128));
}

// Inputs for which drawing must end before any pixel is written, followed by extreme numbers and a
// mesh that skipped preparation.
TEST(RasterizeMesh, MeshLevelStops) {
    Stores stores = standard_stores();
    Mesh quad;
    add_quad(quad, {{2, 2}, {12, 12}}, kZero, kRed);
    const std::vector<std::uint32_t> untouched(32 * 24, kStart);
    struct Case {
        const char* name;
        Rect clip;
    };
    const Case clips[] = {
        {"max below min", {{20, 20}, {10, 10}}},
        {"outside the target", {{40, 30}, {60, 50}}},
        {"NaN", {{kRasterizeNaN, kRasterizeNaN}, {kRasterizeNaN, kRasterizeNaN}}},
        {"empty after rounding", {{5.0f, 5.0f}, {5.0f, 9.0f}}},
    };
    for (const Case& c : clips) {
        EXPECT_EQ(draw(SimdLevel::Scalar, Precision::Fine, stores, quad, 32, 24, c.clip).pixels, untouched) << c.name;
    }
    Mesh no_indices = quad;
    no_indices.indices.clear();
    EXPECT_EQ(draw(SimdLevel::Scalar, Precision::Fine, stores, no_indices, 32, 24, kAll).pixels, untouched);
    // With no textures in the store even the font texture is missing, and the mesh is dropped like
    // one with an unknown id.
    const Stores empty;
    EXPECT_EQ(draw(SimdLevel::Scalar, Precision::Fine, empty, quad, 32, 24, kAll).pixels, untouched);
    // Huge clips and translations saturate and clamp.
    const Rect huge{{-1e30f, -kRasterizeInf}, {1e30f, kRasterizeInf}};
    // Converting a float beyond the integer range is undefined in C++, so such values have to be
    // limited first. At 0 the quad is drawn as usual; at ±1e20 it is moved far off the target.
    for (float d : {0.0f, 1e20f, -1e20f}) {
        EXPECT_EQ(draw(SimdLevel::Scalar, Precision::Fine, stores, quad, 32, 24, huge, d, d).pixels,
                  draw_reference(Precision::Fine, stores, quad, 32, 24, huge, d, d));
    }
    // A prepared mesh that breaks its invariants reads nothing outside.
    PreparedMesh broken{gui::kFontTexture, {0, 1, 7, 0, 1, 2, 0, 2}, {quad.vertices.begin(), quad.vertices.end()}};
    std::vector<std::uint32_t> px(32 * 24, kStart);
    // The mesh is built by hand, so nothing has checked its indices. Triangle (0, 1, 7) names a
    // vertex past the 4 present, and the trailing 0, 2 is no whole triangle; both are passed over
    // while (0, 1, 2) between them is still drawn.
    rasterize_mesh(SimdLevel::Scalar, stores.ours, PixelBuffer(px, 32, 24), kAll, broken, 0, 0, Precision::Fine);
    EXPECT_EQ(px[3 * 32 + 8], to_pixel(kRed));  // (0, 1, 2) drawn
    // Pixel (3, 8) lies in the lower left half of the quad, which belongs to (0, 2, 3), a triangle
    // this index list does not contain.
    EXPECT_EQ(px[8 * 32 + 3], kStart);
}

TEST(RasterizeMesh, WindingOfTheInputDoesNotMatter) {
    const Stores stores = standard_stores();
    Mesh ccw, cw;
    const std::array<gui::Vertex, 3> t{vx(1.3f, 2.1f, 0.1f, 0.2f, kRed), vx(17.6f, 5.2f, 0.9f, 0.1f, {9, 90, 9, 200}),
                                       vx(6.2f, 19.7f, 0.5f, 0.8f, {0, 0, 100, 100})};
    add_triangle(ccw, t);
    // Exchanging two corners reverses the winding, and preparation turns it back. Colour and UV
    // differ at each corner, so they must move along with the positions for the pixels to match.
    add_triangle(cw, {t[0], t[2], t[1]});
    ccw.texture = cw.texture = kPicture;
    for (SimdLevel level : runnable_levels()) {
        for (Precision p : kRasterizePrecisions) {
            const Drawn a = draw(level, p, stores, ccw, 24, 24, kAll), b = draw(level, p, stores, cw, 24, 24, kAll);
            EXPECT_EQ(a.pixels, b.pixels);
            // Without this the test would also pass if neither mesh drew anything.
            EXPECT_NE(a.pixels, std::vector<std::uint32_t>(24 * 24, kStart));
        }
    }
}

// On coordinates that are multiples of a quarter pixel the two precisions must give the same
// pixels, even for textured triangles with varying colours.
TEST(RasterizeMesh, QuarterPixelMeshesAgreeInBothPrecisions) {
    const Stores stores = standard_stores();
    std::mt19937_64 rng(41);
    for (int round = 0; round < 50; ++round) {
        Mesh m;
        m.texture = kPicture;
        // Gives 0 to 23.75 in quarter steps, so everything fits the 26 × 26 target.
        auto q = [&]() { return static_cast<float>(rng() % 96) / 4.0f; };
        for (int k = 0; k < 4; ++k) {
            add_triangle(m, {vx(q(), q(), 0.1f, 0.3f, kRed), vx(q(), q(), 0.7f, 0.2f, {1, 2, 3, 200}),
                             vx(q(), q(), 0.4f, 0.9f, {0, 90, 0, 90})});
        }
        // The fixed corner lies beyond the largest random coordinate, 23.75, so the quad never
        // turns inside out or loses its area.
        add_quad(m, {{q(), q()}, {24.25f, 24.5f}}, kZero, {30, 40, 50, 60});
        for (SimdLevel level : runnable_levels()) {
            EXPECT_EQ(draw(level, Precision::Fine, stores, m, 26, 26, kAll).pixels,
                      draw(level, Precision::Coarse, stores, m, 26, 26, kAll).pixels)
                << round;
        }
    }
}

// The mesh, the prepared copy and the pixels are all made before the guard, so that only drawing
// is counted. A rounded rectangle with a stroke and a sampled quad bring several routines into
// play.
TEST(RasterizeMesh, DrawsWithoutAllocating) {
    const Stores stores = standard_stores();
    gui::RectShape r;
    r.rect = {{2.5f, 3.25f}, {40.0f, 30.0f}};
    r.corner_radius = gui::CornerRadius::same(6);
    r.fill = {40, 50, 60, 255};
    r.stroke = {1.5f, {200, 200, 250, 255}};
    Mesh m;
    gui::testing::append_tessellated(m, {r}, 1.0f);
    add_quad(m, {{5, 5}, {13, 17}}, {{0.1f, 0.1f}, {0.2f, 0.3f}}, kRed);
    const auto prepared = testing::prepared_mesh(m, false, 1.0f);
    ASSERT_TRUE(prepared);
    std::vector<std::uint32_t> px(48 * 40, kStart);
    for (SimdLevel level : runnable_levels()) {
        for (Precision p : kRasterizePrecisions) {
            orrin::testing::AllocationGuard guard;
            // Calls the plain entry point, since the counting wrappers of draw are not part of
            // what is measured. The pixel buffer is wrapped inside the guard, so that must not
            // allocate either.
            rasterize_mesh(level, stores.ours, PixelBuffer(px, 48, 40), kAll, prepared->mesh, 0.5f, 0, p);
            EXPECT_EQ(guard.counts().allocations, 0u);
        }
    }
}

// Seeded meshes of the kinds the GUI sends: glyph quads, tessellated shapes
// with their fringes, random triangles; textures of every filter and wrap.
TEST(RasterizeMesh, RandomMeshesEqualTheReferenceAtEveryLevelAndPrecision) {
    std::mt19937_64 rng(42);
    // Shapes start up to 4 or 6 pixels outside this target and may run past its far edges, so
    // clipping at all four sides is covered.
    constexpr std::uint64_t kRasterizeW = 48, kRasterizeH = 40;
    auto f = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto colour = [&]() {
        const auto bits = static_cast<std::uint32_t>(rng());
        // About a third of the colours are forced opaque; random alpha alone would hit 255 once in
        // 256 and leave the opaque routines almost unused.
        return to_color(rng() % 3 == 0 ? bits | 0xFF000000u : bits);
    };
    // Rounds to a multiple of step: with step 0.25, 7.3 becomes 29.2 steps, then 29, which is
    // 7.25.
    auto grid = [&](float lo, float hi, float step) { return std::round(f(lo, hi) / step) * step; };
    // Totals of the routine calls over all rounds, checked at the end.
    RoutineCounts ran{};
    for (int round = 0; round < 2400; ++round) {
        Stores stores;
        gui::Image atlas = random_image(static_cast<std::uint32_t>(1 + rng() % 16),
                                        static_cast<std::uint32_t>(1 + rng() % 16), rng(), rng() % 2 == 0);
        atlas.pixels[0] = {255, 255, 255, 255};
        const gui::TextureOptions options{static_cast<std::uint8_t>(rng() % 2), 0, static_cast<std::uint8_t>(rng() % 3),
                                          0};
        stores.set({gui::kFontTexture, std::nullopt, atlas, options});
        Mesh m;
        const float aw = static_cast<float>(atlas.width), ah = static_cast<float>(atlas.height);
        for (int shapes = 1 + static_cast<int>(rng() % 6); shapes > 0; --shapes) {
            switch (rng() % 4) {
                case 0: {  // a glyph: whole or quarter pixels, texel-aligned or scaled
                    const float step = rng() % 2 == 0 ? 1.0f : 0.25f;
                    const Pos2 at{grid(-4, kRasterizeW, step), grid(-4, kRasterizeH, step)};
                    const float gw = grid(1, 12, step), gh = grid(1, 14, step);
                    // The first form maps one texel to one pixel: from texel 3 of a 16 wide atlas,
                    // 8 pixels cover u 3/16 to 11/16. It may run past the atlas, which brings in
                    // the wrap mode. The second form may have its minimum above its maximum,
                    // giving mirrored quads.
                    const float tx = std::floor(f(0, aw)), ty = std::floor(f(0, ah));
                    const Rect uv = rng() % 2 == 0 ? Rect{{tx / aw, ty / ah}, {(tx + gw) / aw, (ty + gh) / ah}}
                                                   : Rect{{f(-0.5f, 1), f(-0.5f, 1)}, {f(0, 1.5f), f(0, 1.5f)}};
                    add_quad(m, {at, {at.x + gw, at.y + gh}}, uv, colour());
                    break;
                }
                case 1: {  // a solid rectangle, on the atlas's white texel
                    const float step = rng() % 2 == 0 ? 1.0f : 0.5f;
                    const Pos2 at{grid(-4, kRasterizeW, step), grid(-4, kRasterizeH, step)};
                    add_quad(m, {at, {at.x + grid(0.5f, 30, step), at.y + grid(0.5f, 30, step)}}, kZero, colour());
                    break;
                }
                case 2: {  // a tessellated rounded rectangle with its fringe
                    gui::RectShape r;
                    r.rect = {{f(-4, kRasterizeW), f(-4, kRasterizeH)}, {}};
                    // The far corner is set from the near one, so the rectangle is at least 1
                    // pixel in each direction and never inverted.
                    r.rect.max = {r.rect.min.x + f(1, 30), r.rect.min.y + f(1, 25)};
                    r.corner_radius = gui::CornerRadius::same(static_cast<std::uint8_t>(rng() % 9));
                    r.fill = colour();
                    if (rng() % 2 == 0) r.stroke = {f(0.5f, 3), colour()};
                    gui::testing::append_tessellated(m, {r}, rng() % 2 == 0 ? 1.0f : 1.5f);
                    break;
                }
                default: {  // random triangles, hostile now and then
                    for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) {
                        std::array<gui::Vertex, 3> t;
                        // Sharing UVs, colours, both or neither steers triangles to the solid,
                        // Gouraud, flat textured and general routines. Independent random corners
                        // would practically never be equal.
                        const bool same_uv = rng() % 3 == 0, same_colour = rng() % 3 == 0;
                        const Color32 c = colour();
                        const Pos2 uv{f(-1, 2), f(-1, 2)};
                        for (gui::Vertex& v : t) {
                            v = vx(f(-6, kRasterizeW + 6), f(-6, kRasterizeH + 6), same_uv ? uv.x : f(-1, 2),
                                   same_uv ? uv.y : f(-1, 2), same_colour ? c : colour());
                        }
                        // Roughly one triangle in forty gets a NaN or a huge coordinate, placed
                        // among ordinary shapes so that its neighbours are checked as well.
                        if (rng() % 40 == 0) t[rng() % 3].pos.x = rng() % 2 == 0 ? kRasterizeNaN : 1e30f;
                        add_triangle(m, t);
                    }
                }
            }
        }
        // The minimum can reach 20 while the maximum can be as low as 10, so some clips are
        // inverted and must draw nothing.
        const Rect clip =
            rng() % 3 == 0 ? kAll : Rect{{f(-5, 20), f(-5, 20)}, {f(10, kRasterizeW + 5), f(10, kRasterizeH + 5)}};
        const float dx = rng() % 2 == 0 ? 0.0f : f(-3, 3), dy = rng() % 2 == 0 ? 0.0f : f(-3, 3);
        const std::vector<std::uint32_t> start = testing::random_pixels(rng(), kRasterizeW * kRasterizeH);
        for (Precision p : kRasterizePrecisions) {
            // The expected pixels are computed once per precision, because the two precisions may
            // differ from each other here but the levels may not.
            const auto want = draw_reference(p, stores, m, kRasterizeW, kRasterizeH, clip, dx, dy, &start);
            for (SimdLevel level : runnable_levels()) {
                const Drawn d = draw(level, p, stores, m, kRasterizeW, kRasterizeH, clip, dx, dy, &start);
                ASSERT_EQ(d.pixels, want) << "round " << round << " at " << simd_level_name(level);
                for (std::size_t r = 0; r < testing::kRoutineCount; ++r) ran[r] += d.counts[r];
            }
        }
    }
    for (std::size_t r = 0; r < testing::kRoutineCount; ++r) {
        // Makes sure the random meshes still exercise each routine. A change to the generator that
        // starves one fails here instead of silently testing less. The totals include each
        // runnable level, so they are smallest on a machine with only the scalar one.
        EXPECT_GT(ran[r], 100) << testing::routine_name(static_cast<Routine>(r));
    }
}

}  // namespace
}  // namespace orrin::raster
