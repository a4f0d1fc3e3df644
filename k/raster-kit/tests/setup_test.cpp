/*
 * Checks how triangles become pixel coverage, from vertex snapping through the span of a single
 * row to the colours stepped along it. The coverage tests share one walk: setup_triangle returns a
 * setup or nothing, edge_divisors prepares the divisors once, row_span gives the covered part of
 * the current row, and next_row moves the edge values down. The setup is therefore mutable state
 * that must advance together with y. Expected results are worked out by hand, by plain integer
 * division or by the reference rasteriser, and random inputs come from fixed seeds.
 */
#include "orrin/raster/mesh/setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "orrin/raster/surface.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace orrin::raster {
namespace {

namespace ref = ulvar::gui::testing;
using gui::Pos2;
using SetupTri = std::array<Pos2, 3>;
using Pixels = std::set<std::pair<std::int64_t, std::int64_t>>;

constexpr Precision kSetupPrecisions[] = {Precision::Fine, Precision::Coarse};
constexpr std::int64_t kSide = 24;
constexpr PixelClip kClip{0, 0, kSide, kSide};

// The pixels a triangle covers, walked as every kernel walks them.
Pixels coverage(const SetupTri& tri, Precision precision, const PixelClip& clip = kClip) {
    Pixels out;
    auto setup = setup_triangle(clip, tri, precision);
    if (!setup) return out;
    const auto dividers = edge_divisors(*setup);
    for (std::int64_t y = setup->y0; y < setup->y1; ++y) {
        const auto span = row_span(*setup, dividers);
        // The quotient form above and the stepped form here must agree on each row, also on there
        // being no span.
        EXPECT_EQ(narrow_row_span(*setup), span) << "row " << y;
        if (span) {
            EXPECT_LT(span->start, span->end);
            EXPECT_LE(span->end, setup->width());
            for (std::int64_t x = span->start; x < span->end; ++x) out.insert({setup->x0 + x, y});
        }
        // Runs for rows without a span as well. Skipping it there would test the following rows
        // with the edge values of an earlier one.
        setup->next_row();
    }
    return out;
}

ref::Precision to_ref(Precision p) { return p == Precision::Fine ? ref::Precision::Fine : ref::Precision::Coarse; }

ref::PreparedMesh one_triangle(const SetupTri& tri, const std::array<gui::Color32, 3>& colors) {
    ref::PreparedMesh mesh{gui::kFontTexture, {0, 1, 2}, {}, {}, {}};
    for (std::size_t i = 0; i < 3; ++i) mesh.vertices.push_back({tri[i], {0.0f, 0.0f}, colors[i]});
    return mesh;
}

// A random triangle in the accepted winding, its corners on a quarter-pixel
// grid half the time (so that pixel centres fall on edges).
SetupTri random_triangle(std::mt19937_64& rng) {
    auto coordinate = [&]() {
        // rng() % 113 minus 8 gives -8 to 104 quarter pixels, so -2 to 26 pixels like the other
        // branch, two beyond the clip at both ends. A draw of 10 gives 2 / 4 = 0.5, the centre of
        // pixel 0.
        if (rng() % 2 == 0) return static_cast<float>(static_cast<int>(rng() % (4 * kSide + 17)) - 8) / 4.0f;
        return std::uniform_real_distribution<float>(-2.0f, kSide + 2.0f)(rng);
    };
    SetupTri t{{{coordinate(), coordinate()}, {coordinate(), coordinate()}, {coordinate(), coordinate()}}};
    // Twice the signed area: (0,0), (4,0), (0,4) gives 4 × 4 - 0 = 16, the accepted winding. A
    // negative value is turned round by swapping two corners. A zero area is left as it is, so
    // callers must cope with triangles that have no setup.
    const float cross = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
    if (cross < 0.0f) std::swap(t[1], t[2]);
    return t;
}

// The centre of pixel (x, y) lies on the diagonal when x + y = 3. The first triangle takes x + y ≤
// 3, which is 4 + 3 + 2 + 1 = 10 pixels, and the second the other 6. Sizes that add up to the
// union's 16 rule out both overlap and gaps.
TEST(TriangleSetup, SquareSplitOnItsDiagonalCoversEachPixelOnce) {
    const SetupTri first{{{0, 0}, {4, 0}, {0, 4}}}, second{{{0, 4}, {4, 0}, {4, 4}}};
    for (Precision p : kSetupPrecisions) {
        const Pixels a = coverage(first, p), b = coverage(second, p);
        EXPECT_EQ(a.size(), 10u);
        EXPECT_EQ(b.size(), 6u);
        Pixels all = a;
        all.insert(b.begin(), b.end());
        EXPECT_EQ(all.size(), 16u);
        for (std::int64_t i = 0; i < 4; ++i) EXPECT_TRUE(a.contains({i, 3 - i})) << "diagonal centre " << i;
    }
}

TEST(TriangleSetup, CentresOnTopAndLeftEdgesAreOutside) {
    // Top edge y = 0.5, left edge x = 0.5, and the diagonal x + y = 4 (a bottom
    // and right edge) through pixel centres.
    const SetupTri t{{{0.5f, 0.5f}, {3.5f, 0.5f}, {0.5f, 3.5f}}};
    for (Precision p : kSetupPrecisions) {
        EXPECT_EQ(coverage(t, p), (Pixels{{1, 1}, {2, 1}, {1, 2}}));
    }
}

TEST(TriangleSetup, SnapsTowardsZero) {
    // Vertex 2 at the origin: edge 1 (vertex 2 to vertex 0) steps per row by
    // the scale times vertex 0's snapped x.
    const struct {
        float x;
        Precision precision;
        std::int64_t snapped;
    } cases[] = {{-0.3f, Precision::Fine, -76}, {-0.3f, Precision::Coarse, -1}, {0.3f, Precision::Coarse, 1}};
    for (const auto& c : cases) {
        // Vertex 2 has x = 0, so the x difference of edge 1 is vertex 0's snapped x alone. At
        // Fine, -0.3 × 256 = -76.8 becomes -76, not -77. The two Coarse cases show the same
        // magnitude on both sides of 0.
        const auto s = setup_triangle(kClip, {{{c.x, 0}, {4, 0}, {0, 4}}}, c.precision);
        ASSERT_TRUE(s) << c.x;
        EXPECT_EQ(s->edges[1].step_y, subpixel_scale(c.precision) * c.snapped) << c.x;
    }
}

TEST(TriangleSetup, UncoverableTrianglesGiveNoSetup) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        SetupTri tri;
    };
    // In the second case 0.001 × 256 = 0.256 snaps to 0 and the area vanishes. In the sixth, 2e15
    // × 256 is about 5.1e17 units, far above 2^52 (about 4.5e15). In the last, the right end at
    // -0.6 lies left of the clip's 0, so the box has no columns.
    const Case cases[] = {
        {"collinear", {{{0, 0}, {2, 2}, {4, 4}}}},
        {"collinear after snapping", {{{0, 0}, {4, 0}, {2, 0.001f}}}},
        {"reversed winding", {{{0, 0}, {0, 4}, {4, 0}}}},
        {"NaN vertex", {{{0, 0}, {4, 0}, {nan, 4}}}},
        {"infinite vertex", {{{0, 0}, {inf, 0}, {0, 4}}}},
        {"beyond 2^52 units", {{{0, 0}, {2e15f, 0}, {0, 4}}}},
        {"outside the clip", {{{30, 30}, {34, 30}, {30, 34}}}},
        {"box collapsed by the clip", {{{-8, 2}, {-0.6f, 2}, {-8, 6}}}},
    };
    for (const Case& c : cases) {
        for (Precision p : kSetupPrecisions) EXPECT_EQ(setup_triangle(kClip, c.tri, p), std::nullopt) << c.name;
    }
    // A valid triangle on the same clip shows that the clip is not what rejects the cases above.
    // Its legs are 4 × 256 = 1024 units, so twice its area is 1024 × 1024, and inv_area is the
    // reciprocal.
    const auto s = setup_triangle(kClip, {{{0, 0}, {4, 0}, {0, 4}}}, Precision::Fine);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->x0, 0);
    EXPECT_EQ(s->x1, 4);
    EXPECT_EQ(s->inv_area, 1.0f / (1024.0f * 1024.0f));
}

TEST(TriangleSetup, EdgesBeyond64BitsGiveNothing) {
    // Vertices at ±2^52 units (snapped, in range) over a box of 2^40 pixels:
    // the edge values leave 64 bits.
    constexpr float big = 17592186044416.0f;  // 2^44 px
    constexpr std::int64_t side = std::int64_t{1} << 40;
    // The legs are 2^53 units long and the clip starts 2^52 units from the corner, so an edge
    // value reaches about 2^53 × 2^52 = 2^105.
    EXPECT_EQ(setup_triangle({0, 0, side, side}, {{{-big, -big}, {big, -big}, {-big, big}}}, Precision::Fine),
              std::nullopt);
    const auto small = setup_triangle(kClip, {{{0, 0}, {4, 0}, {0, 4}}}, Precision::Fine);
    ASSERT_TRUE(small);
    // Edge e lies opposite vertex e, so edge 0 runs from (4, 0) to (0, 4): 1024 units down, which
    // costs 256 × 1024 per pixel to the right. A bias of -1 turns an edge value of 0 into -1 and
    // so puts centres on left and top edges outside; a bias of 0 keeps such centres inside.
    EXPECT_EQ(small->edges[0].step_x, -256 * 1024);
    EXPECT_EQ(small->edges[1].bias, -1);  // upwards
    EXPECT_EQ(small->edges[2].bias, -1);  // horizontal to larger x
    EXPECT_EQ(small->edges[0].bias, 0);   // downwards
}

// An edge has value d at the row's first pixel and gains a with each pixel; pixel x is covered
// when d + a × x ≥ 0 for all three edges. Positive steps bound the start, negative ones the end,
// and a zero step accepts or rejects the row as a whole.
TEST(RowSpan, RunsFromExactFloors) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::array<std::int64_t, 3> d, a;
        std::int64_t width;
        std::optional<RowSpan> want;
    };
    // With d = -5 and a = 2, pixel 2 has -1 and pixel 3 has 1, so the span starts at 3. With d = 5
    // and a = -2, pixel 2 has 1 and pixel 3 has -1, so it ends before 3.
    const Case cases[] = {
        {"no edge limits", {0, 5, 9}, {0, 3, 1}, 10, RowSpan{0, 10}},
        {"step 0 outside skips the row", {-1, 5, 9}, {0, 3, 1}, 10, std::nullopt},
        {"outside, moving away", {-1, 5, 9}, {-4, 3, 1}, 10, std::nullopt},
        {"start at ceil(5 / 2)", {-5, 0, 0}, {2, 0, 0}, 10, RowSpan{3, 10}},
        {"start at exactly 3", {-6, 0, 0}, {2, 0, 0}, 10, RowSpan{3, 10}},
        {"end after floor(5 / 2)", {5, 0, 0}, {-2, 0, 0}, 10, RowSpan{0, 3}},
        {"a value of 0 is covered", {4, 0, 0}, {-2, 0, 0}, 10, RowSpan{0, 3}},
        {"start and end meet", {-4, 4, 0}, {2, -2, 0}, 10, RowSpan{2, 3}},
        {"start past end", {-5, 4, 0}, {2, -2, 0}, 10, std::nullopt},
        {"start beyond the row", {-50, 0, 0}, {2, 0, 0}, 10, std::nullopt},
        {"quotient 2^63 does not wrap", {kMin, 0, 0}, {1, 0, 0}, 10, std::nullopt},
        {"end quotient 2^63 - 1", {kMax, 0, 0}, {-1, 0, 0}, 10, RowSpan{0, 10}},
        {"divisor 2^63", {kMax, 0, 0}, {kMin, 0, 0}, 10, RowSpan{0, 1}},
    };
    for (const Case& c : cases) {
        const std::array<EdgeDivisor, 3> dividers{EdgeDivisor::for_step(c.a[0]), EdgeDivisor::for_step(c.a[1]),
                                                  EdgeDivisor::for_step(c.a[2])};
        EXPECT_EQ(row_span(c.d, c.a, dividers, c.width), c.want) << c.name;
        // The stepped form needs value + width × step within 64 bits.
        bool steppable = true;
        for (std::size_t e = 0; e < 3; ++e) {
            // Computed in 128 bits because the sum itself may overflow 64. The value changes
            // evenly along the row, so if both ends fit, everything between them does. Only the
            // "divisor 2^63" case drops out, with 2^63 - 1 - 10 × 2^63.
            const __int128 last = static_cast<__int128>(c.d[e]) + static_cast<__int128>(c.a[e]) * c.width;
            steppable = steppable && last >= kMin && last <= kMax;
        }
        if (steppable) {
            EXPECT_EQ(narrow_row_span(c.d, c.a, c.width), c.want) << c.name << " (stepped)";
        }
    }
}

// Seeded triangles: the pixels covered are the ones the reference rasteriser
// fills, and the colour plane, stepped as kernels step it, gives its bytes.
TEST(TriangleSetup, RandomTrianglesMatchReferenceCoverageAndColours) {
    std::mt19937_64 rng(24108);
    const ref::TextureStore white = ref::white_font_store();
    // The span shader's byte of a plane value (as the reference turns it).
    auto byte = [](float x) -> std::uint32_t {
        if (x > 1.0f) return 255;
        // std::max returns its first argument when the comparison is false, so with 0.0f first a
        // NaN becomes 0. Other values are rounded: 0.5 gives 127.5 + 0.5 = 128.
        return static_cast<std::uint32_t>(std::clamp(std::max(0.0f, x) * 255.0f + 0.5f, 0.0f, 255.0f));
    };
    std::size_t covered = 0;
    for (int n = 0; n < 1500; ++n) {
        const SetupTri tri = random_triangle(rng);
        const Precision p = kSetupPrecisions[n % 2];
        std::array<gui::Color32, 3> colors;
        std::array<std::array<float, 4>, 3> units;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto c = static_cast<std::uint32_t>(rng());
            // Opaque corners keep the packed word of a covered pixel nonzero, so 0 in the buffer
            // means not covered, which the count below relies on.
            colors[i] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                         static_cast<std::uint8_t>(c >> 16), 255};
            units[i] = {colors[i].r / 255.0f, colors[i].g / 255.0f, colors[i].b / 255.0f, 1.0f};
        }
        if (colors[0] == colors[1] && colors[1] == colors[2]) colors[2].r ^= 1;
        ref::Surface target(kSide, kSide);
        ref::rasterize_mesh(white, target, gui::Rect{{0, 0}, {kSide, kSide}}, one_triangle(tri, colors), 0, 0,
                            to_ref(p));
        std::vector<std::uint32_t> mine(kSide * kSide, 0);
        if (auto setup = setup_triangle(kClip, tri, p)) {
            const auto dividers = edge_divisors(*setup);
            // Made before the first next_row, while the setup still stands on its top row; from
            // then on both advance together, also past rows without a span.
            AttributePlane plane = color_plane(*setup, units);
            for (std::int64_t y = setup->y0; y < setup->y1; ++y) {
                if (const auto span = row_span(*setup, dividers)) {
                    plane.start_run(span->start);
                    for (std::int64_t x = setup->x0 + span->start; x < setup->x0 + span->end; ++x) {
                        mine[static_cast<std::size_t>(y * kSide + x)] =
                            pack_pixel(byte(plane.current[0]), byte(plane.current[1]), byte(plane.current[2]),
                                       byte(plane.current[3]));
                        plane.next_pixel();
                    }
                }
                setup->next_row();
                plane.next_row();
            }
        }
        covered += static_cast<std::size_t>(std::count_if(mine.begin(), mine.end(), [](auto v) { return v != 0; }));
        for (std::size_t i = 0; i < mine.size(); ++i) {
            ASSERT_EQ(mine[i], testing::to_pixel(target.pixels[i]))
                << "triangle " << n << " (" << tri[0].x << "," << tri[0].y << ") (" << tri[1].x << "," << tri[1].y
                << ") (" << tri[2].x << "," << tri[2].y << ") pixel " << i;
        }
    }
    EXPECT_GT(covered, 10000u);
}

// Seeded pairs sharing an edge in opposite directions never cover a pixel
// twice; a centre on the shared edge, away from its ends, belongs to one.
TEST(TriangleSetup, SharedEdgesCoverNoPixelTwice) {
    std::mt19937_64 rng(2024);
    int on_edge = 0;
    for (int n = 0; n < 3000; ++n) {
        SetupTri first = random_triangle(rng);
        const bool centred = n % 2 == 0;
        if (centred) {  // the shared edge through pixel centres
            for (int i = 0; i < 2; ++i) {
                first[i] = {static_cast<float>(rng() % kSide) + 0.5f, static_cast<float>(rng() % kSide) + 0.5f};
            }
        }
        const Pos2 a = first[0], b = first[1];
        auto side = [&](Pos2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
        if (side(first[2]) <= 0.0f) continue;
        // The second triangle runs along the shared edge from b to a, so its winding is accepted
        // only if its third corner has a negative side value. Reflecting c to a + b - c negates
        // that value; a zero stays zero, and the check after it skips the pair.
        SetupTri second{{b, a, random_triangle(rng)[0]}};
        // Through the middle of ab onto the other side.
        if (side(second[2]) >= 0.0f) second[2] = {a.x + b.x - second[2].x, a.y + b.y - second[2].y};
        if (side(second[2]) >= 0.0f) continue;
        for (Precision p : kSetupPrecisions) {
            const Pixels one = coverage(first, p), two = coverage(second, p);
            for (const auto& px : one) ASSERT_FALSE(two.contains(px)) << "triangle pair " << n;
            // Ownership is checked at 256 units per pixel, where a half-pixel corner is 128 whole
            // units and snapping leaves the shared edge in place.
            if (!centred || p != Precision::Fine) continue;
            // Centres strictly inside segment ab, in doubled integer units.
            const auto ax = static_cast<std::int64_t>(2 * a.x), ay = static_cast<std::int64_t>(2 * a.y);
            const auto bx = static_cast<std::int64_t>(2 * b.x), by = static_cast<std::int64_t>(2 * b.y);
            for (std::int64_t y = 0; y < kSide; ++y) {
                for (std::int64_t x = 0; x < kSide; ++x) {
                    const std::int64_t cx = 2 * x + 1, cy = 2 * y + 1;
                    if ((bx - ax) * (cy - ay) != (by - ay) * (cx - ax)) continue;
                    // The projection on ab, scaled by its length: 0 is a, len is b. The ends are
                    // left out because the triangles' other edges also decide there, and a centre
                    // may belong to neither.
                    const std::int64_t t = (cx - ax) * (bx - ax) + (cy - ay) * (by - ay);
                    const std::int64_t len = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
                    if (t <= 0 || t >= len) continue;
                    ++on_edge;
                    EXPECT_EQ(one.contains({x, y}) + two.contains({x, y}), 1)
                        << "pair " << n << " centre " << x << "," << y;
                }
            }
        }
    }
    EXPECT_GT(on_edge, 50);
}

TEST(EdgeDivisor, EqualsDivisionOnEdgesAndRandomValues) {
    std::vector<std::uint64_t> divisors = {1,
                                           2,
                                           3,
                                           5,
                                           7,
                                           10,
                                           255,
                                           256,
                                           257,
                                           641,
                                           6700417,
                                           0xFFFFFFFFu,
                                           0x100000000u,
                                           0x100000001u,
                                           (1ull << 63) - 1,
                                           1ull << 63,
                                           (1ull << 63) + 1,
                                           ~0ull - 1,
                                           ~0ull};
    for (int b = 0; b < 64; ++b) divisors.push_back(1ull << b);
    for (int b = 2; b < 64; ++b) divisors.push_back((1ull << b) - 1);
    for (const std::uint64_t d : divisors) {
        const EdgeDivisor divider(d);
        // For large d these sums wrap: with d = 2^64 - 1, d + 1 is 0. The check still holds, as
        // the expected n / d uses the same wrapped n.
        const std::uint64_t dividends[] = {0,     1,         2,         d - 1,       d,
                                           d + 1, 2 * d - 1, 2 * d,     1ull << 63,  (1ull << 63) - 1,
                                           ~0ull, ~0ull - 1, ~0ull - d, 0xFFFFFFFFu, 0x100000000u};
        for (const std::uint64_t n : dividends) ASSERT_EQ(divider.divide(n), n / d) << n << " / " << d;
    }
    // A step of 0 gets divisor 1, so an edge without a step along x still has a usable divider.
    // The magnitude of the smallest step, 2^63, fits only the unsigned type.
    EXPECT_EQ(EdgeDivisor::for_step(0).divisor(), 1u);
    EXPECT_EQ(EdgeDivisor::for_step(-7).divisor(), 7u);
    EXPECT_EQ(EdgeDivisor::for_step(std::numeric_limits<std::int64_t>::min()).divisor(), 1ull << 63);

    std::mt19937_64 rng(24108);
    for (int i = 0; i < 1000; ++i) {
        // The random shift spreads values over all bit lengths instead of crowding them near 2^64,
        // and max keeps the divisor from being 0.
        const std::uint64_t d = std::max<std::uint64_t>(1, rng() >> (rng() % 64));
        const EdgeDivisor divider(d);
        for (int k = 0; k < 1000; ++k) {
            const std::uint64_t n = rng() >> (rng() % 64);
            ASSERT_EQ(divider.divide(n), n / d) << n << " / " << d;
        }
    }
}

TEST(EdgeDivisorDeath, ZeroDivisorStops) { EXPECT_DEATH(EdgeDivisor(0), "assertion failed: divisor > 0"); }

}  // namespace
}  // namespace orrin::raster
