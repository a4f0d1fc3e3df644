/*
 * Checks the eight-lane interval arithmetic of a panel and the interval hulls of a phase
 * trajectory, in the main against exact values or binary128 references. The Bernstein weights of a
 * panel [b, e] come first, because the tolerance allowances are shared out in proportion to them.
 * Boundary admission then spends a cell's tolerance panel by panel. The hull tests build a
 * trajectory of knots, interpolate it in binary128 and require the hull to hold each sampled
 * point. The last test prepares channels from such a trajectory and starts an anchor cache on
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "orrin/synth/phase_reconstruction/panel/lanes.hpp"
#include "orrin/synth/phase_reconstruction/panel/reader_hull.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "phase_quad.hpp"

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;
using quad::Quad;
constexpr double kPhasePanelInf = std::numeric_limits<double>::infinity();

// B_k,n(x) in binary128.
Quad bernstein(int k, int n, Quad x) {
    Quad c = 1;
    // The running product is a binomial coefficient at each step, so the divisions are exact: for
    // n = 8 and k = 3 it goes 8, 28, 56.
    for (int i = 0; i < k; ++i) c = c * Quad(double(n - i)) / Quad(double(i + 1));
    Quad p = c;
    for (int i = 0; i < k; ++i) p *= x;
    for (int i = 0; i < n - k; ++i) p *= (1 - x);
    return p;
}

// The integral of B_j,7 over [b, e]: (1/8) sum_{k > j} (B_k,8(e) - B_k,8(b)).
Quad bernstein_integral(int j, double b, double e) {
    Quad s = 0;
    // For j = 7 just the k = 8 term is left, which gives (e^8 - b^8) / 8, the integral of x^7.
    for (int k = j + 1; k <= 8; ++k) s += bernstein(k, 8, Quad(e)) - bernstein(k, 8, Quad(b));
    return s / 8;
}

TEST(PanelLanes, BernsteinWeightsEncloseThePanelIntegrals) {
    // Over the whole cell each lane integrates to exactly 1/8, a power of two, so no widening is
    // allowed here. An empty panel must likewise give exact zeros.
    for (const Enclosure& w : bernstein_panel_weights(0.0, 1.0)) EXPECT_EQ(w, (RoundedInterval{0.125, 0.125}));
    for (const Enclosure& w : bernstein_panel_weights(0.3, 0.3)) EXPECT_EQ(w, RoundedInterval::zero());
    std::mt19937_64 rng(6);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        double b = u(rng), e = u(rng);
        // A random draw would practically never hit the cell's edge, so each fifth trial puts b
        // there.
        if (trial % 5 == 0) b = 0.0;
        if (b > e) std::swap(b, e);
        const Lanes w = bernstein_panel_weights(b, e);
        for (int j = 0; j < 8; ++j) {
            const Quad exact = bernstein_integral(j, b, e);
            // The slack covers the roundoff of the binary128 reference and is far below what a
            // double can resolve near these weights.
            ASSERT_LE(Quad(w[j].lower), exact + Quad(1e-30)) << trial << " " << j;
            ASSERT_GE(Quad(w[j].upper), exact - Quad(1e-30)) << trial << " " << j;
            // Outward rounding must not push a weight below 0 or above 1/8, the integral over the
            // whole cell.
            EXPECT_GE(w[j].lower, 0.0);
            EXPECT_LE(w[j].upper, 0.125);
            EXPECT_LT(w[j].upper - w[j].lower, 1e-14);
        }
    }
}

TEST(PanelLanes, ToleranceSharesAndAllowances) {
    // The fraction 0.25 splits 4e-6 into 3e-6 for the interior and 1e-6 for the boundary, and four
    // panels get 0.25e-6 each. Shares are rounded down so that together they cannot exceed the
    // tolerance.
    const auto s = split_tolerance(4e-6, 0.25, 4);
    ASSERT_TRUE(s);
    EXPECT_LE(s->interior, 3e-6);
    EXPECT_GT(s->interior, 3e-6 * (1 - 1e-15));
    EXPECT_LE(s->boundary, 1e-6);
    EXPECT_LE(s->per_panel, 0.25e-6);
    for (const auto& [a, f, n] : {std::tuple{4e-6, 0.0, 4u}, std::tuple{4e-6, 1.0, 4u}, std::tuple{4e-6, 0.25, 0u},
                                  std::tuple{std::nan(""), 0.25, 4u}, std::tuple{-1.0, 0.25, 4u}}) {
        EXPECT_FALSE(split_tolerance(a, f, n)) << a << " " << f << " " << n;
    }
    // The allowances of a cell's panels add up to at most T_i per lane.
    const LaneValues left = lane_allowances(bernstein_panel_weights(0.0, 0.375), 1e-6);
    const LaneValues right = lane_allowances(bernstein_panel_weights(0.375, 1.0), 1e-6);
    // The panels meet at 0.375, so their weights add up to 1/8 and their allowances to about the
    // whole 1e-6. The lower check keeps the rounding down from wasting the tolerance.
    for (std::size_t j = 0; j < kLanes; ++j) {
        EXPECT_LE(left[j] + right[j], 1e-6) << j;
        EXPECT_GT(left[j] + right[j], 0.99e-6) << j;
    }
    Lanes zero{};
    // The expected value is the smallest positive double: a lane of weight zero is rounded up to
    // it and does not stay 0.
    for (const double v : lane_read_shares(zero, 3.0)) EXPECT_EQ(v, 4.9406564584124654e-324);
    zero[2] = {-kPhasePanelInf, 0.0};
    EXPECT_EQ(lane_read_shares(zero, 0.0)[2], kPhasePanelInf);
}

TEST(PanelLanes, BoundaryAdmissionKeepsItsLimits) {
    BoundaryAdmission a{{}, 1e-6, 0.5e-6, 0, 2};
    Lanes small{};
    // The radius is 1e-7, under the per-panel limit of 0.5e-6; the wide lanes below have radius
    // 1e-6 and miss it.
    small.fill({0.1, 0.1 + 2e-7});
    EXPECT_TRUE(a.admit(small));
    EXPECT_EQ(a.admitted, 1u);
    EXPECT_GE(a.totals[0], 1e-7);
    Lanes wide{};
    wide.fill({0.1, 0.1 + 2e-6});
    EXPECT_FALSE(a.admit(wide));
    Lanes bad = small;
    bad[5].upper = kPhasePanelInf;
    EXPECT_FALSE(a.admit(bad));
    // The two refusals must leave the count at 1, or the next admission would already meet the
    // limit of 2.
    EXPECT_EQ(a.admitted, 1u);
    EXPECT_TRUE(a.admit(small));
    // At its count limit even lanes of zero radius are refused.
    Lanes exact{};
    EXPECT_FALSE(a.admit(exact));
    // Totals that would pass the cell's limit are refused.
    BoundaryAdmission tight{{}, 1.5e-7, 1.2e-7, 0, 10};
    EXPECT_TRUE(tight.admit(small));
    // One panel of radius 1e-7 fits the per-panel limit of 1.2e-7, but a second would bring the
    // total to 2e-7, above the cell's 1.5e-7.
    EXPECT_FALSE(tight.admit(small));
}

TEST(PanelLanes, ReadErrorBoundAndLaneOperations) {
    const auto r = read_error_bound(1e-12, {-0.5, 0.75}, 2.0, 1.5);
    ASSERT_TRUE(r);
    // e_a (g + K) + |A| K, plus roundoff.
    EXPECT_GE(*r, 1e-12 * 3.5 + 0.75 * 1.5);
    EXPECT_LT(*r, 1e-12 * 3.5 + 0.75 * 1.5 + 1e-12);
    // A negative amplitude bounds the error by its magnitude too.
    const auto negative = read_error_bound(0.0, {-0.6, -0.6}, 4.0, 1e-3);
    ASSERT_TRUE(negative);
    EXPECT_GE(*negative, 0.6e-3);
    EXPECT_FALSE(read_error_bound(std::nan(""), {0, 1}, 1.0, 1.0));
    EXPECT_FALSE(read_error_bound(1.0, {0, 1}, kPhasePanelInf, 1.0));
    Lanes l{};
    l.fill({1.0, 3.0});
    EXPECT_EQ(lane_midpoints(l)[0], 2.0);
    EXPECT_GE(lane_radii(l)[0], 1.0);
    EXPECT_LT(lane_radii(l)[0], 1.0 + 1e-15);
    // Radii are rounded up and may lie just above 1, so the passing allowance is a little larger
    // than 1.
    const double t = 1.0 + 1e-15;
    EXPECT_TRUE(lanes_within(l, LaneValues{t, t, t, t, t, t, t, t}));
    EXPECT_FALSE(lanes_within(l, LaneValues{1, 1, 1, 1, 1, 1, 1, 0.5}));
    EXPECT_EQ(scale_lanes_by_point(l, 0.0)[3], RoundedInterval::zero());
    EXPECT_EQ(scale_lanes_by_point(l, std::nan(""))[3], RoundedInterval::whole());
    EXPECT_EQ(shift_lanes(l, RoundedInterval::zero())[3], l[3]);
    EXPECT_EQ(clamped_lane_weights(l, {0.0, 0.0})[1], RoundedInterval::zero());
    // The product [1, 3] is capped at 1/8 on both ends, the largest weight a lane can have.
    EXPECT_EQ(clamped_lane_weights(l, {1.0, 1.0})[1], (RoundedInterval{0.125, 0.125}));
    EXPECT_FALSE(finite_lanes(LaneValues{0, 0, 0, kPhasePanelInf, 0, 0, 0, 0}));
    ChannelCoefficients c{};
    c[1] = {2.0, 2.0};
    const ChannelCoefficients s = scale_coefficients(c, RoundedInterval::whole());
    // An exact zero coefficient stays zero even when scaled by the whole line, so unused
    // coefficients do not spoil a channel.
    EXPECT_TRUE(s[0].is_exactly_zero());
    EXPECT_EQ(s[1], RoundedInterval::whole());
}

PhaseTrajectory modulated(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double rate = 0.05 + 0.1 * u(rng);
    PhaseTrajectory t;
    double phase = 0.0;
    for (std::size_t k = 0; k < kTrajectoryKnots; ++k) {
        const double s = std::sin(rate * static_cast<double>(k));
        // The phase is a running sum of steps between 0.009 and 0.011, so it rises from knot to
        // knot while the other controls follow the sine directly.
        phase += 0.01 * (1.0 + 0.1 * s);
        t.knots[k] = {phase, 0.3 * s, 0.5 + 0.25 * s, 0.5 + 0.4 * s, 480.0 * (1.0 + 0.1 * s)};
    }
    return t;
}

// The Lagrange interpolant of component c at block position p, in binary128.
Quad interpolant(const PhaseTrajectory& t, std::size_t c, Quad p) {
    Quad sum = 0;
    for (std::size_t i = 0; i < kTrajectoryKnots; ++i) {
        Quad l = 1;
        for (std::size_t j = 0; j < kTrajectoryKnots; ++j) {
            // Knot j stands at block position j - 9, so knot 9 is the start of the block.
            if (j != i) l = l * (p - Quad(double(j) - 9.0)) / Quad(double(i) - double(j));
        }
        sum += Quad(t.knots[i].component(c)) * l;
    }
    return sum;
}

TEST(ReaderHull, EnclosesTheInterpolatedControls) {
    for (std::uint64_t seed = 0; seed < 10; ++seed) {
        const PhaseTrajectory t = modulated(seed);
        const std::uint64_t cell = seed * 3;
        const auto h = reader_hull(t, cell, 0.25, 0.75);
        ASSERT_TRUE(h);
        for (const double lambda : {0.25, 0.5, 0.75}) {
            const Quad p = (Quad(double(cell)) + Quad(lambda)) / 32;
            // The offset channel is in radians and is divided by 2 pi before it joins the phase,
            // which counts cycles.
            const Quad phase = interpolant(t, 0, p) + interpolant(t, 1, p) / Quad(6.283185307179586);
            const Quad slack = Quad(1e-12);
            EXPECT_LE(Quad(h->phase.lower), phase + slack) << seed;
            EXPECT_GE(Quad(h->phase.upper), phase - slack) << seed;
            const Quad amplitude = interpolant(t, 2, p);
            EXPECT_LE(Quad(h->amplitude.lower), amplitude + slack) << seed;
            EXPECT_GE(Quad(h->amplitude.upper), amplitude - slack) << seed;
        }
        EXPECT_TRUE(h->frequency_rate.is_finite_and_ordered());
    }
    const PhaseTrajectory t = modulated(1);
    const ReaderHull at_start = trajectory_hull(t, {0.0, 0.0});
    // At block position 0 the interpolant passes through knot 9, so the expected value needs no
    // basis polynomial.
    const double knot9 = t.knots[9].phase + t.knots[9].phase_offset / 6.283185307179586;
    EXPECT_LE(at_start.phase.lower, knot9);
    EXPECT_GE(at_start.phase.upper, knot9);
    EXPECT_LT(at_start.phase.upper - at_start.phase.lower, 1e-12);
    EXPECT_FALSE(reader_hull(t, 0, 0.5, 0.25));
    EXPECT_FALSE(reader_hull(t, 0, 0.5, 1.5));
    EXPECT_FALSE(reader_hull(t, 0, -0.1, 0.5));
    EXPECT_FALSE(reader_hull(t, 0, std::nan(""), 0.5));
}

TEST(ReaderHull, LinearPhaseWithConstantControlsNeedsNoBasis) {
    PhaseTrajectory t;
    t.linear = 1;
    t.increment = 0.02;
    for (std::size_t k = 0; k < kTrajectoryKnots; ++k)
        t.knots[k] = {0.02 * (double(k) - 9.0) + 0.1, 0.0, 0.7, 0.2, 960.0};
    const RoundedInterval span{0.25, 0.5};
    const ReaderHull h = trajectory_hull(t, span);
    // The advance over the span is [0.005, 0.01], with each product moved one double outward to
    // cover its rounding.
    const RoundedInterval advance{dsp::step_down(0.02 * 0.25), dsp::step_up(0.02 * 0.5)};
    const RoundedInterval phase = dsp::interval_add({t.knots[9].phase, t.knots[9].phase}, advance);
    // The offset channel is constant zero: dividing it by 2 pi widens by one step.
    EXPECT_EQ(h.phase, dsp::interval_add(phase, dsp::interval_div({0.0, 0.0}, {6.283185307179586, 6.283185307179586})));
    EXPECT_EQ(h.phase_rate.lower <= 0.02 && 0.02 <= h.phase_rate.upper, true);
    EXPECT_EQ(h.amplitude, (RoundedInterval{0.7, 0.7}));
    EXPECT_EQ(h.frequency_rate, RoundedInterval::zero());
}

TEST(AnchorCache, StartsAtTheBlockMidpointPhase) {
    PhaseTrajectory t = modulated(3);
    const auto p = prepare_trajectory(t);
    const auto ch = prepare_channels(*p);
    ASSERT_TRUE(ch);
    std::array<FullChannelTable, 4> tables{};
    ControlChannels set;
    for (std::size_t c = 0; c < 4; ++c) {
        set.views[c] = ChannelView(ch->channels[c].coefficients(), tables[c], TableShape::Full, ch->channels[c].degree);
    }
    orrin::testing::AllocationGuard guard;
    const AnchorCache cache = anchor_cache_new(set);
    EXPECT_EQ(cache.anchor_flag, 1u);
    const auto mid = set.values_at(16, 0.0, 0.0, 1.0);
    // The anchor is a point interval made from the lower end of the phase at cell 16, local time
    // 0, which is 16/32 of the block.
    EXPECT_EQ(cache.anchor_value, (RoundedInterval{(*mid)[0].lower, (*mid)[0].lower}));
    EXPECT_FALSE(cache.workspace);
    EXPECT_EQ(cache.anchors.cursor, 0u);
    const ReaderHull h = trajectory_hull(t, {0.25, 0.5});
    EXPECT_TRUE(h.phase.is_finite_and_ordered());
}

}  // namespace
}  // namespace orrin::synth
