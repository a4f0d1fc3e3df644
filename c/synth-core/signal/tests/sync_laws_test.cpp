/*
 * Checks oscillator sync from the bottom up: a wrapping phase accumulator, the per-sample step
 * that moves a leader and a follower phase, and the integrals and filters that turn the step's
 * path into output. A step describes the follower's path as straight phase segments, split where
 * the sync falls, and the wave integrals run over those segments. Expected values come from closed
 * formulas, slow numeric integration or a second law driven side by side. Phase and filter state
 * carry over from call to call, so the order of calls inside a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orrin/synth/numeric/compensated.hpp"
#include "orrin/synth/sync/laws/filter.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr float kRate = 48000.0f;

// Distance between two phases in cycles, from 0 to 0.5. fmod drops whole turns first, then the
// shorter way round wins: 0.95 and 0.05 differ by 0.9, which gives 0.1.
double circular_distance(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 1.0);
    return std::min(d, 1.0 - d);
}

SyncLawSettings mode(SyncMode m, double target = 0.0, double pull = 1.0) {
    return {target, pull, static_cast<std::uint8_t>(m)};
}

TEST(PrecisePhase, SetPhaseWrapsNegativePhasesExactly) {
    PrecisePhase p(48000.0);
    p.set_phase(-0.25);
    // -0.25 wraps to 0.75, and 0.75 × 48000 = 36000 is a whole number, so the low word of the
    // position has nothing to hold.
    EXPECT_EQ(p.position_hi(), 0.75 * 48000.0);
    EXPECT_EQ(p.position_lo(), 0.0);
    p.set_phase(2.5);
    EXPECT_EQ(p.phase(), 0.5);
    // NaN becomes phase 0, so a bad input can't stay in the accumulator and spoil later advances.
    p.set_phase(std::nan(""));
    EXPECT_EQ(p.phase(), 0.0);
}

TEST(PrecisePhase, TenMillionAdvancesDoNotDrift) {
    const double period = 48000.0, velocity = 440.0 + 1.0 / 3.0;
    PrecisePhase p(period);
    const long n = 10'000'000;
    double naive = 0.0;
    for (long i = 0; i < n; ++i) {
        p.advance(velocity, 1.0);
        naive += velocity;
        // One subtraction is enough because the velocity, about 440, is far below the period.
        if (naive >= period) naive -= period;
    }
    // n × velocity mod period, exactly: the product is an exact pair.
    const dd::Pair total = dd::exact_product(static_cast<double>(n), velocity);
    // The product is about 4403333333.33, or 91736.11 periods. Taking off 91736 whole periods in
    // pair arithmetic leaves about 5333.33, so the expected phase is near 0.1111. The floor may
    // use the high word alone because the quotient is nowhere near a whole number.
    const double cycles = std::floor(total.hi / period);
    const dd::Pair rest = dd::add(total, dd::exact_product(-cycles, period));
    const double expected = dd::divide(rest, period);
    EXPECT_NEAR(p.relative_phase(0.0), expected, 1e-15);
    EXPECT_GT(std::abs(naive / period - expected), 1e-12);  // the plain sum does drift
}

TEST(PrecisePhase, WrapsForwardAndBackwardWithExactTimes) {
    PrecisePhase p(48000.0);
    p.set_phase(0.01);  // position 480
    // From 480 at -1000 per sample, zero is reached after 480 / 1000 = 0.48 of the sample. The
    // other 520 are taken from the top of the range, which leaves position 47480.
    const PhaseAdvance back = p.advance(-1000.0, 1.0);
    EXPECT_TRUE(back.wrapped);
    EXPECT_EQ(back.direction, -1);
    EXPECT_DOUBLE_EQ(back.wrap_time, 0.48);
    EXPECT_DOUBLE_EQ(back.end_phase, (48000.0 - 520.0) / 48000.0);
    // This continues from 47480, where the backward move ended: 520 remain to the period, so the
    // wrap comes at 0.52 and the position returns to 480.
    const PhaseAdvance fwd = p.advance(1000.0, 1.0);
    EXPECT_TRUE(fwd.wrapped);
    EXPECT_EQ(fwd.direction, 1);
    EXPECT_DOUBLE_EQ(fwd.wrap_time, 0.52);
    EXPECT_NEAR(fwd.end_phase, 0.01, 1e-15);
    // A backward move that starts exactly at 0 re-enters the range without a wrap.
    p.set_phase(0.0);
    const PhaseAdvance from_zero = p.advance(-10.0, 1.0);
    EXPECT_FALSE(from_zero.wrapped);
    EXPECT_DOUBLE_EQ(from_zero.end_phase, (48000.0 - 10.0) / 48000.0);
}

TEST(SyncPhaseStep, HardSyncRestartsAtTheLeadersExactWrapTime) {
    SyncPhaseState state = sync_law::make_phase_state(kRate);
    const double lead0 = 0.123456, target = 0.3;
    state.leader.set_phase(lead0);
    const SyncDrive drive{SyncSource::leader, 0.0, 100.0, 250.0};
    int syncs = 0;
    for (int n = 0; n < 1000; ++n) {
        // The leader starts at 5925.888 and moves 100 per sample, so it wraps 420.74 samples in
        // and again at 900.74. A third wrap would need sample 1380, beyond the loop, hence two
        // syncs.
        const SyncStep s = sync_law::phase_step(state, mode(SyncMode::hard, target), drive);
        if (s.synced == 0) continue;
        ++syncs;
        // The leader reaches the period (48000) at 0.123456 × 48000 + 100 × t.
        const double exact = lead0 * 48000.0 + 100.0 * n;
        // `syncs` is raised before this line, so 48000 × syncs is the unwrapped position of the
        // current wrap. For the first one, n = 420 and the time is about 0.741.
        const double wrap_time = (48000.0 * syncs - exact) / 100.0;
        EXPECT_NEAR(s.sync_time, wrap_time, 1e-9);
        EXPECT_GT(s.sync_time, 0.0);
        EXPECT_LT(s.sync_time, 1.0);
        EXPECT_EQ(s.segment_count, 2u);
        EXPECT_EQ(s.phase_after_sync, target);
        EXPECT_EQ(s.segments[1].start, s.sync_time);
        // After the sync the follower starts from the target and moves only for the rest of the
        // sample, at its own velocity.
        EXPECT_NEAR(s.follower_end, target + 250.0 / 48000.0 * (1.0 - s.sync_time), 1e-12);
    }
    EXPECT_EQ(syncs, 2);
}

TEST(SyncPhaseStep, ReverseFlipsDirectionWithAContinuousPhase) {
    SyncPhaseState state = sync_law::make_phase_state(kRate);
    state.leader.set_phase(0.7);
    const SyncDrive drive{SyncSource::leader, 0.0, 1000.0, 3000.0};
    std::int8_t direction = 1;
    int flips = 0;
    for (int n = 0; n < 200; ++n) {
        const SyncStep s = sync_law::phase_step(state, mode(SyncMode::reverse), drive);
        if (s.synced == 0) continue;
        ++flips;
        EXPECT_EQ(s.direction_before, direction);
        EXPECT_EQ(s.direction_after, -direction);
        // Measured on the circle, so that a phase just under 1 and one just over 0 count as
        // neighbours.
        EXPECT_LT(circular_distance(s.segments[0].at(s.sync_time), s.phase_after_sync), 1e-12);
        EXPECT_EQ(s.phase_after_sync, s.phase_at_sync);
        EXPECT_EQ(s.segments[1].slope, -s.segments[0].slope);
        direction = s.direction_after;
    }
    // The leader starts at 33600 and wraps after 14.4 samples, then every 48: 14.4, 62.4, 110.4
    // and 158.4 lie within 200 samples. An even number of flips brings the direction back to 1.
    EXPECT_EQ(flips, 4);
    EXPECT_EQ(state.direction, 1);
}

TEST(SyncPhaseStep, SoftPullTakesTheShorterWayAroundTheCircle) {
    SyncPhaseState state = sync_law::make_phase_state(kRate);
    state.follower.set_phase(0.9);
    const SyncDrive edge{SyncSource::external_edge, 0.0, 100.0, 0.0};
    // From 0.9 to 0.1 the short way is +0.2 through the wrap, and half of it ends at 1.0, which is
    // phase 0. The long way, -0.8, would end at 0.5. The follower's velocity is zero, so its phase
    // at the sync is still 0.9.
    const SyncStep s = sync_law::phase_step(state, mode(SyncMode::soft, 0.1, 0.5), edge);
    EXPECT_EQ(s.synced, 1u);
    EXPECT_NEAR(s.phase_at_sync, 0.9, 1e-15);
    EXPECT_LT(circular_distance(s.phase_after_sync, 0.0), 1e-15);
}

TEST(SyncPhaseStep, SoftPullZeroIsFreeAndPullOneIsHardKeepingDirection) {
    const SyncDrive drive{SyncSource::leader, 0.0, 440.0, 1234.5};
    SyncPhaseState free_state = sync_law::make_phase_state(kRate), soft = free_state;
    // The leader covers 500 × 440 / 48000, about 4.6 turns, so it does wrap here. With pull 0
    // these wraps aren't reported as syncs, and the follower matches free running bit for bit.
    for (int n = 0; n < 500; ++n) {
        const SyncStep a = sync_law::phase_step(free_state, mode(SyncMode::free), drive);
        const SyncStep b = sync_law::phase_step(soft, mode(SyncMode::soft, 0.4, 0.0), drive);
        ASSERT_EQ(a.follower_end, b.follower_end);
        ASSERT_EQ(b.synced, 0u);
    }
    SyncPhaseState hard = sync_law::make_phase_state(kRate), pull_one = hard;
    // Both start backward to show where the two modes differ: hard sync sets the direction to 1,
    // while a full soft pull lands on the same phase and leaves the direction at -1. Syncs still
    // coincide because both leaders run alike.
    hard.direction = pull_one.direction = -1;
    int syncs = 0;
    for (int n = 0; n < 500; ++n) {
        const SyncStep h = sync_law::phase_step(hard, mode(SyncMode::hard, 0.4), drive);
        const SyncStep p = sync_law::phase_step(pull_one, mode(SyncMode::soft, 0.4, 1.0), drive);
        ASSERT_EQ(h.synced, p.synced);
        if (h.synced == 0) continue;
        ++syncs;
        EXPECT_EQ(h.phase_after_sync, p.phase_after_sync);
        EXPECT_EQ(h.direction_after, 1);
        EXPECT_EQ(p.direction_after, -1);
    }
    EXPECT_GT(syncs, 0);
}

TEST(SyncPhaseStep, ExternalSourcesSyncOnlyOnValidEdges) {
    struct Case {
        SyncSource source;
        double edge;
        bool syncs;
    };
    // The valid edge range includes 1.0. Values outside it and NaN are ignored, and an idle source
    // ignores even a valid edge time.
    const Case cases[] = {{SyncSource::external_idle, 0.5, false},  {SyncSource::external_edge, 0.5, true},
                          {SyncSource::external_edge, 1.0, true},   {SyncSource::external_edge, 1.5, false},
                          {SyncSource::external_edge, -0.1, false}, {SyncSource::external_edge, std::nan(""), false}};
    for (const Case& c : cases) {
        SyncPhaseState state = sync_law::make_phase_state(kRate);
        // 0.999 is position 47952, and 100 more passes 48000. The wrap is still reported, but with
        // an external source it must not sync the follower.
        state.leader.set_phase(0.999);  // the leader wraps in this sample
        const SyncStep s = sync_law::phase_step(state, mode(SyncMode::hard, 0.2), {c.source, c.edge, 100.0, 300.0});
        EXPECT_EQ(s.leader_wrapped, 1u);
        EXPECT_EQ(s.synced, c.syncs ? 1u : 0u) << "edge " << c.edge;
    }
}

// Midpoint rule of ∫ (c + d·t)·shape over the step's path.
double numeric_integral(SyncShape shape, const SyncStep& step, double width, double offset, double c, double d) {
    const int n = 400000;
    double sum = 0.0;
    for (std::size_t k = 0; k < step.segment_count; ++k) {
        const SyncSegment& s = step.segments[k];
        const double h = (s.end - s.start) / n;
        // The h > 0 test skips empty segments. Where the saw or pulse jumps inside a segment, the
        // error is on the order of one step, at most 1 / 400000 of a sample, and the 2e-5
        // tolerances leave room for it.
        for (int i = 0; i < n && h > 0.0; ++i) {
            const double t = s.start + (i + 0.5) * h;
            sum += (c + d * t) * sync_shape_value(shape, s.at(t) + offset, width) * h;
        }
    }
    return sum;
}

TEST(SyncWaveLaw, IntegralsMatchNumericalIntegrationAlongASyncedPath) {
    SyncPhaseState state = sync_law::make_phase_state(kRate);
    state.follower.set_phase(0.8);
    // The follower moves 20000 / 48000 of a cycle per sample: from 0.8 up to about 0.954 at time
    // 0.37, then back to about 0.692. With the offset of 0.6 the way back crosses 1.3, so the
    // pulse of width 0.3 has an edge inside the second segment.
    const SyncStep step =
        sync_law::phase_step(state, mode(SyncMode::reverse), {SyncSource::external_edge, 0.37, 0.0, 20000.0});
    ASSERT_EQ(step.segment_count, 2u);
    const double width = 0.3, offset = 0.6;
    for (SyncShape shape : {SyncShape::sine, SyncShape::saw, SyncShape::pulse, SyncShape::triangle}) {
        EXPECT_NEAR(wave_law::weighted_integral(shape, step, width, offset, 0.3, 0.9),
                    numeric_integral(shape, step, width, offset, 0.3, 0.9), 2e-5)
            << static_cast<int>(shape);
        // The basis sums to 1 and Σ k·Bk(t) = 1 + t, so two linear weights check the moments.
        const auto m = wave_law::cubic_moments(shape, step, width, offset);
        EXPECT_NEAR(m[0] + m[1] + m[2] + m[3], numeric_integral(shape, step, width, offset, 1.0, 0.0), 2e-5);
        EXPECT_NEAR(m[1] + 2.0 * m[2] + 3.0 * m[3], numeric_integral(shape, step, width, offset, 1.0, 1.0), 2e-5);
    }
}

// Breakpoints are the segment's two ends plus the times at which the wave has a corner or jump.
// The phase is 0.95 + 0.4t, which reaches 1 at t = 0.125 and 1.2 at t = 0.625. A segment with zero
// slope crosses nothing and keeps only its ends.
TEST(SyncWaveLaw, BreakpointsAreSortedAndStrictlyInside) {
    const SyncSegment seg{0.0, 1.0, 0.95, 0.4};  // crosses 1 and 1 + w
    const auto bp = wave_law::breakpoints(seg, SyncShape::pulse, 0.2);
    ASSERT_EQ(bp.count, 4u);
    EXPECT_EQ(bp.times[0], 0.0);
    EXPECT_NEAR(bp.times[1], 0.125, 1e-15);
    EXPECT_NEAR(bp.times[2], 0.625, 1e-15);
    EXPECT_EQ(bp.times[3], 1.0);
    EXPECT_EQ(wave_law::breakpoints({0.0, 1.0, 0.95, 0.0}, SyncShape::saw, 0.5).count, 2u);
}

TEST(SyncFilterLaw, ConstantWaveformPassesBothFiltersFromTheFirstSample) {
    for (SyncFilter filter : {SyncFilter::Triangle, SyncFilter::Cubic}) {
        for (SyncShape shape : {SyncShape::sine, SyncShape::saw, SyncShape::pulse, SyncShape::triangle}) {
            SyncWaveLaw law = sync_law::make_wave_law(kRate, filter, shape, 0.0, 0.3);
            const double v = sync_shape_value(shape, 0.3 + 0.1, 0.5);
            // The follower stands still at 0.3, so the input is constant. The check starts at
            // sample 0, so a filter history that began at zero and faded in would fail.
            for (int n = 0; n < 6; ++n) {
                const SyncSample s = sync_law::render_sample(law, {0.5, 0.1, mode(SyncMode::free)},
                                                             {SyncSource::leader, 0.0, 100.0, 0.0});
                EXPECT_NEAR(s.output, v, 1e-15) << "sample " << n;
                EXPECT_EQ(s.plain, v);
            }
        }
    }
}

TEST(SyncFilterLaw, CubicLagsTriangleByOneSample) {
    SyncWaveLaw tri = sync_law::make_wave_law(kRate, SyncFilter::Triangle, SyncShape::sine, 0.0, 0.0);
    SyncWaveLaw cub = sync_law::make_wave_law(kRate, SyncFilter::Cubic, SyncShape::sine, 0.0, 0.0);
    const SyncRenderParams params{0.5, 0.0, mode(SyncMode::free)};
    const SyncDrive drive{SyncSource::leader, 0.0, 10.0, 30.0};
    double previous = 0.0, worst_lagged = 0.0, worst_aligned = 0.0;
    for (int n = 0; n < 400; ++n) {
        const double t = sync_law::render_sample(tri, params, drive).output;
        const double c = sync_law::render_sample(cub, params, drive).output;
        // The first samples are left out so that start-up history doesn't count towards either
        // difference.
        if (n > 4) {
            worst_lagged = std::max(worst_lagged, std::abs(c - previous));
            worst_aligned = std::max(worst_aligned, std::abs(c - t));
        }
        // Updated after the comparison, so that `previous` is the triangle output one sample
        // before the cubic one.
        previous = t;
    }
    EXPECT_LT(worst_lagged, 1e-5);  // the kernels differ only in curvature
    // The follower moves 30 / 48000 of a cycle per sample, so near its zero crossing the sine
    // changes by about 0.0039 per sample. That is the gap a one-sample lag leaves between aligned
    // outputs.
    EXPECT_GT(worst_aligned, 1e-3);
}

TEST(SyncFilterLaw, MultiWaveMatchesFourSingleWaveOscillators) {
    for (SyncFilter filter : {SyncFilter::Triangle, SyncFilter::Cubic}) {
        SyncMultiWaveLaw multi = sync_law::make_multi_wave_law(kRate, filter, 0.1, 0.2);
        std::vector<SyncWaveLaw> singles;
        // The order of this list has to match the order of the multi-wave outputs, which are
        // compared by index below.
        for (SyncShape shape : {SyncShape::sine, SyncShape::saw, SyncShape::pulse, SyncShape::triangle})
            singles.push_back(sync_law::make_wave_law(kRate, filter, shape, 0.1, 0.2));
        const SyncRenderParams params{0.3, 0.25, mode(SyncMode::hard, 0.6)};
        const SyncDrive drive{SyncSource::leader, 0.0, 700.0, 1900.0};
        // In 300 samples the leader goes from 0.1 to about 4.5 turns, so the exact comparison also
        // covers samples with a sync in them.
        for (int n = 0; n < 300; ++n) {
            const SyncMultiSample m = sync_law::render_multi_wave(multi, params, drive);
            for (std::size_t i = 0; i < 4; ++i) {
                const SyncSample s = sync_law::render_sample(singles[i], params, drive);
                ASSERT_EQ(m.outputs[i], s.output);
                ASSERT_EQ(m.plain[i], s.plain);
            }
        }
    }
}

TEST(SyncFilterLaw, PhaseResetAndRestore) {
    SyncWaveLaw law = sync_law::make_wave_law(kRate, SyncFilter::Triangle, SyncShape::saw, 0.0, 0.0);
    const SyncRenderParams params{0.5, 0.0, mode(SyncMode::hard, 0.2)};
    const SyncDrive drive{SyncSource::leader, 0.0, 500.0, 1300.0};
    for (int n = 0; n < 50; ++n) sync_law::render_sample(law, params, drive);
    EXPECT_EQ(law.kind, SyncLawKind::triangle);
    // Built with different start phases, so the two can only agree afterwards if restore carries
    // over the phases and the filter history.
    SyncWaveLaw copy = sync_law::make_wave_law(kRate, SyncFilter::Triangle, SyncShape::saw, 0.5, 0.5);
    sync_law::restore(copy, law);
    for (int n = 0; n < 50; ++n)
        ASSERT_EQ(sync_law::render_sample(copy, params, drive).output,
                  sync_law::render_sample(law, params, drive).output);
    law.phase.direction = -1;
    // Setting the phases is a full restart: both are wrapped, the direction returns to 1 and the
    // law is marked fresh again, as though nothing had been rendered.
    sync_law::set_phase_pair(law, -0.25, 1.5);
    EXPECT_EQ(law.kind, SyncLawKind::triangle_fresh);
    EXPECT_EQ(law.phase.direction, 1);
    EXPECT_EQ(law.phase.leader.phase(), 0.75);
    EXPECT_EQ(law.phase.follower.phase(), 0.5);
    SyncWaveLaw cubic = sync_law::make_wave_law(kRate, SyncFilter::Cubic, SyncShape::saw, 0.0, 0.0);
    // A state can only be restored into a law built with the same filter; a triangle state ends
    // the process when given to a cubic law.
    EXPECT_DEATH(sync_law::restore(cubic, law), "checkpoint construction law");
}

TEST(SyncFilterLaw, RenderingAllocatesNothing) {
    SyncWaveLaw tri = sync_law::make_wave_law(kRate, SyncFilter::Triangle, SyncShape::pulse, 0.0, 0.0);
    SyncMultiWaveLaw cub = sync_law::make_multi_wave_law(kRate, SyncFilter::Cubic, 0.0, 0.0);
    const SyncDrive drive{SyncSource::leader, 0.0, 300.0, -2100.0};
    // Both laws are built before the guard starts, so only rendering is watched.
    testing::AllocationGuard guard;
    for (int n = 0; n < 2000; ++n) {
        // n / 500 takes the mode through the values 0 to 3, with 500 samples each, while the
        // follower runs backward.
        const auto m = static_cast<SyncMode>(n / 500);
        sync_law::render_sample(tri, {0.3, 0.1, mode(m, 0.5, 0.5)}, drive);
        sync_law::render_multi_wave(cub, {0.3, 0.1, mode(m, 0.5, 0.5)}, drive);
    }
}

}  // namespace
}  // namespace orrin::synth
