/*
 * Renders one instrument at a time through scratch buffers, a latency delay and a gain ramp into a
 * stereo bus, and checks the samples that arrive. The instrument either renders a block itself or
 * offers staged output, and the render mode decides which is used. Delay and ramp live in the
 * bench and carry state from one block to the next, so several tests render repeatedly to follow
 * an impulse through the delay. A source that is idle with an empty delay takes a shortcut in
 * which only the ramp moves.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/engine/render/source.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "source_test_instrument.hpp"

namespace orrin::synth {
namespace {

using testing::FixedStagedRender;
using testing::ImpulseInstrument;
using Call = ImpulseInstrument::Call;

// The bus sets the block size of 8 frames, while the scratch is longer and filled with 7, so that
// stale or untouched scratch samples can be recognised.
struct Bench {
    std::vector<float> scratch_left = std::vector<float>(16, 7.0f);
    std::vector<float> scratch_right = std::vector<float>(16, 7.0f);
    std::vector<float> bus_left = std::vector<float>(8, 0.0f);
    std::vector<float> bus_right = std::vector<float>(8, 0.0f);
    // Value, target and coefficient, in that order. The ramp already sits at its target of 1, so
    // samples pass at full level unless a test replaces it.
    filter::ParameterRamp gain{1.0, 1.0, 1.0};
    LatencyDelay delay = LatencyDelay::create(nullptr, 0.0f, 0.0f).value();

    StereoBuffers scratch() { return {scratch_left, scratch_right}; }
    StereoBuffers bus() { return {bus_left, bus_right}; }
};

TEST(TrackSource, MembersReadStagedOutputOrCallTheirRender) {
    struct Case {
        SourceRender how;
        bool offers_staged;
        std::vector<Call> calls;
        float first;  // bus left[0]
    };
    // A rendered impulse arrives as 1.0 and the staged one as 0.5, so the first bus sample tells
    // which path was taken. Staged modes fall back to the matching render call when nothing is
    // staged.
    const Case cases[] = {
        {SourceRender::Plain, false, {Call::Render}, 1.0f},
        {SourceRender::PlainOffline, false, {Call::RenderOffline}, 1.0f},
        {SourceRender::Staged, false, {Call::Render}, 1.0f},
        {SourceRender::StagedOffline, false, {Call::RenderOffline}, 1.0f},
        // Plain members never look at staged storage.
        {SourceRender::Plain, true, {Call::Render}, 1.0f},
        {SourceRender::PlainOffline, true, {Call::RenderOffline}, 1.0f},
        {SourceRender::Staged, true, {}, 0.5f},
        {SourceRender::StagedOffline, true, {}, 0.5f},
    };
    for (const Case& c : cases) {
        Bench b;
        ImpulseInstrument inst;
        // The instrument logs only into reserved space; without this the log would stay empty
        // whatever was called.
        inst.calls.reserve(4);
        inst.impulses = 1;
        if (c.offers_staged) {
            inst.staged.emplace();
            inst.staged->left.assign(8, 0.0f);
            inst.staged->right.assign(8, 0.0f);
            inst.staged->left[0] = 0.5f;
        }
        render_source(c.how, inst, b.delay, b.gain, b.scratch(), b.bus());
        EXPECT_EQ(inst.calls, c.calls) << static_cast<int>(c.how) << " " << c.offers_staged;
        EXPECT_EQ(b.bus_left[0], c.first) << static_cast<int>(c.how) << " " << c.offers_staged;
        for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(b.bus_left[i], 0.0f);
    }
}

TEST(TrackSource, IdleWithEmptyDelayOnlyAdvancesTheRamp) {
    Bench b;
    b.bus_left.assign(8, 0.25f);
    b.gain = {0.0, 1.0, 0.1};
    ImpulseInstrument inst;
    inst.calls.reserve(4);
    render_plain_source(inst, b.delay, b.gain, b.scratch(), b.bus());
    EXPECT_TRUE(inst.calls.empty());
    // Each of the 8 frames closes a tenth of the remaining distance, which leaves 0.9^8, about
    // 0.43, and a value near 0.57.
    EXPECT_NEAR(b.gain.value, 1.0 - std::pow(0.9, 8), 1e-12);
    for (float s : b.bus_left) EXPECT_EQ(s, 0.25f);
    // The scratch was not even cleared.
    EXPECT_EQ(b.scratch_left[0], 7.0f);
}

TEST(TrackSource, IdleInstrumentDrainsTheDelayTail) {
    Bench b;
    // A 10-frame delay is longer than the 8-frame block, so the impulse from frame 0 comes out at
    // index 2 of the second block.
    b.delay = LatencyDelay::create(nullptr, 0.0f, 10.0f).value();
    ImpulseInstrument inst;
    inst.impulses = 1;
    render_plain_source(inst, b.delay, b.gain, b.scratch(), b.bus());
    for (float s : b.bus_left) EXPECT_EQ(s, 0.0f);  // still inside the delay
    // The pending tail is what keeps the next call from taking the idle shortcut, although the
    // instrument is already idle.
    ASSERT_NE(b.delay.non_silent(), 0u);
    ASSERT_TRUE(inst.is_idle());
    render_plain_source(inst, b.delay, b.gain, b.scratch(), b.bus());
    EXPECT_EQ(b.bus_left[2], 1.0f);  // frame 10 of the stream
    EXPECT_EQ(b.bus_right[2], -1.0f);
    for (int block = 0; block < 3; ++block) render_plain_source(inst, b.delay, b.gain, b.scratch(), b.bus());
    EXPECT_EQ(b.delay.non_silent(), 0u);
}

TEST(TrackSource, GainRampStepsPerFrame) {
    Bench b;
    ImpulseInstrument inst;
    inst.impulses = 1;
    inst.level = 1.0f;
    b.gain = {0.0, 0.5, 1.0};  // a coefficient of 1 jumps on the first frame
    render_plain_source(inst, b.delay, b.gain, b.scratch(), b.bus());
    EXPECT_EQ(b.bus_left[0], 0.5f);
    EXPECT_EQ(b.gain.value, 0.5);

    Bench slow;
    slow.gain = {0.0, 1.0, 0.5};
    inst.impulses = 1;
    render_plain_source(inst, slow.delay, slow.gain, slow.scratch(), slow.bus());
    // The ramp steps before the sample is scaled: 0 + 0.5 x (1 - 0) = 0.5 already applies to frame
    // 0.
    EXPECT_EQ(slow.bus_left[0], 0.5f);  // one step of half the distance
    EXPECT_EQ(slow.gain.value, 1.0 - math::pow(0.5, 8));
}

TEST(TrackSource, StagedIdleOutputDrainsLikeAnIdleRender) {
    Bench b;
    b.delay = LatencyDelay::create(nullptr, 0.0f, 10.0f).value();
    ImpulseInstrument inst;
    inst.impulses = 1;
    // Puts the impulse into the delay and uses it up, so what sounds after the staged call can
    // only be the tail.
    render_plain_source(inst, b.delay, b.gain, b.scratch(), b.bus());
    inst.staged.emplace();
    inst.staged->left.assign(8, 9.0f);  // ignored while idle: only the tail sounds
    inst.staged->right.assign(8, 9.0f);
    inst.staged->idle = true;
    render_staged_source(inst, b.delay, b.gain, b.scratch(), b.bus());
    EXPECT_EQ(b.bus_left[2], 1.0f);
    EXPECT_EQ(b.bus_left[3], 0.0f);
}

TEST(TrackSourceDeath, StagedOutputMustCoverTheBlock) {
    Bench b;
    ImpulseInstrument inst;
    inst.staged.emplace();
    // Seven frames on the left fall short of the block of 8 and trip the length check. Below, the
    // left side fits and a right side of 9 trips the stereo check, so a side that is too long is
    // refused as well.
    inst.staged->left.assign(7, 0.0f);
    inst.staged->right.assign(8, 0.0f);
    EXPECT_DEATH(render_staged_source(inst, b.delay, b.gain, b.scratch(), b.bus()), "staged source prefix length");
    inst.staged->left.assign(8, 0.0f);
    inst.staged->right.assign(9, 0.0f);
    EXPECT_DEATH(render_staged_offline_source(inst, b.delay, b.gain, b.scratch(), b.bus()),
                 "staged stereo prefix length");
}

TEST(TrackSource, RenderedBlockAllocatesNothing) {
    Bench b;
    b.delay = LatencyDelay::create(nullptr, 0.0f, 40.5f).value();
    b.gain = {0.0, 1.0, 0.01};
    ImpulseInstrument inst;
    inst.impulses = 3;
    // Created after the delay and the buffers, so that their allocations are not counted.
    const orrin::testing::AllocationGuard guard;
    // The six blocks cover rendering and draining. The first three use up the impulses, the rest
    // run on an idle instrument, and the first impulse leaves the 40.5-frame delay in the last
    // block, frames 40 to 47.
    for (int i = 0; i < 3; ++i) {
        render_plain_source(inst, b.delay, b.gain, b.scratch(), b.bus());
        render_staged_offline_source(inst, b.delay, b.gain, b.scratch(), b.bus());
    }
    EXPECT_EQ(guard.counts().allocations, 0u);
    EXPECT_EQ(guard.counts().frees, 0u);
}

}  // namespace
}  // namespace orrin::synth
