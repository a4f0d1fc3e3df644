/*
 * Fixes the results of three small steps that turn a tone's phase into table reads: the phase at a
 * tick with its error radius, the run of table cells a sweep touches, and the part of one table
 * cell that the sweep covers. The steps are called one at a time and share no state. Each returns
 * nothing for input it cannot bound, and many expected bounds are compared exactly, so a change in
 * rounding shows up here.
 */
#include "orrin/synth/modular/compile/binding/phase_cell_enclosure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PhaseTickEnclosure, CertifiedFractionAndRadius) {
    // 0.25 + 0.5 * 32 / 32 = 0.75, as the increment is for 32 ticks; one tick is 0.5 / 32 =
    // 0.015625.
    const auto at32 = phase_tick_enclosure({0.25, 0.25}, 0.5, 32);
    ASSERT_TRUE(at32.has_value());
    EXPECT_EQ(at32->fraction, 0.75);
    EXPECT_EQ(at32->tick_increment, 0.015625);
    EXPECT_EQ(at32->radius, 2.25514051876985e-16);

    const auto at0 = phase_tick_enclosure({0.25, 0.25}, 0.5, 0);
    ASSERT_TRUE(at0.has_value());
    EXPECT_EQ(at0->fraction, 0.25);
    EXPECT_EQ(at0->radius, 3.469446951953616e-18);
}

TEST(PhaseTickEnclosure, WrapsWholeCyclesAndEnclosesTheTruePhase) {
    // 0.9 + 3.3 * 64/32 = 7.5: fraction about 0.5.
    const auto e = phase_tick_enclosure({0.9, 0.9}, 3.3, 64);
    ASSERT_TRUE(e.has_value());
    EXPECT_NEAR(e->fraction, 0.5, 1e-12);
    EXPECT_GE(e->radius, std::fabs(e->fraction - 0.5) - 1e-15);
    EXPECT_LT(e->radius, 1e-14);
    // A zero increment adds no rounding: only the subtraction of the midpoint
    // widens, by one step around zero.
    const auto still = phase_tick_enclosure({0.125, 0.125}, 0.0, 1000);
    ASSERT_TRUE(still.has_value());
    EXPECT_EQ(still->fraction, 0.125);
    EXPECT_EQ(still->tick_increment, 0.0);
    EXPECT_EQ(still->radius, std::numeric_limits<double>::denorm_min());
}

TEST(PhaseTickEnclosure, NothingWhenUncertifiable) {
    EXPECT_FALSE(phase_tick_enclosure({0.0, kInf}, 0.5, 32).has_value());
    EXPECT_FALSE(phase_tick_enclosure({-kInf, 0.0}, 0.5, 32).has_value());
    EXPECT_FALSE(phase_tick_enclosure({0.25, 0.25}, kNaN, 32).has_value());
    // An infinite increment is refused even at tick 0, where the product with the tick count would
    // be infinity times zero, a NaN.
    EXPECT_FALSE(phase_tick_enclosure({0.25, 0.25}, kInf, 0).has_value());
    EXPECT_FALSE(phase_tick_enclosure({0.25, 0.25}, 1e308, UINT64_MAX).has_value());
}

TEST(CellSpan, Table) {
    struct Case {
        double start;
        double extent;
        std::uint64_t size;
        std::optional<CellSpan> expected;
    };
    // With 256 cells, 0.5 is the boundary at 128. An extent of -0.01 is -2.56 cells and touches
    // 127, 126 and 125, so a backward sweep from a boundary begins in the cell below it; the
    // forward one touches 128, 129 and 130.
    const Case cases[] = {
        {0.5, 0.0, 256, CellSpan{128, 0, 128, 1, 1}},
        {0.5, -0.01, 256, CellSpan{128, -2.56, 127, -1, 3}},
        {0.5, 0.01, 256, CellSpan{128, 2.56, 128, 1, 3}},
        {0.25, 0.0, 8, CellSpan{2, 0, 2, 1, 1}},
        {0.0, 127.5 / 256, 256, CellSpan{0, 127.5, 0, 1, 128}},
        // 128 cells of extent end on a boundary, and the outward rounding of
        // the end takes one more cell: 129 cells are too many.
        {0.0, 0.5, 256, std::nullopt},
        {0.5, 0.0, 12, std::nullopt},
        {0.5, 0.0, 131072, std::nullopt},
        {0.5, 0.0, 4, std::nullopt},
        {0.0, 129.0 / 256, 256, std::nullopt},
        {1.01, 0.0, 256, std::nullopt},
        {-0.01, 0.0, 256, std::nullopt},
        {kNaN, 0.0, 256, std::nullopt},
        {0.5, kInf, 256, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cell_span(c.start, c.extent, c.size), c.expected) << c.start << " " << c.extent << " " << c.size;
    }
}

TEST(CellCoverFraction, BoundsMoveOutwardAndClamp) {
    // The sweep runs from 2.5 to 3.5. Seen from cell 3 that is -0.5 to 0.5, cut to 0 to 0.5; seen
    // from cell 2 it is 0.5 to 1.5, cut to 0.5 to 1.
    const auto cell3 = cell_cover_fraction(2.5, 1.0, 3, {0.0, 1.0});
    ASSERT_TRUE(cell3.has_value());
    EXPECT_EQ(*cell3, (RoundedInterval{0.0, 0.5000000000000006}));
    const auto cell2 = cell_cover_fraction(2.5, 1.0, 2, {0.0, 1.0});
    ASSERT_TRUE(cell2.has_value());
    EXPECT_EQ(*cell2, (RoundedInterval{0.4999999999999995, 1.0}));
    // Cell 0 is taken as it is; a zero parameter range leaves the start exact.
    EXPECT_EQ(cell_cover_fraction(0.25, 1.0, 0, {0.0, 0.0}), (RoundedInterval{0.25, 0.25}));
    EXPECT_FALSE(cell_cover_fraction(kInf, 1.0, 0, {0.0, 1.0}).has_value());
    EXPECT_FALSE(cell_cover_fraction(0.5, 1.0, 0, {0.0, kInf}).has_value());
}

}  // namespace
}  // namespace orrin::synth
