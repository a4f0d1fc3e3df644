/*
 * Checks the tessellator that turns shapes into triangle meshes, both by the meshes themselves and
 * by the pixels they give. mesh_of tessellates one shape for tests that look at vertices; draw
 * sends one through tessellate and the reference renderer for tests that look at pixels.
 * Antialiasing is part of the geometry: a soft edge has a ring of zero alpha half a pixel outside
 * it and a ring of full colour half a pixel inside, so many bounds here are 0.5 / ppp points. The
 * rest covers reuse of output storage, the split into primitives, and malformed shapes.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace orrin::ulvar::gui {
namespace {

// Starts from an empty mesh, so the vertex numbering begins at 0 and covers this shape alone.
// Layer and clip play no part here, unlike in draw.
Mesh mesh_of(const Shape& shape, float ppp) {
    Mesh m;
    gui::testing::append_tessellated(m, shape, ppp);
    return m;
}

using gui::testing::renderer_takes_as_rectangle;

TEST(Tessellate, PixelAlignedRectIsTwoTrianglesElseFringed) {
    for (float ppp : {1.0f, 2.0f}) {
        // Whole coordinates in points are whole pixels at both scales, so the edges are sharp
        // without a fringe: four corners, two triangles.
        const Mesh m = mesh_of(Shape{RectShape{{{3, 4}, {13, 14}}, {}, {10, 20, 30, 255}, {}}}, ppp);
        ASSERT_EQ(m.vertices.size(), 4u) << ppp;
        EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
        for (const auto& v : m.vertices) EXPECT_EQ(v.uv, (Pos2{0, 0}));
        EXPECT_TRUE(renderer_takes_as_rectangle(m, ppp)) << ppp;

        // 3.25 points are 3.25 pixels at scale 1 and 6.5 at scale 2, off the grid both times, so
        // the rect gets two rings of four vertices.
        const Mesh off = mesh_of(Shape{RectShape{{{3.25f, 4}, {13.25f, 14}}, {}, {10, 20, 30, 255}, {}}}, ppp);
        ASSERT_EQ(off.vertices.size(), 8u);
        const float half = 0.5f / ppp;
        float min_x = 1e9f, min_inner_x = 1e9f;
        for (const auto& v : off.vertices) {
            // Zero alpha marks the outer ring, which is how the two are told apart. At scale 2 the
            // outer ring starts at x = 3.0 and the inner one at 3.5.
            if (v.color.a == 0) {
                min_x = std::min(min_x, v.pos.x);
            } else {
                EXPECT_EQ(v.color, (Color32{10, 20, 30, 255}));
                min_inner_x = std::min(min_inner_x, v.pos.x);
            }
        }
        EXPECT_FLOAT_EQ(min_x, 3.25f - half);
        EXPECT_FLOAT_EQ(min_inner_x, 3.25f + half);
    }
}

TEST(Tessellate, GlyphsAreRectanglesOnTheFontTexture) {
    auto galley = std::make_shared<Galley>();
    galley->glyphs = {{{{0, 0}, {6, 9}}, {{0.25f, 0.5f}, {0.5f, 0.75f}}, {}},
                      {{{6.5f, 1}, {12, 9}}, {{0, 0}, {0.125f, 1}}, {}}};
    const std::vector<ClippedShape> shapes{
        {LayerId::background(), {{0, 0}, {100, 100}}, Shape{TextShape{{10.3f, 20}, galley, {255, 255, 255, 255}}}}};
    const auto prims = tessellate(shapes, 1.0f);
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].mesh.texture, kFontTexture);
    ASSERT_EQ(prims[0].mesh.vertices.size(), 8u);
    // Both glyphs share one mesh, so the second one's indices repeat the pattern of the first with
    // 4 added.
    EXPECT_EQ(prims[0].mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    for (std::size_t g = 0; g < 2; ++g) {
        // Each glyph is cut out into a mesh of its own, with indices from 0 again, so that the
        // rectangle check sees one quad at a time.
        Mesh quad;
        quad.vertices.assign(prims[0].mesh.vertices.begin() + static_cast<std::ptrdiff_t>(4 * g),
                             prims[0].mesh.vertices.begin() + static_cast<std::ptrdiff_t>(4 * g + 4));
        quad.indices = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(renderer_takes_as_rectangle(quad, 1.0f)) << g;
    }
    // Vertex 2 is the corner opposite vertex 0, so it carries the maximum of the first glyph's uv
    // rectangle.
    EXPECT_EQ(prims[0].mesh.vertices[2].uv, (Pos2{0.5f, 0.75f}));
}

// Pixels of one shape drawn by the reference renderer on a transparent target.
gui::testing::Surface draw(const Shape& shape, float ppp, int w, int h) {
    const std::vector<ClippedShape> shapes{{LayerId::background(), {{0, 0}, {1000, 1000}}, shape}};
    auto store = gui::testing::white_font_store();
    gui::testing::Surface target(static_cast<std::uint64_t>(w * ppp), static_cast<std::uint64_t>(h * ppp));
    gui::testing::render(store, target, tessellate(shapes, ppp), {}, ppp);
    return target;
}

// Signed distance from a rounded rectangle's outline, negative inside.
float distance_to(Pos2 p, Rect r, CornerRadius radii) {
    const Pos2 c = r.center();
    // The quadrant p lies in picks the radius. y grows downwards, so the smaller y is north.
    const float radius = p.x < c.x ? (p.y < c.y ? radii.nw : radii.sw) : (p.y < c.y ? radii.ne : radii.se);
    // qx and qy are measured from the centre of the corner's arc. For a 30 × 20 rect with radius 6
    // and a point 3 to the left of it at mid height, qx = 18 - (15 - 6) = 9 and qy = 0 - (10 - 6)
    // = -4, so the result is 9 + 0 - 6 = 3.
    const float qx = std::fabs(p.x - c.x) - (0.5f * r.width() - radius);
    const float qy = std::fabs(p.y - c.y) - (0.5f * r.height() - radius);
    // The hypot term counts once p is past the arc's centre in x or y. The min term counts only
    // when both values are negative, where the nearer side decides.
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

TEST(Tessellate, InsideAndOutsideStrokesKeepToTheirSide) {
    const Rect r{{10.3f, 10.6f}, {40.3f, 30.6f}};
    // Square corners hold to the half pixel exactly; arcs are polygons whose
    // chords cut inside the true curve by up to a quarter of a pixel.
    for (const auto& [radii, slack] : {std::pair{CornerRadius{}, 0.0f}, std::pair{CornerRadius{6, 0, 3, 9}, 0.25f}})
        for (float ppp : {1.0f, 2.0f}) {
            // Half a pixel for the fringe, plus the room the chords need. Pixels closer to the
            // outline than this are held to neither side.
            const float half = 0.5f / ppp + slack / ppp;
            const auto inside =
                draw(Shape{RectShape{r, radii, {}, {1.5f, {200, 200, 200, 255}}, StrokeKind::Inside}}, ppp, 60, 50);
            const auto outside =
                draw(Shape{RectShape{r, radii, {}, {3.0f, {200, 200, 200, 255}}, StrokeKind::Outside}}, ppp, 60, 50);
            std::size_t painted_inside = 0, painted_outside = 0;
            for (std::uint64_t y = 0; y < inside.height; ++y) {
                for (std::uint64_t x = 0; x < inside.width; ++x) {
                    // The pixel's centre, taken back to points so that it can be compared with r.
                    const Pos2 c{(static_cast<float>(x) + 0.5f) / ppp, (static_cast<float>(y) + 0.5f) / ppp};
                    const bool beyond = distance_to(c, r, radii) > half;
                    const bool within = distance_to(c, r, radii) < -half;
                    if (inside.at(x, y).a != 0) {
                        ++painted_inside;
                        EXPECT_FALSE(beyond) << "inside stroke at " << x << "," << y << " ppp " << ppp;
                    }
                    if (outside.at(x, y).a != 0) {
                        ++painted_outside;
                        EXPECT_FALSE(within) << "outside stroke at " << x << "," << y << " ppp " << ppp;
                    }
                }
            }
            // The checks above look only at painted pixels, so an empty picture would pass them;
            // these counts rule that out.
            EXPECT_GT(painted_inside, 100u);
            EXPECT_GT(painted_outside, 100u);
        }
}

TEST(Tessellate, OpaqueFillUnderAnOpaqueInsideStrokeSharesItsRings) {
    const Rect r{{10.3f, 10.6f}, {40.3f, 30.6f}};
    const CornerRadius radii{6, 0, 3, 9};
    const Color32 fill{60, 64, 74, 255};
    const Stroke line{1.0f, {110, 160, 250, 255}};
    for (float ppp : {1.0f, 2.0f}) {
        const Shape both{RectShape{r, radii, fill, line, StrokeKind::Inside}};
        // The same picture as two shapes, the fill and then the stroke over it, which serves as
        // the reference for the joined one.
        const Shape apart{
            ShapeList{Shape{RectShape{r, radii, fill, {}}}, Shape{RectShape{r, radii, {}, line, StrokeKind::Inside}}}};
        // The fill adds no ring of its own, only the triangles inside the stroke.
        EXPECT_EQ(mesh_of(both, ppp).vertices.size(),
                  mesh_of(Shape{RectShape{r, radii, {}, line, StrokeKind::Inside}}, ppp).vertices.size());
        const auto joined = draw(both, ppp, 60, 50);
        const auto separate = draw(apart, ppp, 60, 50);
        const float half = 0.5f / ppp + 0.25f / ppp;
        for (std::uint64_t y = 0; y < joined.height; ++y) {
            for (std::uint64_t x = 0; x < joined.width; ++x) {
                const Pos2 c{(static_cast<float>(x) + 0.5f) / ppp, (static_cast<float>(y) + 0.5f) / ppp};
                // Pixels within half of the outline are compared with nothing: there the separate
                // shapes blend two fringes over each other and the joined shape only one, so their
                // alphas differ.
                const float d = distance_to(c, r, radii);
                if (d > half) {
                    EXPECT_EQ(joined.at(x, y).a, 0) << x << "," << y << " ppp " << ppp;
                }
                // Inside the edge the picture is that of the fill under the stroke.
                if (d < -half) {
                    const Color32 a = joined.at(x, y), b = separate.at(x, y);
                    // The channel subtraction is done in int, so negative differences survive for
                    // abs. A sum of up to 3 leaves room for rounding.
                    EXPECT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 3)
                        << x << "," << y << " ppp " << ppp;
                    // The target starts out transparent, so a gap between fill and stroke would
                    // show here as alpha under 255.
                    EXPECT_EQ(a.a, 255);
                }
            }
        }
        // This point is far inside the 1 point stroke, so the fill must come out unchanged.
        EXPECT_EQ(joined.at(static_cast<std::uint64_t>(25 * ppp), static_cast<std::uint64_t>(20 * ppp)), fill);
    }
}

TEST(Tessellate, MenuShadowFadesToZeroHalfTheBlurOut) {
    // The dark menu shadow: black at alpha 145, offset (0, 14), blur 34.
    const Rect menu{{50, 40}, {282, 200}};
    const Rect shadow{{menu.min.x, menu.min.y + 14}, {menu.max.x, menu.max.y + 14}};
    for (float ppp : {1.0f, 2.0f}) {
        // The fade runs across the rectangle's edge, 17 points to either side, which is half of
        // the blur of 34.
        const Mesh m = mesh_of(Shape{RectShape{shadow, CornerRadius::same(10), {0, 0, 0, 145}, {}, {}, 34.0f}}, ppp);
        float min_x = 1e9f, max_y = -1e9f;
        for (const auto& v : m.vertices) {
            min_x = std::min(min_x, v.pos.x);
            max_y = std::max(max_y, v.pos.y);
            // There are two kinds of vertex: zero alpha where the fade ends and the full colour
            // where it begins. Interpolation between them makes the fade.
            if (v.color.a == 0) continue;
            EXPECT_EQ(v.color, (Color32{0, 0, 0, 145}));
            EXPECT_GE(v.pos.x, shadow.min.x + 17 - 1e-3f);  // full strength only 17 inside the edge
        }
        EXPECT_FLOAT_EQ(min_x, shadow.min.x - 17);
        EXPECT_FLOAT_EQ(max_y, shadow.max.y + 17);
        // In pixels: nothing at 17 points beyond the rectangle, something just inside it.
        const auto px =
            draw(Shape{RectShape{shadow, CornerRadius::same(10), {0, 0, 0, 145}, {}, {}, 34.0f}}, ppp, 320, 260);
        // Halfway along the menu, (50 + 282) / 2 = 166, which is far from the rounded corners, so
        // the alpha there depends on y alone.
        const auto mid_x = static_cast<std::uint64_t>(166 * ppp);
        // The fade ends at 214 + 17 = 231, so the pixel row starting there is the first to stay
        // empty.
        EXPECT_EQ(px.at(mid_x, static_cast<std::uint64_t>((shadow.max.y + 17) * ppp)).a, 0);
        EXPECT_EQ(
            px.at(static_cast<std::uint64_t>((shadow.min.x - 17) * ppp) - 1, static_cast<std::uint64_t>(120 * ppp)).a,
            0);
        // Two points further in, at scale 1, the pixel centre is 1.5 points inside the fade's end:
        // 145 × 1.5 / 34 is about 6, low but not zero.
        EXPECT_GT(px.at(mid_x, static_cast<std::uint64_t>((shadow.max.y + 15) * ppp)).a, 0);
        // Row 120 is more than 17 points from each side of the shadow, so it has the full alpha.
        EXPECT_EQ(px.at(mid_x, static_cast<std::uint64_t>(120 * ppp)).a, 145);
    }
}

TEST(Tessellate, FullRadiiOnASquareGiveADisc) {
    for (float ppp : {1.0f, 2.0f}) {
        // The radius of 255 is limited to half the side, 10, so the four arcs meet with no
        // straight part between them.
        const Mesh m =
            mesh_of(Shape{RectShape{{{0, 0}, {20, 20}}, CornerRadius::same(255), {255, 0, 0, 255}, {}}}, ppp);
        // The distance check below would also pass for a coarse polygon, since its corners lie on
        // the circle too. This count makes sure that the two rings have more than 8 points each on
        // average.
        ASSERT_GT(m.vertices.size(), 16u);
        for (const auto& v : m.vertices) {
            const float d = (v.pos - Pos2{10, 10}).length();
            EXPECT_NEAR(d, v.color.a == 0 ? 10 + 0.5f / ppp : 10 - 0.5f / ppp, 0.02f) << ppp;
        }
    }
}

// Six shapes over two layers, four on the background and two on the popup. The tests depend on
// this layout: it gives two primitives, and the first two shapes share a layer and a clip.
std::vector<ClippedShape> busy_list() {
    ShapeBuffer buffer;
    auto& shapes = buffer.shapes;
    Painter p(buffer, LayerId::background(), {{0, 0}, {400, 300}});
    p.rect({{{10.5f, 10}, {90, 40}},
            CornerRadius{4, 8, 0, 2},
            {40, 40, 40, 255},
            {1, {90, 90, 90, 255}},
            StrokeKind::Inside});
    p.circle({50, 80}, 12.3f, {0, 120, 200, 255}, {0.7f, {255, 255, 255, 255}});
    p.path({{10, 100}, {30, 120}, {50, 100}}, false, {}, {1.42f, {200, 200, 0, 255}});
    p.line_segment({0, 0}, {100, 3}, {2, {1, 2, 3, 4}});
    Painter q(buffer, {Order::Foreground, id_of("popup")}, {{5, 5}, {200, 200}});
    q.rect({{{20, 20}, {120, 90}}, CornerRadius::same(10), {0, 0, 0, 145}, {}, {}, 34});
    q.path({{30, 30}, {60, 30}, {45, 50}}, true, {255, 255, 255, 255}, {1, {0, 0, 0, 255}});
    // shapes is a reference into buffer, so a plain return would copy the vector; the move takes
    // over its storage before buffer is destroyed.
    return std::move(shapes);
}

TEST(Tessellate, SameShapesGiveIdenticalBytesAndNoAllocationOnRepeat) {
    const auto shapes = busy_list();
    Tessellator t;
    std::vector<ClippedPrimitive> a, b;
    t.run(shapes, 2.0f, a);
    t.run(shapes, 2.0f, b);
    ASSERT_EQ(a.size(), 2u);  // one per layer
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // memcmp reads as many bytes from b as a holds, so the sizes must match first. Comparing
        // bytes is stricter than comparing floats: 0.0 and -0.0 would count as different.
        ASSERT_EQ(a[i].mesh.vertices.size(), b[i].mesh.vertices.size());
        EXPECT_EQ(std::memcmp(a[i].mesh.vertices.data(), b[i].mesh.vertices.data(),
                              a[i].mesh.vertices.size() * sizeof(Vertex)),
                  0);
        EXPECT_EQ(a[i].mesh.indices, b[i].mesh.indices);
        EXPECT_EQ(a[i].clip, b[i].clip);
    }
    // Only this last run is watched. The tessellator and a have been through the same shapes
    // already, so their storage is large enough; a first run into an empty vector would have to
    // allocate. The guard starts after the comparisons so that it covers the run alone.
    orrin::testing::AllocationGuard guard;
    t.run(shapes, 2.0f, a);
}

// Output storage outlives a pass: a smaller frame after a larger one must
// come out exactly as from fresh storage.
TEST(Tessellate, ReusedOutputAfterALargerFrameEqualsAFreshOne) {
    const auto large = busy_list();
    // Both shapes are on the background, so the small frame makes one primitive where the large
    // one made two. The surplus primitive has to disappear from out, along with the surplus
    // vertices of the first.
    const std::vector<ClippedShape> small(large.begin(), large.begin() + 2);
    Tessellator t;
    std::vector<ClippedPrimitive> out;
    t.run(large, 1.0f, out);
    t.run(small, 1.0f, out);
    const auto fresh = tessellate(small, 1.0f);
    ASSERT_EQ(out.size(), fresh.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].mesh, fresh[i].mesh) << i;
        EXPECT_EQ(out[i].clip, fresh[i].clip) << i;
    }
}

TEST(Tessellate, OpacityScalesEveryVertexColour) {
    ShapeBuffer full, faded;
    for (auto* list : {&full, &faded}) {
        Painter p(*list, LayerId::background(), {{0, 0}, {100, 100}});
        if (list == &faded) p.set_opacity(0.45f);
        p.rect({{{10.5f, 10}, {60, 40}},
                CornerRadius::same(5),
                {200, 100, 45, 255},
                {2, {90, 90, 255, 255}},
                StrokeKind::Middle});
        p.circle({50, 70}, 9, {255, 255, 255, 255}, {1.5f, {0, 0, 0, 255}});
    }
    const auto a = tessellate(full.shapes, 1.0f), b = tessellate(faded.shapes, 1.0f);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(a[0].mesh.vertices.size(), b[0].mesh.vertices.size());
    for (std::size_t i = 0; i < a[0].mesh.vertices.size(); ++i) {
        // Fading a shape's colours before tessellation must equal fading the finished vertices, to
        // the byte. A step that mixed colours into new vertex values could round differently and
        // break this.
        EXPECT_EQ(b[0].mesh.vertices[i].color, gamma_multiply(a[0].mesh.vertices[i].color, 0.45f)) << i;
        EXPECT_EQ(b[0].mesh.vertices[i].pos, a[0].mesh.vertices[i].pos);
    }
}

TEST(Tessellate, OnePrimitivePerRunOfLayerClipAndTexture) {
    const LayerId a = LayerId::background(), b{Order::Foreground, id_of("b")};
    const Rect c1{{0, 0}, {50, 50}}, c2{{0, 0}, {60, 50}};
    Mesh image;
    image.texture = {TextureKind::User, 7};
    image.vertices = {{{0, 0}, {0, 0}, {255, 255, 255, 255}},
                      {{5, 0}, {1, 0}, {255, 255, 255, 255}},
                      {{5, 5}, {1, 1}, {255, 255, 255, 255}}};
    image.indices = {0, 1, 2};
    const Shape r{RectShape{{{1, 1}, {4, 4}}, {}, {9, 9, 9, 255}, {}}};
    const std::vector<ClippedShape> shapes{
        {a, c1, r},
        {a, c1, r},
        {a, c2, r},
        {b, c2, r},
        {b, c2, Shape{image}},
        {b, c2, r},
        {b, c2, Shape{NoShape{}}},
        {b, c2, Shape{RectShape{{{5, 5}, {1, 1}}, {}, {9, 9, 9, 255}, {}}}},  // skipped: negative size
    };
    const auto prims = tessellate(shapes, 1.0f);
    ASSERT_EQ(prims.size(), 5u);
    // Two rects share layer and clip (8 vertices), a new clip starts the second run (4), a new
    // layer the third (4) and the image's texture the fourth (3). The rect after the image matches
    // the third run in everything but still starts a fifth (4), which keeps the drawing order;
    // NoShape and the inverted rect add nothing.
    const std::size_t vertices[] = {8, 4, 4, 3, 4};
    for (std::size_t i = 0; i < prims.size(); ++i) EXPECT_EQ(prims[i].mesh.vertices.size(), vertices[i]) << i;
    EXPECT_EQ(prims[3].mesh.texture, image.texture);
    EXPECT_EQ(prims[4].mesh.texture, kFontTexture);
}

TEST(Tessellate, CallerGarbageGivesSkippedOrClampedShapes) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Color32 c{100, 100, 100, 255};
    Mesh bad_index;
    bad_index.vertices = {{{0, 0}, {}, c}};
    // With a single vertex, index 1 is out of range.
    bad_index.indices = {0, 0, 1};
    const Shape cases[] = {
        Shape{RectShape{{{nan, 0}, {10, 10}}, {}, c, {1, c}}},
        Shape{RectShape{{{0, 0}, {inf, 10}}, {}, c, {1, c}}},
        Shape{RectShape{{{10, 10}, {0, 20}}, {}, c, {1, c}}},
        Shape{RectShape{{{0, 0}, {10, 4}}, CornerRadius::same(200), c, {1e30f, c}, StrokeKind::Outside}},
        Shape{RectShape{{{0, 0}, {10, 4}}, CornerRadius::same(200), c, {1e30f, c}, StrokeKind::Inside}},
        Shape{RectShape{{{0, 0}, {10, 4}}, {}, c, {0, c}, StrokeKind::Middle, nan}},
        Shape{RectShape{{{0, 0}, {1e30f, 4}}, {}, c, {2, c}, StrokeKind::Middle, 1e30f}},
        Shape{CircleShape{{5, 5}, -3, c, {1, c}}},
        Shape{CircleShape{{5, 5}, nan, c, {1, c}}},
        Shape{PathShape{{{0, 0}, {nan, 1}, {4, 4}}, true, c, {1, c}}},
        Shape{PathShape{{{0, 0}, {0, 0}, {0, 0}}, true, c, {1, c}}},
        Shape{PathShape{{{0, 0}, {3e38f, 1}}, false, c, {1, c}}},
        Shape{LineSegmentShape{{0, 0}, {0, 0}, {3, c}}},
        Shape{bad_index},
        Shape{ShapeList{Shape{CircleShape{{inf, 5}, 3, c, {}}}, Shape{RectShape{{{1, 1}, {3, 3}}, {}, c, {}}}}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The clip is infinite as well, so it cannot be what keeps bad positions out.
        const std::vector<ClippedShape> shapes{{LayerId::background(), {{-inf, -inf}, {inf, inf}}, cases[i]}};
        // A skipped shape passes by giving no primitives. Whatever does come out must be whole
        // triangles with indices in range and finite positions.
        for (const auto& prim : tessellate(shapes, 2.0f)) {
            EXPECT_EQ(prim.mesh.indices.size() % 3, 0u) << i;
            for (const auto idx : prim.mesh.indices) EXPECT_LT(idx, prim.mesh.vertices.size()) << i;
            for (const auto& v : prim.mesh.vertices) EXPECT_TRUE(v.pos.finite()) << i;
        }
    }
    // A radius above half the side is clamped: the 10 x 4 rect's ends are half circles of radius 2.
    const Mesh pill = mesh_of(Shape{RectShape{{{0, 0}, {10, 4}}, CornerRadius::same(200), c, {}}}, 1.0f);
    // The extra 0.5 is the fringe, half a pixel at scale 1, and 1e-4 allows for float rounding.
    for (const auto& v : pill.vertices) {
        EXPECT_GE(v.pos.y, -0.5f - 1e-4f);
        EXPECT_LE(v.pos.y, 4.5f + 1e-4f);
    }
}

}  // namespace
}  // namespace orrin::ulvar::gui
