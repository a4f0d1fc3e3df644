/*
 * Runs small meshes through testing::prepared_mesh and checks the copy that comes back: positions
 * scaled, channels swapped on request, bounds measured, triangles turned to one winding. Meshes
 * whose indices do not fit their vertices must give nothing at all. The winding and refusal tests
 * run the same mesh through ref::prepare_mesh too, so the two preparations have to agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orrin/raster/mesh/mesh.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace orrin::raster {
namespace {

namespace ref = ulvar::gui::testing;
using gui::Color32;
using gui::Mesh;
using gui::Vertex;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPrepareNaN = std::numeric_limits<float>::quiet_NaN();

// Indices go in unchecked, which lets the refusal tests build invalid meshes. The three colour
// channels differ, so a swap of red and blue shows.
Mesh mesh_of(std::vector<gui::Pos2> positions, std::vector<std::uint32_t> indices) {
    Mesh m;
    m.indices = std::move(indices);
    for (gui::Pos2 p : positions) m.vertices.push_back({p, {0.25f, 0.75f}, {0x10, 0x20, 0x30, 0xFF}});
    return m;
}

// Bounds are measured after scaling: the least x is -3 × 2 = -6 and the least y is -7 × 2 = -14.
TEST(PrepareMesh, ScalesSwapsAndMeasures) {
    const Mesh m = mesh_of({{10, 20}, {-3, 5}, {4, -7}}, {0, 1, 2});
    const auto plain = testing::prepared_mesh(m, false, 2.0f);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->mesh.vertices[0].pos, (gui::Pos2{20, 40}));
    EXPECT_EQ(plain->mesh.vertices[0].uv, (gui::Pos2{0.25f, 0.75f}));  // texture coordinates unchanged
    EXPECT_EQ(plain->mesh.vertices[0].color, (Color32{0x10, 0x20, 0x30, 0xFF}));
    EXPECT_EQ(plain->bounds, (gui::Rect{{-6, -14}, {20, 40}}));
    EXPECT_EQ(plain->mesh.texture, m.texture);
    const auto swapped = testing::prepared_mesh(m, true, 2.0f);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->mesh.vertices[0].color, (Color32{0x30, 0x20, 0x10, 0xFF}));
}

// Each coordinate is taken on its own: (NaN, 9) still raises max y to 9, and (3, NaN) raises max x
// to 3. With no vertex the box keeps its inverted start, min above max.
TEST(PrepareMesh, BoxKeepsNaNOutAndTakesInfinity) {
    constexpr float kLargest = 3.4028235e38f;
    struct Case {
        const char* name;
        std::vector<gui::Pos2> positions;
        gui::Rect want;
    };
    const Case cases[] = {
        {"no vertex", {}, {{kLargest, kLargest}, {-kLargest, -kLargest}}},
        {"NaN leaves the box", {{1, 2}, {kPrepareNaN, 9}, {3, kPrepareNaN}}, {{1, 2}, {3, 9}}},
        {"infinity makes it infinite", {{1, 2}, {kInf, -kInf}}, {{1, -kInf}, {kInf, 2}}},
    };
    for (const Case& c : cases) {
        const auto p = testing::prepared_mesh(mesh_of(c.positions, {}), false, 1.0f);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->bounds, c.want) << c.name;
    }
}

TEST(PrepareMesh, TurnsEveryTriangleToOneWindingAsTheReference) {
    // Accepted, reversed, reversed, collinear (kept), NaN (kept), reversed.
    const Mesh m = mesh_of({{0, 0}, {4, 0}, {0, 4}, {2, 2}, {kPrepareNaN, 1}},
                           {0, 1, 2, 0, 2, 1, 0, 3, 1, 2, 1, 3, 0, 1, 4, 1, 0, 3});
    const auto p = testing::prepared_mesh(m, false, 1.0f);
    ASSERT_TRUE(p);
    // A reversed triangle has its last two indices exchanged and keeps its first. For (0, 3, 1)
    // the cross product is 2 × 0 - 2 × 4 = -8, so it becomes (0, 1, 3).
    EXPECT_EQ(p->mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 2, 0, 1, 3, 2, 1, 3, 0, 1, 4, 1, 3, 0}));
    const auto r = ref::prepare_mesh(m, 1.0f);
    ASSERT_TRUE(r);
    EXPECT_EQ(p->mesh.indices, r->indices);
    for (std::size_t t = 0; t < p->mesh.indices.size(); t += 3) {
        const auto& v = p->mesh.vertices;
        const gui::Pos2 a = v[p->mesh.indices[t]].pos, b = v[p->mesh.indices[t + 1]].pos,
                        c = v[p->mesh.indices[t + 2]].pos;
        const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // Written as "not below zero" because the cross product of triangle 4 is NaN, which would
        // fail a check for zero or more.
        EXPECT_FALSE(cross < 0.0f) << "triangle " << t / 3;
    }
}

TEST(PrepareMesh, MeshesOutsideTheirVerticesAreRefusedAsTheReference) {
    // One bad index refuses the whole mesh, even when the triangle before it is valid, as in the
    // second case.
    const Mesh cases[] = {
        mesh_of({{0, 0}, {1, 0}, {0, 1}}, {0, 1, 3}),  // index at the vertex count
        mesh_of({{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2, 0xFFFFFFFFu, 0, 1}),
        mesh_of({{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2, 0}),  // not whole triangles
        mesh_of({}, {0, 0, 0}),
    };
    for (const Mesh& m : cases) {
        EXPECT_FALSE(testing::prepared_mesh(m, false, 1.0f));
        EXPECT_FALSE(ref::prepare_mesh(m, 1.0f));
    }
}

}  // namespace
}  // namespace orrin::raster
