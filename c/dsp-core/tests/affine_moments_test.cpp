/*
 * Tests the eight moments of a cell while u runs from u0 to u1 as t runs from t0 to t1. Results
 * are held against Quad reference values, compared bit for bit between the scalar and vector
 * paths, and checked for overlap where two methods may rightly give different intervals. Random
 * cases use fixed seeds and most failures print the trial, so a failing case can be found again.
 * Tests that compare vector kernels skip themselves on a CPU without AVX2, and one table, built on
 * first use, serves the tests that need it.
 */
#include "orrin/base/cpu/features.hpp"
#include "orrin/dsp/periodic/affine_moments/cell.hpp"
#include "orrin/dsp/periodic/affine_moments/fast.hpp"
#include "orrin/dsp/periodic/affine_moments/gauss/rows/x86.hpp"
#include "orrin/dsp/periodic/entry/table.hpp"
#include "orrin/dsp/periodic/moment_tree/tree.hpp"
#include "orrin/testing/allocation_guard.hpp"

#include "periodic/affine_moments/gauss/frame/kernel.hpp"
#include "quad_reference.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace orrin::dsp {
namespace {

using reference::encloses;
using reference::Quad;
using I = RoundedInterval;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const AffineMomentTable& table() {
    static const AffineMomentTable t = AffineMomentTable::build();
    return t;
}

// Stricter than comparing numbers: memcmp tells 0.0 from -0.0. Two absent results count as equal,
// so a caller that needs a real result must check for one separately.
bool same_bits(const std::optional<BernsteinMoments>& a, const std::optional<BernsteinMoments>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || std::memcmp(&*a, &*b, sizeof *a) == 0;
}

// The intervals are closed, so sharing a single end is enough. A NaN end makes a comparison false
// and so counts as no overlap.
bool overlaps(I a, I b) { return a.lower <= b.upper && b.lower <= a.upper; }

// A crossing with point ends, so that the exact moments are well defined.
struct Crossing {
    CellCoefficients cell;
    double u0, u1, t0, t1;
};

Crossing random_crossing(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> coef(-3.0, 3.0);
    Crossing c{};
    for (double& v : c.cell) v = coef(rng);
    c.u0 = unit(rng);
    c.u1 = unit(rng);  // backward crossings (u1 < u0) half the time
    c.t0 = unit(rng);
    c.t1 = unit(rng);
    // Only the times are sorted. A crossing whose t0 lies after t1 is refused, as
    // InvalidInputsAreAbsent checks, while u may run in either direction.
    if (c.t0 > c.t1) std::swap(c.t0, c.t1);
    return c;
}

// Checks all eight moments against the reference at the crossing's point ends. m must therefore
// come from inputs that contain those ends, or a correct result could fail here.
void expect_encloses_crossing(const BernsteinMoments& m, const Crossing& c, const char* what) {
    for (int k = 0; k < 8; ++k) {
        const Quad exact = reference::affine_moment(c.cell, k, c.u0, c.u1, c.t0, c.t1);
        EXPECT_TRUE(encloses(m[k], exact))
            << what << " k=" << k << " [" << m[k].lower << ", " << m[k].upper << "] vs " << reference::to_double(exact);
    }
}

// Passes each end as an interval of no width, so the exact moment is a single number that the
// result has to contain.
std::optional<BernsteinMoments> moments(const Crossing& c, bool packed) {
    return cell_affine_moments(table(), c.cell, packed, I::point(c.u0), I::point(c.u1), I::point(c.t0), I::point(c.t1));
}

// ---- fast moments with the a-priori bound ----

TablePiece piece_of(const CellCoefficients& c) {
    // Only the coefficients are filled in. The value and slope bounds reach the fast path as a
    // separate argument, which bounds_of supplies.
    TablePiece p;
    p.c = c;
    return p;
}

// Treats the cell as a frame of one, so the bounds describe this cell alone and are not loosened
// by neighbours. The span only borrows c during the call.
FastMomentBounds bounds_of(const CellCoefficients& c) {
    const FrameBounds b = frame_bounds(std::span<const CellCoefficients>(&c, 1));
    return {b.value, b.slope};
}

TEST(AffineCellMoments, WholeSampleCrossingsOfSimpleCells) {
    for (bool packed : {false, true}) {
        const auto constant = cell_affine_moments(table(), {1, 0, 0, 0, 0, 0, 0, 0}, packed, I::point(0.3),
                                                  I::point(0.7), I::zero(), I::point(1));
        ASSERT_TRUE(constant);
        // A constant cell does not depend on u, so the path from 0.3 to 0.7 must not matter. Each
        // of the eight degree-7 Bernstein polynomials integrates to 1/8 over [0, 1].
        for (int k = 0; k < 8; ++k) EXPECT_TRUE(encloses((*constant)[k], Quad(1) / 8)) << k;

        const auto linear = cell_affine_moments(table(), {0, 1, 0, 0, 0, 0, 0, 0}, packed, I::zero(), I::point(1),
                                                I::zero(), I::point(1));
        ASSERT_TRUE(linear);
        // Here u equals t, and the integral of t times polynomial k is (k + 1) / (8 * 9). For k =
        // 7 that is 8/72 = 1/9, the integral of t^8.
        for (int k = 0; k < 8; ++k) EXPECT_TRUE(encloses((*linear)[k], Quad(k + 1) / 72)) << k;
    }
}

TEST(AffineCellMoments, RandomCrossingsEncloseTheExactMoments) {
    std::mt19937_64 rng(21);
    for (int trial = 0; trial < 60; ++trial) {
        Crossing c = random_crossing(rng);
        if (trial % 4 == 0) {  // whole-sample path
            c.t0 = 0;
            c.t1 = 1;
        }
        // Trials 0, 20 and 40 combine this with the whole-sample times above.
        if (trial % 5 == 0) c.u1 = c.u0;  // the phase stands still inside the cell
        const auto m = moments(c, false);
        ASSERT_TRUE(m) << trial;
        expect_encloses_crossing(*m, c, "interval");
    }
}

// The whole-sample path is for times that are exactly 0 and 1. An end that merely comes close,
// such as an interval starting at 0.9999999999999999, has to go through quadrature.
TEST(AffineCellMoments, PathChoiceIsByExactComparison) {
    const CellCoefficients cell{0.5, -1, 2, 0.25, 0, -3, 1, 0.75};
    const auto whole = cell_affine_moments(table(), cell, false, I::point(0.1), I::point(0.9), I::zero(), I::point(1));
    const auto quadrature =
        cell_affine_moments(table(), cell, false, I::point(0.1), I::point(0.9), I::zero(), I{0.9999999999999999, 1});
    ASSERT_TRUE(whole && quadrature);
    // Equal bits would suggest that the near-one end had been taken for a whole sample. The
    // overlap check then makes sure that the two methods still agree on the value.
    EXPECT_FALSE(same_bits(whole, quadrature));
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(overlaps((*whole)[k], (*quadrature)[k])) << k;

    // An empty time span encloses zero.
    const auto empty =
        cell_affine_moments(table(), cell, false, I::point(0.1), I::point(0.9), I::point(0.4), I::point(0.4));
    ASSERT_TRUE(empty);
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(encloses((*empty)[k], 0)) << k;
}

TEST(AffineCellMoments, InvalidInputsAreAbsent) {
    const CellCoefficients good{1, 2, 3, 4, 5, 6, 7, 8};
    CellCoefficients nan_cell = good;
    nan_cell[3] = kNaN;
    CellCoefficients inf_cell = good;
    inf_cell[7] = kInf;
    // These are valid ends, so each row below is refused for the one thing its label names. The
    // whole-sample rows repeat a check with times of exactly 0 and 1, because those take a
    // different path and need the same refusals.
    const I u{0.2, 0.2};
    const I t0{0.1, 0.1};
    const I t1{0.6, 0.6};
    struct Case {
        const char* what;
        CellCoefficients cell;
        I u0, u1, t0, t1;
    };
    for (bool packed : {false, true}) {
        for (const Case& c : {
                 // Several rows go wrong by the smallest margin: -1e-300 is barely below 0 and
                 // 1.0000000000000002 is the next double above 1. A range check with a tolerance
                 // would let them through.
                 Case{"nan coefficient", nan_cell, u, u, t0, t1},
                 Case{"nan coefficient, whole sample", nan_cell, u, u, I::zero(), I::point(1)},
                 Case{"infinite coefficient", inf_cell, u, u, t0, t1},
                 Case{"u0 below 0", good, I{-1e-300, 0.2}, u, t0, t1},
                 Case{"u1 above 1, whole sample", good, u, I{0.5, 1.0000000000000002}, I::zero(), I::point(1)},
                 Case{"t0 below 0", good, u, u, I{-0.1, 0.1}, t1},
                 Case{"t1 above 1", good, u, u, t0, I{0.5, 1.5}},
                 Case{"t0 after t1", good, u, u, I{0.7, 0.8}, I{0.5, 0.6}},
                 Case{"nan time", good, u, u, t0, I{kNaN, 0.5}},
             }) {
            EXPECT_FALSE(cell_affine_moments(table(), c.cell, packed, c.u0, c.u1, c.t0, c.t1))
                << c.what << " packed=" << packed;
        }
    }
}

TEST(AffineCellMoments, PackedAndScalarPathsAreBitIdentical) {
    if (!cpu_features().avx2) GTEST_SKIP() << "no AVX2";
    std::mt19937_64 rng(33);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 300; ++trial) {
        Crossing c = random_crossing(rng);
        // Keeps the whole-sample path in the comparison too; t0 and t1 are replaced by exact
        // intervals further down for the same trials.
        if (trial % 3 == 0) c.t0 = 0, c.t1 = 1;
        if (trial % 7 == 0) c.cell[trial % 8] = 0;  // exact zeros skip terms
        // Uncertain ends of various widths.
        const double w = trial % 2 ? 0.0 : std::ldexp(unit(rng), -(trial % 50));
        // Clamping matters because an end outside [0, 1] makes the call return nothing, which
        // would leave no bits to compare. In trial 0, w can be anything below 1, so u0 may cover
        // most of the range.
        const I u0 = interval_clamp(I{c.u0 - w, c.u0 + w}, 0, 1);
        const I u1 = interval_clamp(I{c.u1 - w, c.u1}, 0, 1);
        // t0 and t1 are widened upward only, which keeps t0.lower <= t1.lower after the sort in
        // random_crossing.
        const I t0 = trial % 3 == 0 ? I::zero() : I{c.t0, c.t0 + w * 0.01};
        const I t1 = trial % 3 == 0 ? I::point(1) : interval_clamp(I{c.t1, c.t1 + w}, 0, 1);
        const auto scalar = cell_affine_moments(table(), c.cell, false, u0, u1, t0, t1);
        const auto packed = cell_affine_moments(table(), c.cell, true, u0, u1, t0, t1);
        // Without this, two absent results would pass as identical.
        ASSERT_TRUE(scalar) << trial;
        EXPECT_TRUE(same_bits(scalar, packed)) << trial;
    }
    // Huge coefficients overflow inside the row kernel: both absent.
    constexpr double big = std::numeric_limits<double>::max() / 2;
    // Half the largest double is still finite, so these coefficients are valid input and the
    // failure has to come from the arithmetic itself.
    const CellCoefficients huge{big, big, big, big, big, big, big, big};
    const auto s = cell_affine_moments(table(), huge, false, I::point(0.9), I::point(1), I::point(0.1), I::point(0.9));
    const auto p = cell_affine_moments(table(), huge, true, I::point(0.9), I::point(1), I::point(0.1), I::point(0.9));
    EXPECT_FALSE(s);
    EXPECT_FALSE(p);
}

// Cells read over shared crossings through one frame cache: more crossings
// than slots (so frames are replaced and rebuilt), exact zero and one ends,
// zero cells and cells that overflow (the frame path hands those back).
TEST(AffineCellMoments, SharedFramesKeepTheScalarBits) {
    if (!cpu_features().avx2) GTEST_SKIP() << "no AVX2";
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Ends {
        I u0, u1, t0, t1;
    };
    std::vector<Ends> crossings;
    for (int i = 0; i < 7; ++i) {
        const Crossing c = random_crossing(rng);
        // The width shrinks with i, from below 2^-10 for the first crossing to below 2^-40 for the
        // seventh.
        const double w = std::ldexp(unit(rng), -(10 + 5 * i));
        crossings.push_back({interval_clamp(I{c.u0 - w, c.u0 + w}, 0, 1), I::point(c.u1), I{c.t0, c.t0 + w},
                             interval_clamp(I{c.t1, c.t1 + w}, 0, 1)});
    }
    crossings.push_back({I::zero(), I{1 - 0x1p-52, 1}, I::zero(), I{0.25, 0.25 + 0x1p-54}});  // starts at zero
    crossings.push_back({I{0, 0x1p-53}, I::point(1), I{0.75, 0.75 + 0x1p-54}, I::point(1)});  // ends at one
    crossings.push_back({I::point(0.5), I::point(0.5), I::point(0.5), I::point(0.5)});        // no width
    crossings.push_back({I::point(0.2), I::point(0.3), I::zero(), I{1e-160, 2e-160}});        // powers underflow
    crossings.push_back({I::point(0.2), I::point(0.3), I{1 - 0x1p-52, 1}, I::point(1)});      // s reaches zero
    std::vector<CellCoefficients> cells;
    for (int i = 0; i < 4; ++i) cells.push_back(random_crossing(rng).cell);
    cells.push_back({});                         // all zeros
    cells.push_back({0, 2, 0, 0, -1, 0, 0, 0});  // sparse
    constexpr double big = std::numeric_limits<double>::max() / 2;
    cells.push_back({big, big, big, big, big, big, big, big});  // overflows on most crossings

    // One cache lives through all rounds, so a frame left over from another crossing and wrongly
    // reused would show up as a difference in bits.
    AffineFrameCache frames;
    int absent = 0;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t k = 0; k < crossings.size(); ++k) {
            // Changes the visiting order from round to round. With 12 crossings, round 0 goes
            // through them in turn, round 1 visits the even ones twice, and round 2 visits 0, 3, 6
            // and 9 four times each.
            const Ends& e = crossings[(k * (round + 1)) % crossings.size()];
            // All seven cells are read on the same crossing before moving on, which is the pattern
            // that lets a frame be shared.
            for (std::size_t j = 0; j < cells.size(); ++j) {
                const auto scalar = cell_affine_moments(table(), cells[j], false, e.u0, e.u1, e.t0, e.t1);
                const auto cached = cell_affine_moments(table(), cells[j], true, e.u0, e.u1, e.t0, e.t1, &frames);
                EXPECT_TRUE(same_bits(scalar, cached)) << "round " << round << " crossing " << k << " cell " << j;
                absent += scalar ? 0 : 1;
            }
        }
    }
    // Makes sure that the overflowing cells really produced absent results, so that the hand-back
    // to the scalar path was compared as well.
    EXPECT_GT(absent, 0);
}

// Each tier's quadrature kernels straight on crossings and cells that reach
// every branch: positive and zero-touching frames, mixed-sign weights, exact
// zeros, underflowing powers, subnormal and overflowing cells, and inputs that
// are not finite or not ordered. Where a tier takes a case it must give the
// scalar bits, and every tier declines the same cases as the AVX2 kernels.
TEST(AffineCellMoments, FrameKernelsOfEveryTierKeepTheScalarBits) {
    using affine_detail::FrameKernels;
    struct Tier {
        const char* name;
        bool runs;
        FrameKernels kernels;
    };
    // AVX2 must stay first: it is the baseline that the other tier is compared with, and the loops
    // below stop at the first tier that does not run.
    const Tier tiers[] = {
        {"avx2", cpu_features().avx2, {affine_detail::gauss_frame_avx2, affine_detail::gauss_cell_avx2}},
        {"avx512f",
         cpu_tier() == CpuTier::avx512f,
         {affine_detail::gauss_frame_avx512f, affine_detail::gauss_cell_avx512f}}};
    if (!tiers[0].runs) GTEST_SKIP() << "no AVX2";
    struct Ends {
        // Unlike the Ends of the previous test, this one holds a start and a change, du and dt,
        // because the kernels are called directly in that form.
        I u0, du, t0, dt;
    };
    std::mt19937_64 rng(78);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Ends> crossings;
    for (int i = 0; i < 6; ++i) {
        const double w = std::ldexp(unit(rng), -(8 + 6 * i));
        const double u0 = unit(rng);
        const double t0 = unit(rng) * 0.5;
        // t0 stays below 0.5 and dt is about 0.5, so these times end near or below 1. du is
        // centred on zero, so u runs both forwards and backwards.
        crossings.push_back({I{u0, u0 + w}, I{unit(rng) - 0.5 - w, unit(rng) - 0.5}, I{t0, t0 + w}, I{0.5, 0.5 + w}});
    }
    // clang-format off
    crossings.push_back({I::zero(), I{1 - 0x1p-52, 1}, I::zero(), I{0.25, 0.25 + 0x1p-54}});   // first t exactly zero
    crossings.push_back({I::point(0.5), I::zero(), I::point(0.5), I::zero()});               // no width
    crossings.push_back({I::point(0.2), I::point(0.3), I::zero(), I{1e-160, 2e-160}});        // powers underflow
    crossings.push_back({I::point(0.2), I::point(0.3), I{1 - 0x1p-52, 1}, I::point(0x1p-52)}); // s reaches zero
    crossings.push_back({I::point(0.7), I::point(-0.6), I{-0.5, -0.25}, I::point(0.2)});      // t clamped to zero
    crossings.push_back({I::point(0.1), I::point(0.8), I{-1e-300, 1e-300}, I::point(0.5)});   // t straddles zero
    crossings.push_back({I{1e308, 1e308}, I{1.7e308, 1.7e308}, I::zero(), I::point(1)});     // u overflows
    crossings.push_back({I{kNaN, 0.5}, I::point(0.1), I::zero(), I::point(1)});               // NaN end
    crossings.push_back({I::point(0.5), I::point(0.1), I::zero(), I{0, kInf}});               // infinite end
    crossings.push_back({I::point(0.5), I::point(0.1), I{0.6, 0.4}, I::point(0.1)});          // not ordered
    // clang-format on
    std::vector<CellCoefficients> cells;
    for (int i = 0; i < 3; ++i) cells.push_back(random_crossing(rng).cell);
    constexpr double big = std::numeric_limits<double>::max() / 2;
    cells.push_back({});                                                             // all zeros
    cells.push_back({0, 2, 0, 0, -1, 0, 0, 0});                                      // sparse
    cells.push_back({big, big, big, big, big, big, big, big});                       // overflows
    cells.push_back({1e-310, -1e-310, 2e-310, 0, 1e-320, 3e-310, -1e-310, 1e-310});  // subnormal
    cells.push_back({1, 2, kNaN, 0, 1, 1, 1, 1});                                    // NaN coefficient
    cells.push_back({1, 2, 3, 4, 5, 6, 7, -kInf});                                   // infinite coefficient

    const GaussRule8 rule = GaussRule8::stored();
    int taken = 0;
    for (std::size_t c = 0; c < crossings.size(); ++c) {
        const Ends& e = crossings[c];
        // Lays the four intervals out flat as lower and upper pairs in the order u0, du, t0, dt.
        // The order is part of the call to the frame kernels, so a swap here would silently test
        // another crossing.
        const double ends[8] = {e.u0.lower, e.u0.upper, e.du.lower, e.du.upper,
                                e.t0.lower, e.t0.upper, e.dt.lower, e.dt.upper};
        GaussFrame frames[2];
        // Starts false for both tiers, so a tier that does not run is never taken as having built
        // a frame.
        bool built[2] = {false, false};
        for (std::size_t t = 0; t < 2 && tiers[t].runs; ++t) {
            built[t] = tiers[t].kernels.frame(&rule.nodes[0].lower, ends, frames[t]);
            if (t > 0) {
                // A hard stop, because the comparisons below make sense only if both tiers built a
                // frame or both declined.
                ASSERT_EQ(built[t], built[0]) << tiers[t].name << " crossing " << c;
                if (!built[t]) continue;
                // The arrays are compared one by one, since a memcmp of the whole struct would
                // also compare any padding bytes.
                EXPECT_EQ(std::memcmp(frames[t].u_lower, frames[0].u_lower, sizeof frames[t].u_lower), 0) << c;
                EXPECT_EQ(std::memcmp(frames[t].u_upper, frames[0].u_upper, sizeof frames[t].u_upper), 0) << c;
                EXPECT_EQ(std::memcmp(frames[t].basis_lower, frames[0].basis_lower, sizeof frames[t].basis_lower), 0)
                    << c;
                EXPECT_EQ(std::memcmp(frames[t].basis_upper, frames[0].basis_upper, sizeof frames[t].basis_upper), 0)
                    << c;
                EXPECT_EQ(frames[t].plain_basis, frames[0].plain_basis) << c;
            }
        }
        // The tiers were just found to agree, so from here on every tier that runs has a filled
        // frame for the cell kernel to read.
        if (!built[0]) continue;
        for (std::size_t j = 0; j < cells.size(); ++j) {
            const auto scalar = quadrature_moments_scalar(rule, cells[j], e.u0, e.du, e.t0, e.dt);
            bool took[2] = {false, false};
            for (std::size_t t = 0; t < 2 && tiers[t].runs; ++t) {
                BernsteinMoments m;
                took[t] =
                    tiers[t].kernels.cell(frames[t], cells[j].data(), &rule.weights[0].lower, &m.entries[0].lower);
                // Declining is allowed, but the tiers must decline the same cells. For the first
                // tier this compares a value with itself.
                EXPECT_EQ(took[t], took[0]) << tiers[t].name << " crossing " << c << " cell " << j;
                // After a refusal m holds no result to rely on, so it is compared only when the
                // kernel took the case.
                if (!took[t]) continue;
                ++taken;
                // m turns into a present optional here, so the check also fails if a kernel gives
                // a result where the scalar path has none.
                EXPECT_TRUE(same_bits(scalar, m)) << tiers[t].name << " crossing " << c << " cell " << j;
            }
        }
    }
    // Guards against passing by declining everything. There are 16 crossings and 9 cells, so a
    // tier is offered at most 144 cases.
    EXPECT_GT(taken, 40);
}

TEST(BernsteinRow, VectorGroupsFallBackToScalarBitForBit) {
    if (!cpu_features().avx2) GTEST_SKIP() << "no AVX2";
    std::mt19937_64 rng(44);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Gives an ordered, non-negative interval whose upper end exceeds the lower by less than a
    // thousandth of the scale. Unusual values are put in on purpose by the switch below.
    const auto interval = [&](double scale) {
        const double a = unit(rng) * scale;
        return I{a, a + unit(rng) * scale * 1e-3};
    };
    for (int trial = 0; trial < 400; ++trial) {
        IntervalRow8 tpow, spow, acc;
        for (int k = 0; k < 8; ++k) {
            tpow[k] = interval(1);
            spow[k] = interval(1);
            acc[k] = trial % 5 == 0 ? I::zero() : interval(1);
        }
        I wv = interval(1);
        // The row is handled in two groups of four. Cases 1 to 3 each upset one group, which has
        // to fall back to scalar work without changing the bits of either group.
        switch (trial % 6) {
            // trial is a multiple of 6 here, so trial % 8 falls on slots 0, 2, 4 and 6.
            case 0: tpow[trial % 8] = I::zero(); break;  // exact zero factor
            case 1:
                // Each factor is finite, but 1e300 * 1e300 is far beyond the largest double, about
                // 1.8e308.
                tpow[1] = I{1e300, 1e300};
                wv = I{1e300, 1e300};
                break;                            // group 0 overflows
            // Term k pairs t^k with s^(7 - k), so s power 2 belongs to k = 5, which lies in the
            // group of terms 4 to 7.
            case 2: spow[2] = I{kNaN, 1}; break;  // group 1 input not finite
            case 3: acc[6] = I{2, 1}; break;      // unordered accumulator
            case 4: wv = I::zero(); break;
            default: break;
        }
        // The call adds into its accumulator in place, so each path needs its own copy of the same
        // starting values.
        IntervalRow8 scalar = acc;
        IntervalRow8 vector = acc;
        accumulate_bernstein_row(false, tpow, spow, scalar, wv);
        accumulate_bernstein_row(true, tpow, spow, vector, wv);
        EXPECT_EQ(std::memcmp(&scalar, &vector, sizeof scalar), 0) << trial;
    }
    IntervalRow8 acc{};
    // A group may start only at slot 0 or 4; starting at 2 must abort with this message. The death
    // test runs the call in a child process, so the abort does not end the test run.
    EXPECT_DEATH(accumulate_bernstein_row_group(acc, acc, kBinomials7, acc, 2, I::point(1)), "0 or 4");
}

TEST(AffineCellMoments, NoAllocationOnEitherPath) {
    const CellCoefficients cell{0.5, -1, 2, 0.25, 0, -3, 1, 0.75};
    // Fetched before the guard exists, because building the table on first use is not what this
    // test measures.
    const AffineMomentTable& t = table();
    orrin::testing::AllocationGuard guard;
    for (bool packed : {false, true}) {
        (void)cell_affine_moments(t, cell, packed, I::point(0.1), I::point(0.9), I::zero(), I::point(1));
        (void)cell_affine_moments(t, cell, packed, I::point(0.1), I::point(0.9), I::point(0.2), I::point(0.3));
    }
    // Created under the guard, so neither setting up the cache nor filling it may allocate.
    AffineFrameCache frames;
    // Six different start times, from 0 to 0.5, make the cache build new frames rather than reuse
    // one.
    for (int i = 0; i < 6; ++i) {
        (void)cell_affine_moments(t, cell, true, I::point(0.1), I::point(0.9), I::point(0.1 * i), I::point(0.7),
                                  &frames);
    }
    (void)cell_affine_moments_fast({36, 168}, piece_of(cell), I::point(0.1), I::point(0.9), I::zero(), I::point(1));
}

TEST(FastAffineMoments, ConstantCellAndZeroCell) {
    const auto one = cell_affine_moments_fast({1, 0}, piece_of({1, 0, 0, 0, 0, 0, 0, 0}), I::point(0.5), I::point(0.5),
                                              I::zero(), I::point(1));
    ASSERT_TRUE(one);
    // Recomputes the error bound for value bound 1, slope bound 0 and exact ends, to compare with
    // the width of the result.
    const double g =
        fast_moment_error_bound(1, 0, radius_with_rounding(0), radius_with_rounding(0), 1.1102230246251568e-16, 1);
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(encloses((*one)[k], Quad(1) / 8)) << k;
        const double width = (*one)[k].upper - (*one)[k].lower;
        // The error is added on both sides, so the width is at least 2 * g. The upper limit leaves
        // 1e-16 for rounding and so catches a result that is correct but needlessly wide.
        EXPECT_GE(width, 2 * g);
        EXPECT_LE(width, 2 * g + 1e-16);
    }

    // All-zero coefficients give exact zeros, whatever the input widths.
    const auto zero = cell_affine_moments_fast({0, 0}, piece_of({}), I{0, 1}, I{0.25, 0.75}, I{0, 0.5}, I{0.2, 1});
    ASSERT_TRUE(zero);
    // Asks for exact zero, which is more than an interval that contains zero.
    for (int k = 0; k < 8; ++k) EXPECT_TRUE((*zero)[k].is_exactly_zero()) << k;
}

TEST(FastAffineMoments, AbsentInputs) {
    // The bounds 36 and 168 used below fit this cell: 1 + 2 + ... + 8 = 36 for the value, and 0 *
    // 1 + 1 * 2 + ... + 7 * 8 = 168 for the slope, with coefficients of rising powers of u on [0,
    // 1].
    const TablePiece p = piece_of({1, 2, 3, 4, 5, 6, 7, 8});
    const TablePiece nan_piece = piece_of({1, 2, kNaN, 4, 5, 6, 7, 8});
    const I u{0.5, 0.5};
    struct Case {
        const char* what;
        FastMomentBounds b;
        // A pointer lets the rows share two pieces, both of which outlive the loop.
        const TablePiece* piece;
        I u0, u1, t0, t1;
    };
    for (const Case& c : {
             // The midpoint of t0 is 0.4 and that of t1 is 0.3. The intervals overlap, so a valid
             // order exists inside them, yet the fast path works from midpoints and refuses.
             Case{"midpoints out of order", {36, 168}, &p, u, u, I{0.2, 0.6}, I{0.3, 0.3}},
             Case{"u0 below 0", {36, 168}, &p, I{-0.1, 0.5}, u, I::zero(), I::point(1)},
             Case{"t1 above 1", {36, 168}, &p, u, u, I::zero(), I{1, 1.5}},
             Case{"t0 after t1", {36, 168}, &p, u, u, I{0.7, 0.8}, I{0.5, 0.6}},
             Case{"nan coefficient", {36, 168}, &nan_piece, u, u, I::zero(), I::point(1)},
             Case{"infinite value bound", {kInf, 168}, &p, u, u, I::zero(), I::point(1)},
             Case{"nan slope bound", {36, kNaN}, &p, u, u, I::zero(), I::point(1)},
             Case{"bound overflows", {std::numeric_limits<double>::max(), 168}, &p, u, u, I::zero(), I::point(1)},
         }) {
        EXPECT_FALSE(cell_affine_moments_fast(c.b, *c.piece, c.u0, c.u1, c.t0, c.t1)) << c.what;
    }
    EXPECT_DEATH(point_mid_rad(I{2, 1}), "reversed");
}

TEST(FastAffineMoments, EncloseExactMomentsAndOverlapTheIntervalPath) {
    std::mt19937_64 rng(55);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        Crossing c = random_crossing(rng);
        if (trial % 4 == 0) c.t0 = 0, c.t1 = 1;
        // The ends are points here, so the result can be held against one exact value per moment.
        const auto fast = cell_affine_moments_fast(bounds_of(c.cell), piece_of(c.cell), I::point(c.u0), I::point(c.u1),
                                                   I::point(c.t0), I::point(c.t1));
        ASSERT_TRUE(fast) << trial;
        expect_encloses_crossing(*fast, c, "fast");

        // Uncertain inputs: still overlapping the certified interval path.
        const double w = std::ldexp(unit(rng), -20);
        const I u0 = interval_clamp(I{c.u0 - w, c.u0 + w}, 0, 1);
        const I t1 = interval_clamp(I{c.t1 - w, c.t1 + w}, 0, 1);
        const auto wide_fast =
            cell_affine_moments_fast(bounds_of(c.cell), piece_of(c.cell), u0, I::point(c.u1), I::point(c.t0), t1);
        const auto wide = cell_affine_moments(table(), c.cell, false, u0, I::point(c.u1), I::point(c.t0), t1);
        // Widened ends may be refused by either path, and an absent result leaves nothing to
        // compare.
        if (!wide_fast || !wide) continue;
        // Both intervals enclose the same set of true moments, so they must meet, though neither
        // has to contain the other.
        for (int k = 0; k < 8; ++k) EXPECT_TRUE(overlaps((*wide_fast)[k], (*wide)[k])) << trial << " " << k;
    }
}

TEST(AffineCellMoments, UncertainInputsEncloseEveryPointInside) {
    // Both paths must hold for every crossing whose ends lie in the input
    // intervals, not only for the midpoints.
    std::mt19937_64 rng(66);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        const Crossing c = random_crossing(rng);
        // Widths run from 2^-4 down to 2^-23, so both coarse and fine uncertainty are covered.
        const double w = std::ldexp(1.0, -4 - trial % 20);
        const I u0 = interval_clamp(I{c.u0 - w, c.u0 + w}, 0, 1);
        const I u1 = interval_clamp(I{c.u1 - w, c.u1 + w}, 0, 1);
        // t0 is widened downward only and t1 upward only. Every sampled t0 therefore stays at or
        // before every sampled t1, and the midpoints keep their order, which the fast path
        // requires.
        const I t0 = interval_clamp(I{c.t0 - w, c.t0}, 0, 1);
        const I t1 = interval_clamp(I{c.t1, c.t1 + w}, 0, 1);
        const auto interval = cell_affine_moments(table(), c.cell, false, u0, u1, t0, t1);
        const auto fast = cell_affine_moments_fast(bounds_of(c.cell), piece_of(c.cell), u0, u1, t0, t1);
        ASSERT_TRUE(interval) << trial;
        ASSERT_TRUE(fast) << trial;
        for (int sample = 0; sample < 4; ++sample) {
            // Sampling in Quad avoids rounding the picked point to a double, which could push it
            // past an end of a very narrow interval.
            const auto pick = [&](I x) { return Quad(x.lower) + (Quad(x.upper) - Quad(x.lower)) * Quad(unit(rng)); };
            const Quad pu0 = pick(u0), pu1 = pick(u1), pt0 = pick(t0), pt1 = pick(t1);
            for (int k = 0; k < 8; ++k) {
                // The exact moment is recomputed for each sample, as the four picked ends define a
                // new crossing.
                const Quad exact = reference::affine_moment(c.cell, k, pu0, pu1, pt0, pt1);
                EXPECT_TRUE(encloses((*interval)[k], exact)) << trial << " interval k=" << k;
                EXPECT_TRUE(encloses((*fast)[k], exact)) << trial << " fast k=" << k;
            }
        }
    }
}

TEST(FastAffineMoments, RadiusAndMidpointHelpers) {
    // Even a radius of zero grows, because the helper adds an allowance for rounding.
    EXPECT_EQ(radius_with_rounding(0), step_up(0x1p-53 + 0x1p-51));
    EXPECT_GT(radius_with_rounding(1e-10), 1e-10);
    // A point is returned as it is, with radius exactly 0 and no step up.
    const MidRad point = point_mid_rad(I::point(0.3));
    EXPECT_EQ(point.mid, 0.3);
    EXPECT_EQ(point.radius, 0.0);
    const MidRad mr = point_mid_rad(I{1, 3});
    EXPECT_EQ(mr.mid, 2);
    // Half the width of [1, 3] is exactly 1, yet the radius is still rounded up by one step.
    EXPECT_EQ(mr.radius, step_up(1.0));
    // Only the subnormal floors remain when every input is zero.
    EXPECT_EQ(fast_moment_error_bound(0, 0, 0, 0, 0, 0), 0x1p-1067);
}

}  // namespace
}  // namespace orrin::dsp
