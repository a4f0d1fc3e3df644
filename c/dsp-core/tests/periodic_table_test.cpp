/*
 * Checks piecewise polynomial tables built from one cycle of samples, and the value ranges they
 * report for stretches of phase. Samples go through from_samples into eight-coefficient pieces,
 * which horner and table_at evaluate independently of the range code. Range queries are then
 * compared with those values, with each other at a cycle end, and with the fallback that FrameGrid
 * supplies when a query has no answer. The last test covers the preconditions that stop the
 * process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "orrin/dsp/periodic/entry/table.hpp"
#include "orrin/dsp/periodic/frames/grid.hpp"

namespace orrin::dsp {
namespace {

constexpr double kPeriodicTableNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Evaluates a piece at u, the distance from its left sample in units of the sample spacing. At u =
// 0 the result is exactly c[0], because the other coefficients are multiplied out by zero.
double horner(const TablePiece& p, double u) {
    double r = p.c[7];
    for (int k = 6; k >= 0; --k) r = r * u + p.c[static_cast<std::size_t>(k)];
    return r;
}

// The table's value at a phase in cycles, as a renderer would evaluate it.
double table_at(const PeriodicTable& t, double phase) {
    const double n = static_cast<double>(t.size());
    // Subtracting the floor wraps negative phases as well: with 64 pieces, -0.25 becomes 0.75 and
    // selects piece 48 at u = 0.
    double pos = (phase - std::floor(phase)) * n;
    auto i = static_cast<std::size_t>(pos);
    // For a tiny negative phase the subtraction rounds to 1.0, so pos equals n. The clamp keeps
    // the index in bounds and evaluates the last piece at u = 1 instead.
    if (i >= t.size()) i = t.size() - 1;
    return horner(t.pieces()[i], pos - static_cast<double>(i));
}

std::vector<double> waveform(std::size_t n) {
    std::vector<double> x(n);
    for (std::size_t j = 0; j < n; ++j) {
        const double t = kTwoPi * static_cast<double>(j) / static_cast<double>(n);
        x[j] = std::sin(t) + 0.3 * std::cos(3 * t) + 0.1;
    }
    return x;
}

// Row s must be 1 at node s - 3 and 0 at the other seven nodes, so row 3 belongs to the piece's
// own left sample at node 0. A piece is then the sum of rows weighted by the samples. The constant
// terms must add up to 1, or a constant signal would be scaled.
TEST(StencilBasis, RowsAreTheLagrangeBasisOfTheNodes) {
    double column0 = 0.0;
    for (std::size_t s = 0; s < 8; ++s) {
        const auto row = stencil_basis_row(s);
        TablePiece p;
        p.c = row;
        column0 += row[0];
        for (int node = -3; node <= 4; ++node) {
            // Outside [0, 1] the evaluation only serves to check the polynomial.
            double r = row[7];
            for (int k = 6; k >= 0; --k) r = r * node + row[static_cast<std::size_t>(k)];
            EXPECT_NEAR(r, node == static_cast<int>(s) - 3 ? 1.0 : 0.0, 1e-12) << s << " " << node;
        }
    }
    EXPECT_NEAR(column0, 1.0, 1e-15);
}

TEST(PeriodicTable, PiecesInterpolateTheSamplesAndJoin) {
    for (std::size_t n : {8u, 64u}) {
        std::vector<double> x(n);
        for (std::size_t j = 0; j < n; ++j) x[j] = std::sin(kTwoPi * double(j) / double(n));
        const auto table = PeriodicTable::from_samples(n, x);
        ASSERT_EQ(table.size(), n);
        for (std::size_t j = 0; j < n; ++j) {
            const TablePiece& p = table.pieces()[j];
            // Exact equality is meant here: the left sample is stored as the constant term without
            // rounding. The right end is reached by summing all eight coefficients, so it gets a
            // tolerance.
            EXPECT_EQ(p.c[0], x[j]);
            // The modulo makes the last piece end on sample 0, which closes the cycle.
            EXPECT_NEAR(horner(p, 1.0), x[(j + 1) % n], 1e-14) << n << " " << j;
            // Eight double coefficients fill 64 bytes, so this alignment keeps a piece's
            // coefficients from straddling a 64-byte boundary.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&p) % 64, 0u);
        }
    }
    // Between the samples the pieces follow a smooth waveform closely.
    const std::size_t n = 64;
    const auto table = PeriodicTable::from_samples(n, waveform(n));
    for (double phase = 0.0; phase < 1.0; phase += 0.0037) {
        const double t = kTwoPi * phase;
        EXPECT_NEAR(table_at(table, phase), std::sin(t) + 0.3 * std::cos(3 * t) + 0.1, 1e-7) << phase;
    }
}

TEST(PeriodicTable, ConstantSignalGivesNarrowRanges) {
    const std::vector<double> x(16, 0.7);
    const auto table = PeriodicTable::from_samples(16, x);
    for (const TablePiece& p : table.pieces()) {
        EXPECT_EQ(p.c[0], 0.7);
        // The higher coefficients are differences that cancel only up to rounding, hence a small
        // bound and not zero.
        for (std::size_t k = 1; k < 8; ++k) EXPECT_LT(std::abs(p.c[k]), 1e-14);
    }
    const ValueRange whole = table.cycle_range();
    EXPECT_LE(whole.lower, 0.7);
    EXPECT_GE(whole.upper, 0.7);
    EXPECT_LT(whole.upper - whole.lower, 1e-13);
    // With 16 pieces this covers positions 1.6 to 3.2 of cycle 5, that is pieces 1 to 3, which is
    // few enough to get an answer.
    const auto part = table.range_over_phase(5.1, 5.2);
    ASSERT_TRUE(part);
    EXPECT_LT(part->upper - part->lower, 1e-13);
}

TEST(PeriodicTable, RangesContainEveryValueOverTheQuery) {
    const std::size_t n = 64;
    const auto table = PeriodicTable::from_samples(n, waveform(n));
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> where(-3.0, 3.0);
    // A width below 2.9 pieces can start late in one piece and still end in the fourth, for
    // example from 0.9 to 3.8, so nearly all queries stay within the limit of four.
    std::uniform_real_distribution<double> width(0.0, 2.9 / 64);
    int present = 0;
    for (int k = 0; k < 2000; ++k) {
        const double lo = where(rng);
        const double hi = lo + width(rng);
        const auto r = table.range_over_phase(lo, hi);
        if (!r) continue;
        ++present;
        for (int s = 0; s <= 16; ++s) {
            // Seventeen points including both ends, since the extreme value of a short stretch
            // often lies at an end.
            const double v = table_at(table, lo + (hi - lo) * s / 16.0);
            ASSERT_LE(r->lower, v + 1e-12) << lo << " " << hi;
            ASSERT_GE(r->upper, v - 1e-12) << lo << " " << hi;
        }
        // The waveform itself spans at least 2.0, from -0.9 to 1.1, so this rejects an answer that
        // merely returns the range of the whole cycle.
        EXPECT_LT(r->upper - r->lower, 0.7);
    }
    // Absent results are skipped above, so without this count a table that refused every query
    // would pass.
    EXPECT_GT(present, 1900);
    const ValueRange whole = table.cycle_range();
    for (double phase = 0.0; phase < 1.0; phase += 0.001) {
        const double v = table_at(table, phase);
        ASSERT_TRUE(whole.lower <= v && v <= whole.upper) << phase;
    }
}

TEST(PeriodicTable, QueriesTouchAtMostFourPiecesAndOneBoundary) {
    // Four pieces make up the whole cycle, so a query of half a cycle is accepted here though the
    // same phases are refused with 64 pieces. The third argument of range_in_cycle is the cycle's
    // starting phase, so 3.2 to 3.7 with 3.0 means 0.2 to 0.7.
    const auto small = PeriodicTable::from_samples(4, std::vector<double>{1, 0, -1, 0});
    EXPECT_EQ(small.range_over_phase(3.2, 3.7), small.range_in_cycle(3.2, 3.7, 3.0));
    EXPECT_TRUE(small.range_over_phase(3.2, 3.7));

    const std::size_t n = 64;
    const auto table = PeriodicTable::from_samples(n, waveform(n));
    EXPECT_FALSE(table.range_over_phase(3.2, 3.7));                 // 32 pieces
    EXPECT_TRUE(table.range_in_cycle(10.1 / 64, 13.9 / 64, 0.0));   // pieces 10 .. 13
    EXPECT_FALSE(table.range_in_cycle(10.1 / 64, 14.1 / 64, 0.0));  // pieces 10 .. 14
    // Positions are rounded outward, so a query starting exactly on a sample also reads the piece before.
    EXPECT_FALSE(table.range_in_cycle(10.0 / 64, 13.9 / 64, 0.0));
    EXPECT_FALSE(table.range_over_phase(0.5, 2.5));  // two cycle boundaries
    EXPECT_FALSE(table.range_over_phase(kPeriodicTableNaN, 0.5));
    EXPECT_FALSE(table.range_over_phase(0.5, kPeriodicTableNaN));
    EXPECT_FALSE(table.range_in_cycle(0.1, 0.11, kPeriodicTableNaN));

    // Across the cycle end: piece 63, the start value of the next cycle, and piece 0.
    const auto across = table.range_over_phase(0.99, 1.01);
    ASSERT_TRUE(across);
    const auto before = table.range_in_cycle(0.99, 1.0, 0.0);
    const auto after = table.range_in_cycle(1.0, 1.01, 1.0);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(across->lower, std::min(before->lower, after->lower));
    EXPECT_EQ(across->upper, std::max(before->upper, after->upper));
    // The last piece at u = 1 may differ from the first piece's c[0] by rounding, so a query that
    // ends on the boundary must include the stored start value too.
    const double start = table.pieces()[0].c[0];
    EXPECT_TRUE(before->lower <= start && start <= before->upper);
}

TEST(FrameGrid, DefaultsOnlyWhenTheRangeIsAbsent) {
    const std::size_t n = 64;
    std::vector<PeriodicTable> frames;
    frames.push_back(PeriodicTable::from_samples(n, waveform(n)));
    frames.push_back(PeriodicTable::from_samples(n, std::vector<double>(n, 0.25)));
    const FrameGrid grid(std::move(frames));
    // The query crosses phases 1 and 2, so the frame has no range and the two defaults come back
    // as the bounds.
    EXPECT_EQ(grid.range_or(0, 0.5, 2.5, -9.0, 9.0), (ValueRange{-9.0, 9.0}));
    const auto present = grid.frame(0).range_over_phase(0.1, 0.11);
    ASSERT_TRUE(present);
    EXPECT_EQ(grid.range_or(0, 0.1, 0.11, -9.0, 9.0), *present);
    // Frame 1 is constant while frame 0 is not, so a mixed-up frame index would show.
    EXPECT_EQ(grid.cycle_range(1), grid.frame(1).cycle_range());
}

// EXPECT_DEATH runs the statement in a child process and matches its error output against the
// pattern, so a stop does not end the test program. Six samples for size 6 agree in count and
// therefore get as far as the power-of-two check.
TEST(PeriodicTableDeathTest, BrokenInvariantsStop) {
    EXPECT_DEATH(PeriodicTable::from_samples(8, std::vector<double>(7, 0.0)), "sample count");
    EXPECT_DEATH(PeriodicTable::from_samples(6, std::vector<double>(6, 0.0)), "power of two");
    EXPECT_DEATH(PeriodicTable{}.cycle_range(), "empty periodic table");
    const FrameGrid grid(std::vector<PeriodicTable>(1, PeriodicTable::from_samples(8, std::vector<double>(8))));
    EXPECT_DEATH(grid.cycle_range(1), "frame index 1 out of range");
}

}  // namespace
}  // namespace orrin::dsp
