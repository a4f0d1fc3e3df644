/*
 * Tests the path from control channel polynomials to one panel's amplitude solution and error
 * bound. A channel set is expanded about the midpoint of a cell piece by build_cell_controls; the
 * result feeds both the composition basis, which raises powers of the phase deviation, and
 * solve_amplitude, which multiplies the factors and bounds the dropped tail. Many interval results
 * must contain values computed in binary128, and shortcuts such as exact zeros are compared for
 * equality. The workspace and the Cauchy cache carry state between calls, so separate tests check
 * that reused state gives what a new build gives.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "orrin/synth/phase_reconstruction/binomial/coefficients.hpp"
#include "orrin/synth/phase_reconstruction/channels.hpp"
#include "orrin/synth/phase_reconstruction/enclosure.hpp"
#include "orrin/synth/phase_reconstruction/records.hpp"
#include "orrin/synth/phase_reconstruction/solve/amplitude.hpp"
#include "orrin/synth/phase_reconstruction/taylor/basis.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "phase_fixtures.hpp"
#include "phase_quad.hpp"

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;
using dsp::step_down;
using dsp::step_up;
constexpr double kPhaseChannelsInf = std::numeric_limits<double>::infinity();

// An exact zero operand returns the other one unrounded, with -0.0 counted as zero. Other sums
// move each end one step outward even when the result is exact: 1 + 1 gives the doubles on either
// side of 2. A zero times the whole line is zero, where plain arithmetic would form infinity times
// zero, a NaN.
TEST(EnclosurePrimitives, ZeroShortcutsAndRounding) {
    const RoundedInterval whole = RoundedInterval::whole();
    EXPECT_EQ(enclosure_sum({0, 0}, {1, 2}), (RoundedInterval{1, 2}));
    EXPECT_EQ(enclosure_sum({-0.0, 0.0}, {1, 2}), (RoundedInterval{1, 2}));
    EXPECT_EQ(enclosure_sum(whole, {0, 0}), whole);
    EXPECT_EQ(enclosure_sum({1, 1}, {1, 1}), (RoundedInterval{step_down(2.0), step_up(2.0)}));
    EXPECT_EQ(enclosure_product({0, 0}, whole), (RoundedInterval{0, 0}));
    EXPECT_EQ(enclosure_product({1, 1}, {2, 3}), (RoundedInterval{step_down(2.0), step_up(3.0)}));
    // Not exact zeros: the product is rounded outward.
    const RoundedInterval tiny = enclosure_product({0, 1e-300}, {0, 1e-300});
    EXPECT_LT(tiny.lower, 0.0);
    EXPECT_GT(tiny.upper, 0.0);
}

TEST(EnclosurePrimitives, CellWindow) {
    const double nan = std::nan("");
    for (const auto& [index, lower, upper] :
         std::vector<std::tuple<std::uint64_t, double, double>>{{32, 0, 1},
                                                                {0, 0.5, 0.25},
                                                                {0, -0.1, 0.5},
                                                                {0, 0.5, 1.5},
                                                                {0, nan, 1},
                                                                {0, 0, nan},
                                                                {0, 0, kPhaseChannelsInf}}) {
        EXPECT_FALSE(cell_window(index, lower, upper)) << index << " " << lower << " " << upper;
    }
    // Block time runs from -1/2 to 1/2, with cell i covering i/32 - 1/2 to (i + 1)/32 - 1/2. Cell
    // 31 therefore starts at 15/32 and ends at 1/2.
    const RoundedInterval last = *cell_window(31, 0, 1);
    EXPECT_LE(last.lower, 15.0 / 32.0);
    EXPECT_GT(last.lower, 15.0 / 32.0 - 1e-15);
    // The upper end was clamped to exactly 1 before the subtraction widened it by one ulp.
    EXPECT_EQ(last.upper, step_up(0.5));
    const RoundedInterval first = *cell_window(0, 0, 0);
    EXPECT_EQ(first.lower, step_down(-0.5));
    EXPECT_LE(first.upper, -0.5 + 1e-15);
    EXPECT_GE(first.upper, -0.5);
}

TEST(EnclosurePrimitives, MonomialMomentsEncloseTheIntegrals) {
    // Over 0 to 1 with scale 1, entry i - 1 is the integral of the monomial of degree i - 1, which
    // is 1 / i: entry 0 holds 1, entry 3 holds 1/4.
    const auto m = monomial_moments({0, 0}, {1, 1}, {1, 1});
    for (std::size_t i = 1; i <= 31; ++i) {
        const quad::Bracket exact{quad::Quad(1.0) / static_cast<quad::Quad>(i), 0};
        EXPECT_TRUE(quad::contains(m[i - 1], exact)) << i;
        EXPECT_LT(m[i - 1].upper - m[i - 1].lower, 1e-15) << i;
    }
    // A scale of zero is an exact zero whatever the monomials hold.
    for (const RoundedInterval& e : monomial_moments({-kPhaseChannelsInf, 0}, {1, 1}, {0, 0})) {
        EXPECT_EQ(e, RoundedInterval::zero());
    }
}

TEST(BinomialScale, ScalesOutwardAndKeepsZeros) {
    // C(19, 9) = 92378, so {1, 2} becomes 92378 and 184756, each moved one step outward. C(3, 5)
    // is 0, and that zero wins even over the whole line. Row 19 is the last one served; asking for
    // row 20 ends the process.
    const RoundedInterval r = binomial_scale(19, 9, {1, 2});
    EXPECT_EQ(r, (RoundedInterval{step_down(92378.0), step_up(184756.0)}));
    EXPECT_EQ(binomial_scale(0, 0, {1, 2}), (RoundedInterval{step_down(1.0), step_up(2.0)}));
    EXPECT_EQ(binomial_scale(3, 5, RoundedInterval::whole()), RoundedInterval::zero());
    EXPECT_EQ(binomial_scale(7, 3, {0, 0}), RoundedInterval::zero());
    EXPECT_EQ(binomial_coefficient(19, 10), 92378u);
    EXPECT_DEATH(binomial_coefficient(20, 0), "binomial table index");
}

// Coefficients m / 1024 with |m| <= 1024: binomially scaled they stay exact doubles.
std::vector<double> random_channel(std::mt19937_64& rng, std::size_t degree) {
    std::uniform_int_distribution<int> m(-1024, 1024);
    std::vector<double> c(degree + 1);
    // m takes at most 11 bits and the largest binomial, 92378, takes 17, so their product fits
    // easily in the 53 bits of a double. The exact reference relies on this.
    for (double& v : c) v = m(rng) / 1024.0;
    // A zero leading coefficient would lower the degree, and the tests count on the degree they
    // asked for.
    if (c.back() == 0.0) c.back() = 1.0 / 1024.0;
    return c;
}

// Coefficients in x of order a of the shifted polynomial p(x + s), that is, of the sum over k >= a
// of C(k, a) c_k x^(k - a). For c = {1, 2, 3} and a = 1 it gives {2, 6}, the derivative of 1 + 2x
// + 3x^2. The list is empty when a is past the degree.
std::vector<double> shifted_coefficients(const std::vector<double>& c, std::size_t a) {
    std::vector<double> d;
    for (std::size_t k = a; k < c.size(); ++k) d.push_back(static_cast<double>(binomial_coefficient(k, a)) * c[k]);
    return d;
}

TEST(ChannelView, ShiftsEncloseExactValues) {
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> grid(-8, 8);
    for (int round = 0; round < 60; ++round) {
        // Sixty rounds take each degree from 0 to 19 three times.
        const std::size_t degree = static_cast<std::size_t>(round % 20);
        const std::vector<double> c = random_channel(rng, degree);
        // Sixteenths between -1/2 and 1/2 are exact in both number types, so the points tested
        // inside x add no error of their own. The ends may be equal, which tests a point interval.
        int g0 = grid(rng), g1 = grid(rng);
        if (g0 > g1) std::swap(g0, g1);
        const RoundedInterval x{g0 / 16.0, g1 / 16.0};
        const RoundedInterval s{0.125, 0.25};
        for (const bool packed : {false, true}) {
            const Channels ch({c, {}, {}, {}}, 0);
            const ChannelView& v = ch.set.views[0];
            const ChannelCoefficients d = v.taylor_shift(packed, x);
            const ChannelCoefficients e = v.shift_and_scale(packed, x, s);
            const RoundedInterval value = v.value_at(x);
            for (int g = g0; g <= g1; ++g) {
                const quad::Quad xp = g / quad::Quad(16.0);
                EXPECT_TRUE(quad::contains(value, quad::polynomial(c, xp))) << round << " " << packed;
                for (std::size_t a = 0; a < 20; ++a) {
                    // Orders past the degree must be exact zeros, not narrow intervals, because
                    // sums and products take shortcuts on exact zeros.
                    if (a > degree) {
                        EXPECT_EQ(d[a], RoundedInterval::zero());
                        EXPECT_EQ(e[a], RoundedInterval::zero());
                        continue;
                    }
                    const quad::Bracket exact = quad::polynomial(shifted_coefficients(c, a), xp);
                    ASSERT_TRUE(quad::contains(d[a], exact)) << round << " " << packed << " " << a;
                    // Scaling by s multiplies order a by s^a. Both ends of s are tried; they are
                    // powers of two, so a double can hold s^a exactly.
                    for (const double sp : {0.125, 0.25}) {
                        const quad::Quad scale = std::pow(sp, static_cast<double>(a));
                        const quad::Bracket scaled{exact.value * scale, exact.error * scale};
                        ASSERT_TRUE(quad::contains(e[a], scaled)) << round << " " << packed << " " << a;
                    }
                }
            }
        }
    }
}

TEST(ChannelView, EdgeCasesOfOrderAndDegree) {
    const Channels ch({std::vector<double>{0.5, -0.25, 0.75}, std::vector<double>{0.3}, {}, {}}, 0);
    const ChannelView& v = ch.set.views[0];
    EXPECT_EQ(v.shifted_coefficient(3, {0.1, 0.2}), RoundedInterval::zero());
    // Order n is c_n after one binomial scaling step.
    EXPECT_EQ(v.shifted_coefficient(2, {0.1, 0.2}), (RoundedInterval{step_down(0.75), step_up(0.75)}));
    // s = [0, 0]: e_0 = d_0(x) after a product with [1, 1], nothing else.
    const RoundedInterval x{0.25, 0.25};
    const ChannelCoefficients e = v.shift_and_scale(false, x, {0, 0});
    EXPECT_EQ(e[0], enclosure_product(v.shifted_coefficient(0, x), {1, 1}));
    for (std::size_t i = 1; i < 20; ++i) EXPECT_EQ(e[i], RoundedInterval::zero()) << i;
    // Degree 0: the view returns c_0 as stored; the set's values round it twice.
    const ChannelView& flat = ch.set.views[1];
    EXPECT_EQ(flat.value_at({-0.5, 0.5}), (RoundedInterval{0.3, 0.3}));
    const auto values = ch.set.values_at(3, 0.0, 1.0, 1.0);
    ASSERT_TRUE(values);
    EXPECT_EQ((*values)[1], dsp::interval_mul(binomial_scale(0, 0, {0.3, 0.3}), {1, 1}));
    // A step must be positive and finite; the value and the expansion calls refuse the same steps.
    for (const double step : {0.0, -1.0, kPhaseChannelsInf, std::nan("")}) {
        EXPECT_FALSE(ch.set.values_at(3, 0.0, 1.0, step)) << step;
        EXPECT_FALSE(ch.set.expand_cell(3, false, 0.0, 1.0, step)) << step;
    }
    EXPECT_FALSE(ch.set.values_at(32, 0.0, 1.0, 1.0));
}

TEST(ChannelView, OneRowTablesServeTheirOrderOnly) {
    const ChannelCoefficients c{RoundedInterval{1, 1}, RoundedInterval{2, 2}};
    std::array<TableCell, kValueRowCells> values{};
    // The view writes what it fills into the caller's array, as the check on values[1] shows, so
    // that array must outlive it. Entry (1, 0) is C(1, 0) times coefficient 1, the interval {2,
    // 2}, widened by one step.
    const ChannelView v(c.data(), values, TableShape::ValueRow, 1);
    EXPECT_EQ(v.table_cell(1, 0), binomial_scale(1, 0, {2, 2}));
    EXPECT_EQ(values[1].filled, 1u);
    // A row table has room for one order, so asking for another stops the process and does not
    // return a wrong cell.
    EXPECT_DEATH(v.table_cell(1, 1), "value row serves order 0 only");
    std::array<TableCell, kSlopeRowCells> slopes{};
    const ChannelView s(c.data(), slopes, TableShape::SlopeRow, 1);
    EXPECT_EQ(s.shifted_coefficient(1, {0.5, 0.5}), binomial_scale(1, 1, {2, 2}));
    EXPECT_DEATH(s.shifted_coefficient(0, {0.5, 0.5}), "slope row serves order 1 only");
}

// Exact channel values at block time t of random channels, through the set.
TEST(ControlChannels, ValuesAndExpansionsEncloseExactValues) {
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> cell(0, 31);
    for (int round = 0; round < 30; ++round) {
        std::array<std::vector<double>, 4> c;
        // Degrees differ between channels and rounds: round 0 gives 0, 5, 10 and 15, round 1 gives
        // 7, 12, 17 and 2.
        for (std::size_t k = 0; k < 4; ++k)
            c[k] = random_channel(rng, static_cast<std::size_t>((round * 7 + k * 5) % 20));
        for (const bool packed : {false, true}) {
            const Channels ch(c, packed ? 1 : 0);
            const std::uint64_t index = static_cast<std::uint64_t>(cell(rng));
            // The values are asked for over a window, here 0.25 to 0.75 of the cell, and must
            // contain the channel at every time in it; the ends and the middle are tried. The
            // expansion is taken about 0.5 with half-width 0.5, so u from -1 to 1 covers the whole
            // cell, and a step of 1 in u is 1/64 in block time.
            const auto values = ch.set.all_values_at(index, 0.25, 0.75, 1.0);
            const auto expanded = ch.set.expand_cell(index, packed, 0.5, 0.5, 0.5);
            ASSERT_TRUE(values && expanded);
            for (const quad::Quad lambda : {quad::Quad(0.25), quad::Quad(0.5), quad::Quad(0.75)}) {
                const quad::Quad t = (static_cast<quad::Quad>(index) + lambda) / 32 - quad::Quad(0.5);
                for (std::size_t k = 0; k < 4; ++k) {
                    EXPECT_TRUE(quad::contains((*values)[k], quad::polynomial(c[k], t))) << round << " " << k;
                }
            }
            // The expansion q(u) = p(m + h u) at u = -1, 0, 1 with h = 0.5 / 32.
            const quad::Quad m = (static_cast<quad::Quad>(index) + quad::Quad(0.5)) / 32 - quad::Quad(0.5);
            for (const quad::Quad u : {-quad::Quad(1.0), quad::Quad(0.0), quad::Quad(1.0)}) {
                for (std::size_t k = 0; k < 4; ++k) {
                    std::vector<double> lo(20), hi(20);
                    quad::Quad low = 0, high = 0;
                    // Comparing before the decrement lets an unsigned index reach 0 without
                    // wrapping inside the loop, which visits 19 down to 0.
                    for (std::size_t i = 20; i-- > 0;) {
                        // Interval Horner in binary128 with the exact u = -1, 0, 1.
                        const quad::Quad a = (*expanded)[k][i].lower, b = (*expanded)[k][i].upper;
                        // A negative u swaps the ends of the interval, so the smaller product is
                        // chosen for low and the larger for high.
                        const quad::Quad p1 = low * u, p2 = high * u;
                        low = (p1 < p2 ? p1 : p2) + a;
                        high = (p1 < p2 ? p2 : p1) + b;
                    }
                    const quad::Bracket exact = quad::polynomial(c[k], m + u / 64);
                    EXPECT_LE(low, exact.value - exact.error) << round << " " << k;
                    EXPECT_GE(high, exact.value + exact.error) << round << " " << k;
                }
            }
        }
    }
}

TEST(CellControls, BuildChecksInOrderAndExpandsAboutTheMidpoint) {
    const Channels ch({std::vector<double>{0.1, 1.0}, std::vector<double>{1.0}, std::vector<double>{440.0},
                       std::vector<double>{0.5, 0.25}},
                      0);
    const std::array<Enclosure, 8> lanes{};
    struct Case {
        std::uint64_t cell;
        double lower, upper;
        CellControlsError error;
    };
    const double nan = std::nan("");
    // An empty piece counts as outside the cell, while a piece one smallest positive double wide
    // lies inside it but has a half-width no double can hold, so it is degenerate.
    for (const Case& c :
         {Case{32, 0.0, 1.0, CellControlsError::CellIndex}, Case{0, 0.25, 0.25, CellControlsError::PieceOutsideCell},
          Case{0, 0.5, 0.25, CellControlsError::PieceOutsideCell},
          Case{0, nan, 0.25, CellControlsError::PieceOutsideCell},
          Case{0, 0.0, 1.5, CellControlsError::PieceOutsideCell},
          Case{0, 0.0, 4.9406564584124654e-324, CellControlsError::DegeneratePiece}}) {
        const auto r = build_cell_controls(ch.set, c.cell, lanes, c.lower, c.upper);
        ASSERT_FALSE(r) << c.cell << " " << c.lower << " " << c.upper;
        EXPECT_EQ(r.error(), c.error) << c.cell << " " << c.lower << " " << c.upper;
    }
    const auto r = build_cell_controls(ch.set, 4, lanes, 0.0, 1.0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->midpoint, 0.5);
    EXPECT_EQ(r->half_width, 0.5);
    // For the piece 0 to 1 the ends map to (0 - 0.5) / 0.5 = -1 and (1 - 0.5) / 0.5 = 1. Both are
    // kept as intervals, so that rounding cannot lose the true end.
    EXPECT_LE(r->lower_normalized.lower, -1.0);
    EXPECT_GE(r->lower_normalized.upper, -1.0);
    EXPECT_LE(r->upper_normalized.lower, 1.0);
    EXPECT_GE(r->upper_normalized.upper, 1.0);
    EXPECT_EQ(r->channel_identity, 7u);
    // Phase 0.1 + t over cell 4 about its midpoint: the slope term is h = 0.5 / 32.
    EXPECT_LE(r->expansions[0][1].lower, 0.5 / 32);
    EXPECT_GE(r->expansions[0][1].upper, 0.5 / 32);
    EXPECT_TRUE(channels_match(*r, ch.set));
    // Starting with an equal phase list is not enough for a match. The same set passes once view 0
    // is replaced by a default one, so an absent phase view is no ground for refusal.
    const Channels other({std::vector<double>{0.1, 1.0}, {}, {}, {}}, 0);
    EXPECT_FALSE(channels_match(*r, other.set));
    ControlChannels absent = other.set;
    absent.views[0] = ChannelView();
    EXPECT_TRUE(channels_match(*r, absent));
}

TEST(CompositionBasis, SharedWholeCellRowsAndWindowRows) {
    const Channels ch({std::vector<double>{0.1, 1.0, 0.5}, std::vector<double>{1.0}, std::vector<double>{440.0},
                       std::vector<double>{0.5}},
                      0);
    const std::array<Enclosure, 8> lanes{};
    CompositionWorkspace workspace;
    const auto whole = build_cell_controls(ch.set, 2, lanes, 0.0, 1.0);
    ASSERT_TRUE(whole);
    const auto basis = build_composition_basis(*whole, workspace);
    ASSERT_TRUE(basis);
    // Comparing addresses tells where the rows live. The whole cell uses rows kept beside the
    // channels and marked as built after first use; a part of a cell gets its rows in the
    // workspace, where the next such build replaces them, so an earlier basis must not be read
    // after it.
    EXPECT_EQ(basis->projection, &ch.whole_cell.rows);
    EXPECT_EQ(ch.whole_cell.state, WholeCellRows::State::Built);
    // Column 0 is the integral of each Bernstein polynomial over the cell: 1/8.
    for (std::size_t r = 0; r < 8; ++r) {
        EXPECT_LE((*basis->projection)[r][0].lower, 0.125) << r;
        EXPECT_GE((*basis->projection)[r][0].upper, 0.125) << r;
        EXPECT_LT((*basis->projection)[r][0].upper - (*basis->projection)[r][0].lower, 1e-13) << r;
    }
    // The deviation's u term is p'(m) h = (1 + m) h, m = 2.5 / 32 - 1/2, h = 0.5 / 32; its square leads power 2.
    const Series24& square = (*basis->powers)[2];
    // m = -0.421875 gives 0.578125 * 0.015625 = 0.009033203125. Its square, about 8.16e-5, is the
    // first term of power 2, as the deviation has no constant term: power k starts at order k.
    const double slope = (1.0 + (2.5 / 32.0 - 0.5)) * (0.5 / 32.0);
    EXPECT_LE(square[2].lower, slope * slope);
    EXPECT_GE(square[2].upper, slope * slope);
    EXPECT_TRUE(square[0].is_exactly_zero() && square[1].is_exactly_zero());

    const auto half = build_cell_controls(ch.set, 2, lanes, 0.0, 0.5);
    const auto own = build_composition_basis(*half, workspace);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->projection, &workspace.window_rows);
    // Column 0 over [0, 1/2] is the integral of B_r,7 over that half: exact for r = 0 by symmetry sums.
    quad::Quad total = 0;
    for (std::size_t r = 0; r < 8; ++r)
        total += (workspace.window_rows[r][0].lower + workspace.window_rows[r][0].upper) / 2;
    EXPECT_NEAR(static_cast<double>(total), 0.5, 1e-13);
    CellControls negative_zero = *whole;
    // -0.0 compares equal to 0.0, yet this cell gets its own rows, so the choice of the shared
    // rows must not be reduced to an == on the ends.
    negative_zero.lower = -0.0;
    const auto separate = build_reader_basis(negative_zero, workspace);
    ASSERT_TRUE(separate);
    EXPECT_EQ(separate->projection, &workspace.window_rows);
    EXPECT_EQ(separate->power_count, 8u);

    // A constant phase makes every power from 1 on zero.
    const Channels flat(
        {std::vector<double>{0.1}, std::vector<double>{1.0}, std::vector<double>{440.0}, std::vector<double>{0.5}}, 1);
    const auto cell = build_cell_controls(flat.set, 0, lanes, 0.25, 0.5);
    const auto b = build_composition_basis(*cell, workspace);
    ASSERT_TRUE(b);
    for (std::size_t k = 1; k < 24; ++k) {
        for (const Enclosure& e : (*b->powers)[k]) EXPECT_TRUE(e.is_exactly_zero()) << k;
    }
}

// A workspace keeps its power rows for a panel with the same deviation and
// raises them again otherwise; in every order the rows are a fresh build's,
// and each row's span holds all its non-zero entries.
TEST(CompositionBasis, KeptRowsAreTheFreshRows) {
    const Channels ch({std::vector<double>{0.1, 1.0, 0.5}, std::vector<double>{1.0}, std::vector<double>{440.0},
                       std::vector<double>{0.5}},
                      0);
    const std::array<Enclosure, 8> lanes{};
    struct Step {
        std::uint64_t cell;
        double lower, upper;
        bool reader;
    };
    // clang-format off
    const std::vector<Step> steps{{2, 0.0, 1.0, false}, {2, 0.0, 1.0, true}, {3, 0.0, 0.5, true},
                                  {3, 0.0, 0.5, false}, {2, 0.0, 1.0, false}, {3, 0.0, 1.0, false}};
    // clang-format on
    CompositionWorkspace shared;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const auto cell = build_cell_controls(ch.set, s.cell, lanes, s.lower, s.upper);
        ASSERT_TRUE(cell);
        CompositionWorkspace own;
        const auto kept = s.reader ? build_reader_basis(*cell, shared) : build_composition_basis(*cell, shared);
        const auto fresh = s.reader ? build_reader_basis(*cell, own) : build_composition_basis(*cell, own);
        ASSERT_TRUE(kept && fresh) << i;
        ASSERT_EQ(kept->power_count, fresh->power_count);
        for (std::size_t k = 0; k < kept->power_count; ++k) {
            const Series24& row = (*kept->powers)[k];
            const PowerSpan span = (*kept->spans)[k];
            for (std::size_t j = 0; j < kSeriesTerms; ++j) {
                // Compared as bits, so that 0.0 and -0.0 count as different and a kept row must
                // match to the last bit.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(row[j].lower),
                          std::bit_cast<std::uint64_t>((*fresh->powers)[k][j].lower))
                    << i << " " << k << " " << j;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(row[j].upper),
                          std::bit_cast<std::uint64_t>((*fresh->powers)[k][j].upper))
                    << i << " " << k << " " << j;
                // The span is half-open: first is inside, end is not. Terms beyond it can be
                // skipped only if they are exactly zero, not just small.
                if (j < span.first || j >= span.end) {
                    EXPECT_TRUE(row[j].is_exactly_zero()) << i << " " << k << " " << j;
                }
            }
        }
    }
}

// A source record with plain bounds; the amplitude solve reads only those and the count.
HarmonicSource bounded_source(double scale) {
    HarmonicSource s;
    // tgamma(j + 1) is j!, so bound j is scale * 6.3^j / j!. With scale 0.6, bound 0 is 0.6 and
    // bound 2 is 0.6 * 39.69 / 2 = 11.907.
    for (std::size_t j = 0; j < kTaylorOrders; ++j)
        s.bounds[j] = scale * std::pow(6.3, double(j)) / std::tgamma(j + 1.0);
    return s;
}

TEST(AmplitudeSolve, CodesFactorsAndBounds) {
    std::mt19937_64 rng(12);
    const Channels ch(
        {random_channel(rng, 19), random_channel(rng, 19), random_channel(rng, 3), random_channel(rng, 5)}, 0);
    std::array<Enclosure, 8> lanes{};
    lanes.fill({0.125, 0.125});
    const auto cell = build_cell_controls(ch.set, 5, lanes, 0.25, 0.75);
    ASSERT_TRUE(cell);
    const std::vector<dsp::HarmonicCoefficient> harmonics(3, {0.1, 0.0});
    HarmonicSource source = bounded_source(0.6);
    source.coefficients = harmonics;
    // The cache belongs to this cell: it refers to the cell's own phase expansion, and the checks
    // near the end show that an equal copy elsewhere, or another length, is refused.
    PhaseCauchyCache cache(*cell);
    // These are 0.5 x + 1 and 0.25 x. The degrees checked below show the channels taken: selector
    // 1 leads to channel 3, of degree 5, and selector 7 to channel 2, of degree 3.
    const std::array<AmplitudeFactor, 2> factors{AmplitudeFactor{{0.5, 0.5}, {1.0, 1.0}, 1},
                                                 AmplitudeFactor{{0.25, 0.25}, {0.0, 0.0}, 7}};

    // The count may not exceed the list: three factors are asked for and two exist.
    EXPECT_EQ(solve_amplitude(ch.set, *cell, source, factors, 3, cache).error(), AmplitudeSolveError::Mismatch);
    // With no factors the product is channel 1's expansion, not even widened by a rounding; the
    // five entries past order 19 are zero.
    const auto none = solve_amplitude(ch.set, *cell, source, factors, 0, cache);
    ASSERT_TRUE(none);
    for (std::size_t k = 0; k < 25; ++k) {
        EXPECT_EQ(none->amplitude_product[k], k < 20 ? cell->expansions[1][k] : RoundedInterval::zero()) << k;
    }
    EXPECT_TRUE(std::isfinite(none->remainder_bound));
    for (const double e : none->lane_bounds) EXPECT_GE(e, 0.0);

    // Degrees 19, 5 and 3: 25 coefficients kept, degrees 25..27 dropped.
    const auto two = solve_amplitude(ch.set, *cell, source, factors, 2, cache);
    ASSERT_TRUE(two);
    const auto set = build_amplitude_factors(cell->expansions[1], cell->expansions[3], cell->expansions[2], factors, 2);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->degrees, (std::array<std::uint64_t, 3>{19, 5, 3}));
    EXPECT_FALSE(two->amplitude_product[24].is_exactly_zero());
    // Selector 7 took channel 2: its list is 0.25 times the frequency expansion.
    EXPECT_EQ(set->polynomials[2][1], enclosure_product(cell->expansions[2][1], {0.25, 0.25}));

    // A constant factor [0, 0] x + 1 is [1, 1]: the product widens channel 1 by one rounding per coefficient.
    const std::array<AmplitudeFactor, 1> unit{AmplitudeFactor{{0.0, 0.0}, {1.0, 1.0}, 0}};
    const auto widened = solve_amplitude(ch.set, *cell, source, unit, 1, cache);
    ASSERT_TRUE(widened);
    for (std::size_t k = 0; k < 20; ++k) {
        EXPECT_EQ(widened->amplitude_product[k], dsp::interval_mul(cell->expansions[1][k], {1.0, 1.0})) << k;
    }

    HarmonicSource signed_zero = source;
    // A bound of -0.0 is a zero and passes; the slightest negative value is refused, since no
    // bound on a size can be below zero.
    signed_zero.bounds[4] = -0.0;
    EXPECT_TRUE(solve_amplitude(ch.set, *cell, signed_zero, factors, 0, cache));
    signed_zero.bounds[4] = -1e-300;
    EXPECT_EQ(solve_amplitude(ch.set, *cell, signed_zero, factors, 0, cache).error(), AmplitudeSolveError::NoBound);
    const std::array<AmplitudeFactor, 1> infinite{AmplitudeFactor{{0.0, kPhaseChannelsInf}, {1.0, 1.0}, 0}};
    EXPECT_EQ(solve_amplitude(ch.set, *cell, source, infinite, 1, cache).error(), AmplitudeSolveError::NoBound);

    // Caches of another list or length.
    PhaseCauchyCache short_cache(*cell);
    short_cache.length = 19;
    EXPECT_EQ(solve_amplitude(ch.set, *cell, source, factors, 0, short_cache).error(), AmplitudeSolveError::Mismatch);
    const ChannelCoefficients copy = cell->expansions[0];
    PhaseCauchyCache copied(*cell);
    copied.phase = copy.data();
    EXPECT_EQ(solve_amplitude(ch.set, *cell, source, factors, 0, copied).error(), AmplitudeSolveError::Mismatch);
    // A cell of another control set.
    const Channels other({random_channel(rng, 2), {}, {}, {}}, 0);
    EXPECT_EQ(solve_amplitude(other.set, *cell, source, factors, 0, cache).error(), AmplitudeSolveError::Mismatch);

    // w_0 = 0 or an exactly zero factor list: no tail at all.
    HarmonicSource silent = source;
    silent.bounds[0] = 0.0;
    const auto quiet = solve_amplitude(ch.set, *cell, silent, factors, 0, cache);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->remainder_bound, 0.0);
    for (const double e : quiet->lane_bounds) EXPECT_EQ(e, 0.0);
    const std::array<AmplitudeFactor, 1> nothing{AmplitudeFactor{{0.0, 0.0}, {0.0, 0.0}, 0}};
    const auto muted = solve_amplitude(ch.set, *cell, source, nothing, 1, cache);
    ASSERT_TRUE(muted);
    EXPECT_EQ(muted->remainder_bound, 0.0);
}

// A memo handed on from another cell serves only a phase with the same
// coefficients from 1 on, and then gives exactly the fresh solution.
TEST(AmplitudeSolve, CarriedCauchyMemoGivesTheFreshSolution) {
    std::mt19937_64 rng(31);
    const Channels ch(
        {random_channel(rng, 19), random_channel(rng, 19), random_channel(rng, 3), random_channel(rng, 5)}, 0);
    std::array<Enclosure, 8> lanes{};
    lanes.fill({0.125, 0.125});
    const auto first = build_cell_controls(ch.set, 5, lanes, 0.25, 0.75);
    ASSERT_TRUE(first);
    HarmonicSource source = bounded_source(0.6);
    source.coefficients = std::vector<dsp::HarmonicCoefficient>(3, {0.1, 0.0});
    const std::array<AmplitudeFactor, 2> factors{AmplitudeFactor{{0.5, 0.5}, {1.0, 1.0}, 1},
                                                 AmplitudeFactor{{0.25, 0.25}, {0.0, 0.0}, 7}};
    PhaseCauchyCache cache(*first);
    ASSERT_TRUE(solve_amplitude(ch.set, *first, source, factors, 2, cache));
    ASSERT_NE(cache.plan.growth_mask(), 0u);  // the Cauchy estimate ran
    CauchyCarry carry;
    keep_cauchy_carry(cache, carry);

    CellControls moved = *first;  // another phase at the midpoint, the same deviation
    moved.expansions[0][0] = dsp::interval_add(moved.expansions[0][0], {0.375, 0.375});
    PhaseCauchyCache fresh(moved);
    PhaseCauchyCache seeded(moved);
    take_cauchy_carry(carry, seeded);
    EXPECT_EQ(seeded.plan.growth_mask(), cache.plan.growth_mask());
    const auto a = solve_amplitude(ch.set, moved, source, factors, 2, fresh);
    // The two calls differ only in their cache, so any difference in the result would come from
    // the carried memo.
    const auto b = solve_amplitude(ch.set, moved, source, factors, 2, seeded);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a->remainder_bound), std::bit_cast<std::uint64_t>(b->remainder_bound));
    EXPECT_EQ(a->lane_bounds, b->lane_bounds);
    EXPECT_EQ(a->amplitude_product, b->amplitude_product);

    CellControls bent = *first;  // coefficient 1 differs: nothing is taken
    // One step in one end is enough to refuse the memo: the comparison allows no tolerance, as a
    // bound for a slightly different phase proves nothing about this one.
    bent.expansions[0][1].upper = step_up(bent.expansions[0][1].upper);
    PhaseCauchyCache other(bent);
    take_cauchy_carry(carry, other);
    EXPECT_EQ(other.plan.growth_mask(), 0u);
    EXPECT_FALSE(other.powers.key);
}

TEST(AmplitudeSolve, MajorantComposition) {
    const std::vector<Enclosure> outer{{2, 2}, {3, 3}, {5, 5}};
    ChannelCoefficients zero{};
    const Series25 h = compose_majorant(outer, zero);
    // A zero inner series leaves outer[0] alone, widened by a single product with {1, 1}; outer[1]
    // and outer[2] must not reach any term.
    EXPECT_EQ(h[0], dsp::interval_mul({2, 2}, {1, 1}));
    for (std::size_t k = 1; k < 25; ++k) EXPECT_TRUE(h[k].is_exactly_zero()) << k;
    // inner = u: sum outer_i u^i.
    ChannelCoefficients u{};
    u[1] = {1, 1};
    const Series25 line = compose_majorant(outer, u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_LE(line[k].lower, outer[k].lower);
        EXPECT_GE(line[k].upper, outer[k].upper);
    }
    // Three outer coefficients give powers up to 2, so order 3 has to be an exact zero.
    EXPECT_TRUE(line[3].is_exactly_zero());
}

TEST(AmplitudeSolve, MajorantBoundWhenTheCauchyEstimateIsSkipped) {
    std::mt19937_64 rng(13);
    const Channels ch({random_channel(rng, 4), random_channel(rng, 2), random_channel(rng, 1), random_channel(rng, 1)},
                      0);
    const std::array<Enclosure, 8> lanes{};
    const auto cell = build_cell_controls(ch.set, 9, lanes, 0.0, 1.0);
    ASSERT_TRUE(cell);
    HarmonicSource source = bounded_source(0.5);
    const std::vector<dsp::HarmonicCoefficient> harmonics(2, {0.1, 0.0});
    source.coefficients = harmonics;
    const auto set = build_amplitude_factors(cell->expansions[1], cell->expansions[3], cell->expansions[2], {}, 0);
    ASSERT_TRUE(set);
    // Both routes give a finite bound; the majorant one is taken when no cache is given and the estimate declines.
    const RemainderBound with_cache = [&] {
        PhaseCauchyCache cache(*cell);
        return remainder_bound(*cell, source, *set, {}, 0, &cache);
    }();
    EXPECT_TRUE(with_cache.ok);
    EXPECT_GE(with_cache.bound, 0.0);
    source.coefficients = std::span<const dsp::HarmonicCoefficient>();
    HarmonicSource huge = source;
    // A count above 2^53 declines the estimate; the majorant series still bounds the tail.
    static const dsp::HarmonicCoefficient one{0.1, 0.0};
    huge.coefficients = std::span<const dsp::HarmonicCoefficient>(&one, (std::size_t{1} << 53) + 1);
    const RemainderBound majorant = remainder_bound(*cell, huge, *set, {}, 0, nullptr);
    EXPECT_TRUE(majorant.ok);
    EXPECT_TRUE(std::isfinite(majorant.bound));
}

TEST(PhaseMixtureRecords, SettingsAndDebugForms) {
    EXPECT_TRUE(PhaseMixtureSettings::create(1e-6, 0.25, 10, 10, 4, 52, 0));
    // The depth limit is inclusive: 52 is accepted and 53 refused, with the other arguments
    // unchanged.
    const auto refused = PhaseMixtureSettings::create(1e-6, 0.25, 10, 10, 4, 53, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(message(refused.error()), "phase mixture depth limit exceeds 52");
    EXPECT_EQ(PhaseMixtureSettings::moment_source(0).depth_limit, 32u);

    PhaseMixtureWork w;
    w.candidate_panels = 1;
    // 2^40 = 1099511627776 does not fit in 32 bits, so this counter must be a wider one.
    w.zero_components = 1ull << 40;
    w.reader_moment_fallbacks = 32;
    const std::string d = w.debug();
    EXPECT_EQ(d.rfind("PhaseMixtureWork { candidate_panels: 1, stable_panels: 0, boundary_panels: 0, ", 0), 0u) << d;
    EXPECT_NE(d.find(", zero_components: 1099511627776, affine_attempts: 0, "), std::string::npos) << d;
    EXPECT_NE(d.find(", reader_moment_cells: 0, reader_moment_fallbacks: 32 }"), std::string::npos) << d;
    // Each field prints one colon and its value is a number, so 32 colons mean 32 fields; adding a
    // counter to the text changes this number.
    EXPECT_EQ(std::count(d.begin(), d.end(), ':'), 32);
    const PhaseMixtureIntegrationError e{PhaseMixtureFailure::PrecisionFloor, 3, 0.0, 1.0, PhaseMixtureWork{}};
    EXPECT_EQ(e.debug(),
              "PhaseMixtureIntegrationError { failure: PrecisionFloor, interval_index: 3, begin: 0.0, "
              "end: 1.0, work: " +
                  PhaseMixtureWork{}.debug() + " }");
}

TEST(PhaseMixtureRecords, MidpointRadiusCoversBothEnds) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (int i = 0; i < 2000; ++i) {
        // The exponents span 600 powers of two, so the ends can differ so much that the small one
        // vanishes in the rounded midpoint. The radius has to cover that rounding too, not just
        // half the width.
        double a = std::ldexp(u(rng), exponent(rng)), b = std::ldexp(u(rng), exponent(rng));
        if (a > b) std::swap(a, b);
        const dsp::MidRad mr = midpoint_radius({a, b});
        // The type is wider than double, so m - r and m + r are not rounded to double before the
        // comparison.
        const quad::Quad m = mr.mid, r = mr.radius;
        EXPECT_LE(m - r, static_cast<quad::Quad>(a));
        EXPECT_GE(m + r, static_cast<quad::Quad>(b));
    }
}

TEST(ControlChannels, ExpansionBasisAndSolveAllocateNothing) {
    std::mt19937_64 rng(9);
    const Channels ch(
        {random_channel(rng, 19), random_channel(rng, 7), random_channel(rng, 3), random_channel(rng, 19)}, 1);
    const std::array<Enclosure, 8> lanes{};
    HarmonicSource source = bounded_source(0.5);
    const std::vector<dsp::HarmonicCoefficient> harmonics(4, {0.1, 0.0});
    source.coefficients = harmonics;
    CompositionWorkspace workspace;
    // The vectors behind channels and harmonics are built before the guard is armed. From here on
    // all 32 cells reuse one workspace, and each makes its own cache, since a cache serves only
    // its cell's phase.
    orrin::testing::AllocationGuard guard;
    for (std::uint64_t cell = 0; cell < 32; ++cell) {
        const auto controls = build_cell_controls(ch.set, cell, lanes, 0.125, 0.625);
        ASSERT_TRUE(controls);
        EXPECT_TRUE(ch.set.all_values_at(cell, 0.0, 1.0, 1.0));
        EXPECT_TRUE(build_composition_basis(*controls, workspace));
        PhaseCauchyCache cache(*controls);
        EXPECT_TRUE(solve_amplitude(ch.set, *controls, source, {}, 0, cache));
    }
}

}  // namespace
}  // namespace orrin::synth
