/*
 * Drives a sample player one step at a time over a rising ramp and checks where it reads and what
 * it returns. Each step takes settings, gate, trigger, speed and displacement; the returned frame
 * holds the position that was read, while the player's own position has already moved on to the
 * next one. Since launch state, direction and position carry over between steps, the order of
 * calls within a test matters. In the worked numbers below, q is the first frame of the region, r
 * the one past its last and v the overlap in frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orrin/synth/sample/playback/player.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace {

using namespace orrin::synth;

// A ramp of `frames` frames at `rate` Hz, prepared with clamped edges.
PreparedSampleHandle ramp(std::size_t frames, std::uint32_t rate = 48000) {
    std::vector<float> v(frames);
    // Each frame has its own value, i / frames, so the output shows where it was read. Frame 0 is
    // 0.0, which looks the same as silence.
    for (std::size_t i = 0; i < frames; ++i) v[i] = static_cast<float>(i) / static_cast<float>(frames);
    SampleDataHandle data(std::nullopt, SampleData{v, v, rate, std::nullopt});
    return PreparedSample::create(std::move(data), SampleEdge::Clamp, SampleReduction::OrderedF64).value();
}

SamplePlayerSettings mode(SampleLoopMode m) {
    SamplePlayerSettings s;
    s.loop_mode = static_cast<std::uint8_t>(m);
    return s;
}

// Steps `n` samples with the gate held high; returns the last frame.
SamplePlayerFrame run(SamplePlayer& p, const SamplePlayerSettings& s, int n, double speed = 1.0) {
    SamplePlayerFrame f;
    for (int i = 0; i < n; ++i) f = p.step(s, true, false, speed, 0.0f);
    return f;
}

TEST(SamplePlayer, SilentUntilLaunchedThenPlaysFromTheOffset) {
    SamplePlayer p(ramp(100), 1.0);
    SamplePlayerSettings s = mode(SampleLoopMode::OneShot);
    s.sample_offset = 0.5f;
    const SamplePlayerFrame idle = p.step(s, false, false, 1.0, 0.0f);
    EXPECT_EQ(idle.left, 0.0f);
    EXPECT_FALSE(p.launched());
    const SamplePlayerFrame first = p.step(s, true, false, 1.0, 0.0f);
    EXPECT_EQ(first.position, 49.5);  // q + (r - q - 1) × 0.5
    EXPECT_EQ(first.left, p.sample().read(49.5, 1.0).left);
    // The frame reported 49.5, and the player has since advanced by one.
    EXPECT_EQ(p.position(), 50.5);
}

TEST(SamplePlayer, NegativeSpeedLaunchesAtTheMirroredOffset) {
    // The second argument scales the speed: 2.0 * -0.5 moves the position by -1 per step, which is
    // why 59 is followed by 58.
    SamplePlayer p(ramp(100), 2.0);
    SamplePlayerSettings s = mode(SampleLoopMode::OneShot);
    s.sample_start = 0.2f;
    s.sample_end = 0.6f;
    const SamplePlayerFrame f = p.step(s, true, false, -0.5, 0.0f);
    EXPECT_EQ(f.position, 59.0);  // offset 0 backwards: the region's last frame
    EXPECT_EQ(p.position(), 58.0);
}

TEST(SamplePlayer, PingPongOnOneFrameStaysPutAndOtherwiseBounces) {
    SamplePlayer one(ramp(10), 1.0);
    SamplePlayerSettings s = mode(SampleLoopMode::PingPong);
    s.sample_start = 0.5f;
    s.sample_end = 0.5f;  // region [5, 6)
    // Equal start and end still leave one frame. The bounce then has no distance to cover, so even
    // a speed of 1.7 must not move it.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(one.step(s, true, false, 1.7, 0.0f).position, 5.0);

    SamplePlayer p(ramp(5), 1.0);
    const SamplePlayerSettings pp = mode(SampleLoopMode::PingPong);
    std::vector<double> positions;
    for (int i = 0; i < 10; ++i) positions.push_back(p.step(pp, true, false, 1.0, 0.0f).position);
    // Five frames give a period of 2 * 4 = 8. The end frames 4 and 0 are each played once per
    // turn, not twice.
    EXPECT_EQ(positions, (std::vector<double>{0, 1, 2, 3, 4, 3, 2, 1, 0, 1}));
}

TEST(SamplePlayer, ForwardLoopWrapsPastTheOverlapAndCrossfadesTheSeam) {
    // 1000 Hz source: 10 ms of crossfade are 10 frames of overlap.
    SamplePlayer p(ramp(100, 1000), 1.0);
    SamplePlayerSettings s = mode(SampleLoopMode::Forward);
    s.crossfade = 10.0f;
    s.crossfade_curve = 0.0f;
    SamplePlayerFrame f = run(p, s, 95);
    EXPECT_EQ(f.position, 94.0);  // x = 4 of v = 10 into the fade zone
    // The weight is x / v = 4 / 10. The partner is read 90 frames earlier, at 94 - (100 - 10) = 4.
    const double w = 0.4;
    const float main = p.sample().read(94.0, 1.0).left;
    const float partner = p.sample().read(4.0, 1.0).left;
    EXPECT_EQ(f.left, static_cast<float>(double(partner) * w + double(main) * (1.0 - w)));
    f = run(p, s, 6);
    // Five of these steps read 95 to 99, and the sixth goes from 100 back by the loop length of 90
    // to 10.
    EXPECT_EQ(f.position, 10.0);  // wrapped to q + v: the first v frames were heard in the fade

    // Overlap above half the region is cut to half of it.
    SamplePlayer cut(ramp(100, 1000), 1.0);
    s.crossfade = 2000.0f;
    // 2000 ms would be 2000 frames, cut to 50. The loop length is then 50 as well, so step 101
    // reads 100 - 50 = 50.
    EXPECT_EQ(run(cut, s, 101).position, 50.0);

    // Backwards the loop wraps from the start to the end of the loop.
    SamplePlayer back(ramp(100, 1000), 1.0);
    s.crossfade = 10.0f;
    f = run(back, s, 3, -1.0);
    // The backward launch starts on frame 99, so the third step reads 97.
    EXPECT_EQ(f.position, 97.0);
    run(back, s, 87, -1.0);
    EXPECT_EQ(back.position(), 9.0);
    run(back, s, 10, -1.0);
    // Ten more steps read 9 down to 0. The next position, -1, wraps by the loop length of 90 to
    // 89.
    EXPECT_EQ(back.position(), 89.0);  // (r - v) - 1
}

TEST(SamplePlayer, FinishedOneShotStaysSilentUntilALaunch) {
    SamplePlayer p(ramp(8), 1.0);
    const SamplePlayerSettings s = mode(SampleLoopMode::OneShot);
    run(p, s, 8);
    // Eight steps read frames 0 to 7, and the flag is already set after the last of them, before a
    // silent step has been made.
    EXPECT_TRUE(p.finished());
    for (int i = 0; i < 3; ++i) {
        const SamplePlayerFrame f = p.step(s, true, false, 1.0, 0.0f);
        EXPECT_TRUE(f.finished);
        EXPECT_EQ(f.left, 0.0f);
        EXPECT_EQ(f.position, 8.0);
    }
    // The gate has stayed high throughout, so the trigger's rise alone causes this restart.
    const SamplePlayerFrame relaunched = p.step(s, true, true, 1.0, 0.0f);
    EXPECT_FALSE(relaunched.finished);
    EXPECT_EQ(relaunched.position, 0.0);
}

TEST(SamplePlayer, RetriggerDecidesWhetherAGateRiseRestarts) {
    for (const bool retrigger : {false, true}) {
        SamplePlayer p(ramp(100), 1.0);
        SamplePlayerSettings s = mode(SampleLoopMode::Forward);
        s.retrigger = retrigger;
        run(p, s, 10);
        // A low gate doesn't stop playback: this step reads 10 and leaves the position at 11,
        // where the next rise continues if retrigger is off.
        p.step(s, false, false, 1.0, 0.0f);
        const SamplePlayerFrame rise = p.step(s, true, false, 1.0, 0.0f);
        EXPECT_EQ(rise.position, retrigger ? 0.0 : 11.0);
        // A trigger rise restarts either way; a held trigger does not.
        EXPECT_EQ(p.step(s, true, true, 1.0, 0.0f).position, 0.0);
        EXPECT_EQ(p.step(s, true, true, 1.0, 0.0f).position, 1.0);
        // A start request acts as a gate rise.
        p.request_start();
        // Gate and trigger are both still held, so without the request this step would read 2 in
        // either mode.
        EXPECT_EQ(p.step(s, true, true, 1.0, 0.0f).position, retrigger ? 0.0 : 2.0);
    }
}

TEST(SamplePlayer, FreezeHoldsThePositionAndKeepsReading) {
    SamplePlayer p(ramp(100), 1.0);
    SamplePlayerSettings s = mode(SampleLoopMode::Forward);
    run(p, s, 20);
    s.freeze = true;
    const SamplePlayerFrame a = p.step(s, true, false, 1.0, 0.0f);
    const SamplePlayerFrame b = p.step(s, true, false, 1.0, 0.0f);
    EXPECT_EQ(a.position, 20.0);
    EXPECT_EQ(b.position, 20.0);
    // The position is 20 of 100, so the ramp value is about 0.2 and a muted output would be
    // noticed.
    EXPECT_NE(b.left, 0.0f);
    EXPECT_EQ(a.left, b.left);
}

TEST(SamplePlayer, RegionChangesRemapThePosition) {
    SamplePlayer p(ramp(100), 1.0);
    SamplePlayerSettings s = mode(SampleLoopMode::Forward);
    run(p, s, 80);
    s.sample_end = 0.5f;
    // The position was 80, outside the new region [0, 50), so it moves to that region's last
    // frame.
    EXPECT_EQ(p.step(s, true, false, 1.0, 0.0f).position, 49.0);  // clamped into [0, 49]

    // Ping-pong on its way back keeps its direction when the region moves.
    SamplePlayer pp(ramp(10), 1.0);
    SamplePlayerSettings b = mode(SampleLoopMode::PingPong);
    run(pp, b, 12);  // phase 12 of period 18: position 6, returning
    EXPECT_EQ(pp.position(), 6.0);
    b.sample_start = 0.2f;  // region [2, 10)
    EXPECT_EQ(pp.step(b, true, false, 1.0, 0.0f).position, 6.0);
    // The new region spans 7 steps with period 14. Position 6 is 4 above the start, so the
    // returning phase is 14 - 4 = 10, and the step adds 1. Phase 11 then lies 14 - 11 = 3 above
    // frame 2, at position 5.
    EXPECT_EQ(pp.phase(), 11.0);  // 2 × 7 - 4 + 1
    EXPECT_EQ(pp.position(), 5.0);
}

TEST(SamplePlayer, DisplacementShiftsTheReadNotThePosition) {
    SamplePlayer p(ramp(101), 1.0);
    const SamplePlayerSettings s = mode(SampleLoopMode::Forward);
    const SamplePlayerFrame f = p.step(s, true, false, 1.0, 0.25f);
    EXPECT_EQ(f.position, 0.0);
    // The displacement is a share of the region's span: 0.25 * (101 - 1) = 25 frames from position
    // 0.
    EXPECT_EQ(f.left, p.sample().read(25.0, 1.0).left);
    // A NaN displacement counts as none, so the read falls on the plain position 1.
    EXPECT_EQ(p.step(s, true, false, 1.0, NAN).left, p.sample().read(1.0, 1.0).left);
}

TEST(SamplePlayer, StepsAllocateNothing) {
    SamplePlayer p(ramp(1000, 1000), 1.0);
    SamplePlayerSettings s = mode(SampleLoopMode::Forward);
    s.crossfade = 50.0f;
    // Created after the player and its settings, because preparing the ramp allocates memory and
    // would otherwise be counted.
    orrin::testing::AllocationGuard guard;
    float sum = 0.0f;
    // The trigger is high for a single step in every 700, so the run covers five launches as well
    // as ordinary steps.
    for (int i = 0; i < 3000; ++i) sum += p.step(s, true, i % 700 == 0, 1.3, 0.1f).left;
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
