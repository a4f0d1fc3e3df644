/*
 * Checks the sync and contour adapters one frame at a time through their flat input and parameter
 * arrays. SyncNode keeps the arrays beside the adapter state, so a test edits a slot, calls frame
 * and reads out. The contour tests call contour_adapter_frame directly and look at both the
 * returned level and the stage left in the state. A last test runs the two adapters side by side
 * under an allocation guard.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "orrin/synth/modular/nodes/adapters/sync.hpp"
#include "orrin/synth/modular/nodes/contour/contour_adapter.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// The leader runs at 100 Hz and the follower at 2.5 times that, 250 Hz. Note that p[5] holds the
// leader's start phase and p[10] the follower's. p must be filled before create, which takes it,
// while later edits arrive with the next frame or note start.
struct SyncNode {
    std::array<float, 12> in{};
    std::array<float, 15> p{};
    std::array<float, 9> out{};
    SyncAdapterState state;

    explicit SyncNode(bool external, float mode = 1.0f) {
        in[0] = 100.0f;  // leading and following base frequency
        p[0] = 1.0f;     // frequency ratio
        p[3] = 1.0f;     // level
        p[4] = 0.5f;     // pulse width
        p[7] = 2.5f;     // following ratio
        p[11] = mode;
        p[13] = 1.0f;  // pull
        state = SyncAdapterState::create(48000.0, SyncFilter::Cubic, SyncShape::saw, p, external);
    }
    void frame() { sync_adapter_frame(state, in, p, out); }
};

// A held high input gives one sync, on its rising edge. NaN gives none and rearms the detector, so
// the 1.0 that follows it syncs again. out[7] is checked in syncing frames alone, where it carries
// in[9].
TEST(SyncAdapter, ExternalSyncEdgesAndNanResetTheDetector) {
    SyncNode node(true);
    node.in[9] = 0.25f;
    const float values[] = {1.0f, 1.0f, std::nanf(""), 1.0f, 0.2f, 0.7f};
    const float expected[] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        node.in[8] = values[i];
        node.frame();
        EXPECT_EQ(node.out[6], expected[i]) << "frame " << i;
        if (expected[i] == 1.0f) {
            EXPECT_EQ(node.out[7], 0.25f);
        }
    }
}

TEST(SyncAdapter, ResetEdgeRestartsBothPhasesAndRunsFree) {
    SyncNode node(false);
    node.p[5] = 0.999f;  // the leader wraps in the reset frame
    node.p[10] = 0.4f;
    // Differs from the start phase of 0.4, so the phase read below tells a restart from a jump to
    // the sync target.
    node.p[12] = 0.1f;  // target
    for (int i = 0; i < 50; ++i) node.frame();
    node.in[11] = 1.0f;
    node.frame();
    EXPECT_EQ(node.out[4], 1.0f);  // the leader wrapped...
    EXPECT_EQ(node.out[6], 0.0f);  // ...but the frame ran free
    EXPECT_NEAR(node.out[3], 0.4f + 250.0f / 48000.0f, 1e-6);
    node.frame();  // the reset input stays high: no new edge
    EXPECT_NEAR(node.out[3], 0.4f + 500.0f / 48000.0f, 1e-6);
}

TEST(SyncAdapter, NoteStartRunsTheNextFrameFree) {
    SyncNode node(false);
    node.p[5] = 0.999f;
    sync_adapter_note_start(node.state, node.p);
    node.frame();
    EXPECT_EQ(node.out[4], 1.0f);
    EXPECT_EQ(node.out[6], 0.0f);
    // After the free frame the leader stands near 0.00108 and gains 1 / 480 per frame, so it wraps
    // in exactly the last of these frames, the one whose output is checked.
    for (int i = 0; i < 480; ++i) node.frame();
    EXPECT_EQ(node.out[6], 1.0f);  // hard sync resumes at the next wrap (100 Hz)
}

// Twelve semitones double the 100 Hz base to 200 Hz. Had the leader's 7 semitones been added as
// well, the follower would run near 300 Hz. Taking the difference of two frames removes the start
// phase from the check.
TEST(SyncAdapter, FollowingTransposeAndModeMapping) {
    SyncNode node(false, 0.0f);
    node.p[7] = 1.0f;
    node.p[8] = 12.0f;  // following transpose: 200 Hz
    node.p[1] = 7.0f;   // the leading transpose does not reach the follower
    node.frame();
    const float first = node.out[3];
    node.frame();
    EXPECT_NEAR(node.out[3] - first, 200.0f / 48000.0f, 1e-7);
    struct AdapterCase {
        float parameter;
        bool syncs;
    };
    // Modes above the range act as a syncing mode, while negative and NaN modes turn sync off. The
    // 600 frames include a leader wrap at about frame 480.
    for (const AdapterCase c : {AdapterCase{7.9f, true}, AdapterCase{-1.0f, false}, AdapterCase{std::nanf(""), false},
                                AdapterCase{2.0f, true}}) {
        SyncNode n(false, c.parameter);
        bool synced = false;
        for (int i = 0; i < 600; ++i) {
            n.frame();
            synced = synced || n.out[6] == 1.0f;
        }
        EXPECT_EQ(synced, c.syncs) << c.parameter;
    }
}

TEST(SyncAdapter, CopyFromContinuesIdentically) {
    SyncNode a(false, 2.0f), b(false, 2.0f);
    for (int i = 0; i < 333; ++i) a.frame();
    b.state.copy_from(a.state);
    // The copy is taken at frame 333, so these 300 frames run past the leader's wrap near frame
    // 480 and compare a sync as well as free running.
    for (int i = 0; i < 300; ++i) {
        a.frame();
        b.frame();
        ASSERT_EQ(a.out, b.out);
    }
}

TEST(ContourAdapter, AllZeroTimesReachSustainWithinOneFrame) {
    std::array<float, 11> p{0, 0, 0, 0, 0.6f, 0, 0, 0, 0, 1.0f, 0.5f};
    ContourState s = contour::make_state(48000.0);
    ContourCoefficientCache cache;
    // With all times zero a single call passes through to sustain: the level 0.6 scaled by 0.5
    // gives 0.3.
    EXPECT_EQ(contour_adapter_frame(s, &cache, p, true, 1.0f), 0.3f);
    EXPECT_EQ(s.stage, ContourStage::sustain);
    EXPECT_EQ(contour_adapter_frame(s, &cache, p, false, 0.0f), 0.0f);  // zero release: idle at once
    EXPECT_EQ(s.stage, ContourStage::idle);
}

TEST(ContourAdapter, NoteStartCountsTheGateAsHigh) {
    std::array<float, 11> p{0, 1, 0, 10, 0.5f, 10, 0, 0, 0, 1.0f, 1.0f};
    // At 1000 Hz a frame lasts 1 ms, so the 1 ms time in p is over after a single frame and the
    // level is already 1.0.
    ContourState s = contour::make_state(1000.0);
    // The note start already counts the gate as high, so a gate of 1 in the next frame is no
    // rising edge. The coefficient cache is optional, and null is passed for it here.
    contour_note_start(s, nullptr, p);
    EXPECT_EQ(s.stage, ContourStage::delay);
    EXPECT_EQ(contour_adapter_frame(s, nullptr, p, false, 1.0f), 1.0f);  // no second restart
    EXPECT_EQ(s.stage, ContourStage::hold);
}

TEST(NodeAdapters, FramesAllocateNothing) {
    SyncNode sync(true, 3.0f);
    std::array<float, 11> p{1, 2, 1, 5, 0.5f, 5, 1, -1, 2, 1.0f, 1.0f};
    ContourState s = contour::make_state(48000.0);
    ContourCoefficientCache cache;
    // Both adapters are built before the guard, which leaves the frames alone under it. The gate
    // is high for 600 of each 1000 frames and the trigger fires every 100, so triggers also arrive
    // while the gate is low.
    testing::AllocationGuard guard;
    for (int i = 0; i < 5000; ++i) {
        sync.in[8] = (i % 37) < 3 ? 1.0f : 0.0f;
        sync.in[9] = 0.5f;
        sync.frame();
        contour_adapter_frame(s, &cache, p, i % 100 == 0, (i % 1000) < 600 ? 1.0f : 0.0f);
    }
}

}  // namespace
}  // namespace orrin::synth
