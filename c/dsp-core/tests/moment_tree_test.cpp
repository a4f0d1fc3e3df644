/*
 * Checks a binary tree that stores enclosures of Bernstein moments for a frame of polynomial
 * cells. The helpers build random frames, plan and construct a tree, and compute the same
 * integrals directly in quad precision. The tests look up the block at a cell position, ask for
 * the moments of its node over a span and require each enclosure to contain the direct value.
 * Other tests fix the edge cases of spans, the bounds on value and slope, and the inputs for which
 * a build is refused.
 */
#include "orrin/dsp/periodic/moment_tree/tree.hpp"
#include "orrin/testing/allocation_guard.hpp"

#include "quad_reference.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace orrin::dsp {
namespace {

using reference::encloses;
using reference::Quad;
using I = RoundedInterval;

constexpr double kMomentTreeNaN = std::numeric_limits<double>::quiet_NaN();

// Each cell gets independent coefficients in [-2, 2), so neighbouring cells need not join
// continuously and a mix-up of cells shows in the integrals. The seed makes a frame repeatable.
std::vector<CellCoefficients> random_frame(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> coef(-2.0, 2.0);
    std::vector<CellCoefficients> cells(n);
    for (auto& cell : cells) {
        for (double& v : cell) v = coef(rng);
    }
    return cells;
}

MomentTreePlan plan_for(std::uint64_t id, std::uint64_t frames, std::uint64_t n) {
    // With leaves of 8 cells, a binary tree has 2 * (n / 8) - 1 nodes: 64 cells give 8 leaves and
    // 7 inner nodes, 15 in all.
    return {id, frames, n, 2 * (n / 8) - 1, n};
}

// Plans and builds a single frame, then moves out the tree of the first frame of the first source.
// The plan and the source carry the same id, which the builder requires.
MomentTree build_one(const std::vector<CellCoefficients>& cells) {
    const MomentTreeFrame frame(cells);
    const MomentTreeSource source{1, std::span(&frame, 1)};
    const MomentTreePlan plan = plan_for(1, 1, cells.size());
    auto trees = build_moment_trees(std::span(&plan, 1), std::span(&source, 1));
    EXPECT_TRUE(trees);
    return std::move((*trees)[0][0]);
}

// The block's function at block coordinate x in [0, 1].
Quad block_value(const std::vector<CellCoefficients>& cells, std::size_t first, std::size_t f, Quad x) {
    // The integer part of x * f selects the cell and the fraction is the position within it. For f
    // = 8 and x = 0.3 the scaled value is 2.4, so cell 2 is read at 0.4.
    Quad scaled = x * Quad(double(f));
    auto i = static_cast<std::size_t>(reference::to_double(scaled));
    // x = 1 scales to f, one past the last cell; the clamp reads the last cell at its right end
    // instead.
    if (i >= f) i = f - 1;
    return reference::poly(cells[first + i], scaled - Quad(double(i)));
}

// Integral from t0 to t1 of W((t - t0) / (t1 - t0)) B_k(t) dt for the block's
// function W (read backwards when reversed), exact cell by cell.
Quad block_span_moment(const std::vector<CellCoefficients>& cells, std::size_t first, std::size_t f, bool reversed,
                       int k, Quad t0, Quad t1) {
    Quad sum = 0;
    // The function is a single polynomial only within a cell, so each cell is integrated
    // separately. Reading backwards maps cell i onto cell f - 1 - i, so the same break points
    // serve both directions.
    for (std::size_t i = 0; i < f; ++i) {
        const Quad a = Quad(double(i)) / Quad(double(f));
        const Quad b = Quad(double(i + 1)) / Quad(double(f));
        sum += reference::integrate(a, b, [&](Quad x) {
            const Quad w = reversed ? block_value(cells, first, f, 1 - x) : block_value(cells, first, f, x);
            return w * reference::bernstein(k, t0 + (t1 - t0) * x);
        });
    }
    // The integration variable x runs over [0, 1] with t = t0 + (t1 - t0) * x, and dt contributes
    // this factor.
    return (t1 - t0) * sum;
}

TEST(MomentTree, BlocksOfASixtyFourCellFrame) {
    const MomentTree tree = build_one(random_frame(64, 1));
    EXPECT_EQ(tree.node_count(), 15u);
    EXPECT_EQ(tree.cells(), 64u);
    struct Case {
        std::size_t start, count;
        std::optional<std::size_t> node;
        std::size_t cells;
    };
    // A lookup returns the largest aligned block that starts at the given cell and fits both the
    // count and the frame. Nodes are numbered level by level: 0 covers 64 cells, 1 and 2 cover 32
    // each, 3 to 6 cover 16 and 7 to 14 cover 8. A count of 63 is too short for the root and falls
    // to node 1. Start 12 is not aligned to a leaf, so no node fits and 4 cells lead up to the
    // boundary at 16.
    for (const Case& c : {
             Case{0, 64, 0, 64},
             Case{0, 63, 1, 32},
             Case{32, 100, 2, 32},
             Case{8, 100, 8, 8},
             Case{16, 100, 4, 16},
             Case{56, 8, 14, 8},
             Case{0, 7, std::nullopt, 7},
             Case{12, 100, std::nullopt, 4},
             Case{64, 100, std::nullopt, 0},
         }) {
        const MomentBlock b = tree.block(c.start, c.count);
        EXPECT_EQ(b.node, c.node) << c.start << " " << c.count;
        EXPECT_EQ(b.cells, c.cells) << c.start << " " << c.count;
    }
}

TEST(MomentTree, ConstantFrameNodesAndHalfSpan) {
    const std::vector<CellCoefficients> ones(32, CellCoefficients{1, 0, 0, 0, 0, 0, 0, 0});
    const MomentTree tree = build_one(ones);
    for (const BernsteinMoments& node : tree.nodes()) {
        // Each of the eight Bernstein polynomials of degree 7 integrates to 1/8 over [0, 1], so a
        // constant 1 gives that moment in all nodes.
        for (int k = 0; k < 8; ++k) EXPECT_TRUE(encloses(node[k], Quad(1) / 8)) << k;
    }
    EXPECT_EQ(tree.value_bound(), 1.0);
    EXPECT_EQ(tree.slope_bound(), 0.0);
    const auto half = MomentTree::span_moments(tree.node(0), false, I::zero(), I::point(0.5));
    ASSERT_TRUE(half);
    for (int k = 0; k < 8; ++k) {
        const Quad exact = reference::integrate(0, Quad(0.5), [k](Quad t) { return reference::bernstein(k, t); });
        EXPECT_TRUE(encloses((*half)[k], exact)) << k;
    }
}

TEST(MomentTree, NodesAndSpansEncloseDirectIntegrals) {
    const std::vector<CellCoefficients> cells = random_frame(32, 2);
    const MomentTree tree = build_one(cells);
    struct Span {
        double t0, t1;
    };
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The fixed spans cover the full range, spans touching one end, interior ones, a narrow one
    // and one just short of full; random spans follow.
    std::vector<Span> spans{{0, 1}, {0, 0.3}, {0.6, 1}, {0.25, 0.75}, {0.9, 0.95}, {0.01, 0.99}};
    for (int i = 0; i < 6; ++i) {
        double a = unit(rng), b = unit(rng);
        // The two draws are sorted because a span with t0 above t1 is refused.
        spans.push_back({std::min(a, b), std::max(a, b)});
    }
    // Visits all 7 nodes of the 32-cell tree: one of 32 cells, two of 16 and four of 8.
    for (std::size_t f : {32u, 16u, 8u}) {
        for (std::size_t first = 0; first < 32; first += f) {
            const auto b = tree.block(first, f);
            ASSERT_TRUE(b.node);
            ASSERT_EQ(b.cells, f);
            for (bool reversed : {false, true}) {
                for (const Span& s : spans) {
                    const auto m =
                        MomentTree::span_moments(tree.node(*b.node), reversed, I::point(s.t0), I::point(s.t1));
                    ASSERT_TRUE(m) << s.t0 << " " << s.t1;
                    for (int k = 0; k < 8; ++k) {
                        const Quad exact = block_span_moment(cells, first, f, reversed, k, s.t0, s.t1);
                        EXPECT_TRUE(encloses((*m)[k], exact)) << "block " << first << "+" << f << " rev " << reversed
                                                              << " span [" << s.t0 << ", " << s.t1 << "] k " << k;
                    }
                }
            }
        }
    }
}

TEST(MomentTree, SpanEdgeCases) {
    const MomentTree tree = build_one(random_frame(16, 3));
    const BernsteinMoments& node = tree.node(0);
    // The full span must return the stored node unchanged, with no extra widening, and the
    // reversed one just its mirror image.
    EXPECT_EQ(*MomentTree::span_moments(node, false, I::zero(), I::point(1)), node);
    EXPECT_EQ(*MomentTree::span_moments(node, true, I::zero(), I::point(1)), node.reversed());
    // A span of zero length has moments of exactly zero rather than a tiny interval around it.
    const auto empty = MomentTree::span_moments(node, false, I::point(0.5), I::point(0.5));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, BernsteinMoments::zero());

    // A span is refused when its interval might leave [0, 1], when its ends are in reverse order,
    // or when an end is NaN.
    for (const auto& [t0, t1] :
         {std::pair{I{-0.1, 0}, I::point(1)}, std::pair{I::zero(), I{0.5, 1.1}},
          std::pair{I::point(0.7), I::point(0.6)}, std::pair{I{kMomentTreeNaN, 0}, I::point(1)}}) {
        EXPECT_FALSE(MomentTree::span_moments(node, false, t0, t1));
    }
    // A span that starts at 1 is only possible as an empty span; an uncertain
    // span ending there uses the [0, t1] placement.
    EXPECT_TRUE(MomentTree::span_moments(node, false, I{0.999, 1}, I::point(1)));

    // The guard lasts until the test ends, so both calls below must run without allocating.
    orrin::testing::AllocationGuard guard;
    (void)MomentTree::span_moments(node, false, I::point(0.2), I::point(0.7));
    (void)tree.block(0, 16);
}

TEST(MomentTree, FrameBounds) {
    const std::vector<CellCoefficients> zeros(8, CellCoefficients{});
    const FrameBounds z = frame_bounds(zeros);
    EXPECT_EQ(z.value, 0.0);
    EXPECT_EQ(z.slope, 0.0);

    std::vector<CellCoefficients> cells(8, CellCoefficients{});
    cells[3] = {1, -2, 0, 0, 0, 0, 0, 0.5};
    const FrameBounds b = frame_bounds(cells);
    // The value bound sums the absolute coefficients, 1 + 2 + 0.5, and steps up after each
    // addition. Zero coefficients add no step.
    EXPECT_EQ(b.value, step_up(step_up(1.0 + 2.0) + 0.5));
    // Coefficient k contributes k times its size to the slope: 1 * 2 and 7 * 0.5 = 3.5, each
    // stepped up, then the sum once more.
    EXPECT_EQ(b.slope, step_up(step_up(2.0) + step_up(3.5)));

    cells[5][2] = kMomentTreeNaN;
    // No finite bound can be vouched for with a NaN coefficient, so the bound becomes infinite; a
    // frame without cells is treated the same way.
    EXPECT_EQ(frame_bounds(cells).value, std::numeric_limits<double>::infinity());
    EXPECT_EQ(frame_bounds({}).slope, std::numeric_limits<double>::infinity());
}

TEST(MomentTree, BuildRefusesMismatchedPlansAndUncertifiableFrames) {
    const auto a = random_frame(16, 5);
    const auto b = random_frame(16, 6);
    const MomentTreeFrame frames[2] = {a, b};
    const MomentTreeSource source{42, frames};
    // Varies the plan while the source stays fixed, so each refusal below comes from the one field
    // that differs.
    const auto build = [&](MomentTreePlan plan) {
        return build_moment_trees(std::span(&plan, 1), std::span(&source, 1));
    };
    const auto ok = build(plan_for(42, 2, 16));
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->size(), 1u);
    ASSERT_EQ((*ok)[0].size(), 2u);
    // The two frames hold different data, so equal roots would mean that one frame had been used
    // twice.
    EXPECT_NE((*ok)[0][0].node(0), (*ok)[0][1].node(0));

    EXPECT_FALSE(build(plan_for(43, 2, 16)));  // identity
    EXPECT_FALSE(build(plan_for(42, 1, 16)));  // frame count
    EXPECT_FALSE(build(plan_for(42, 2, 8)));   // frame length
    EXPECT_FALSE(build_moment_trees({}, std::span(&source, 1)));

    auto bad = a;
    // A single NaN in the second frame refuses the whole build, even though the first frame is
    // usable.
    bad[9][4] = kMomentTreeNaN;
    const MomentTreeFrame bad_frames[2] = {a, bad};
    const MomentTreeSource bad_source{42, bad_frames};
    const MomentTreePlan plan = plan_for(42, 2, 16);
    EXPECT_FALSE(build_moment_trees(std::span(&plan, 1), std::span(&bad_source, 1)));

    // Too few planned nodes is a broken plan.
    MomentTreePlan short_plan = plan;
    // 16 cells need 2 leaves and a root, so 2 nodes are one short. This aborts instead of
    // returning a refusal.
    short_plan.nodes_per_frame = 2;
    EXPECT_DEATH(build(short_plan), "node index");
}

}  // namespace
}  // namespace orrin::dsp
