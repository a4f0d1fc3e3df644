/*
 * Checks how a tempo state answers a change of position, tempo or running flag. The state keeps an
 * anchor position and the frames elapsed since then; a change folds those frames into a new anchor
 * at the old tempo, or takes the given position, and restarts the count. apply_change returns a
 * new state or an error and leaves the original as it was.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "orrin/synth/tempo/state.hpp"

namespace {

using namespace orrin::synth;

// 120 BPM at 48 kHz: 24000 frames per quarter note.
TempoState running_state() {
    TempoState s;
    s.elapsed_frames = 96000;
    s.anchor_position = 8.0;
    s.tempo = 120.0;
    s.sample_rate = 48000.0;
    s.running = true;
    return s;
}

TEST(TempoState, ChangesIntegrateElapsedTimeOrReanchor) {
    const TempoState s = running_state();

    // Only the running flag: four quarter notes integrated at the old tempo.
    const auto stopped = s.apply_change(std::nullopt, std::nullopt, false);
    ASSERT_TRUE(stopped);
    // 96000 frames / 24000 per quarter note = 4, added to the anchor at 8.
    EXPECT_EQ(stopped->anchor_position, 12.0);
    EXPECT_EQ(stopped->elapsed_frames, 0u);
    EXPECT_EQ(stopped->tempo, 120.0);
    EXPECT_FALSE(stopped->running);

    // A new tempo integrates at the old one too.
    const auto faster = s.apply_change(std::nullopt, 240.0, true);
    ASSERT_TRUE(faster);
    EXPECT_EQ(faster->anchor_position, 12.0);
    EXPECT_EQ(faster->tempo, 240.0);
    EXPECT_EQ(faster->elapsed_frames, 0u);

    // A position anchors there whatever went before.
    const auto moved = s.apply_change(-3.5, std::nullopt, false);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, (TempoState{0, -3.5, 120.0, 48000.0, false}));

    // The current tempo and flag without a position change nothing.
    EXPECT_EQ(s.apply_change(std::nullopt, 120.0, true), s);
    EXPECT_EQ(s.apply_change(std::nullopt, std::nullopt, true), s);
}

TEST(TempoState, ElapsedFramesBeyondSixtyFourBits) {
    TempoState s = running_state();
    // Cut to 64 bits, 2^70 would become 0 and the position wouldn't move. As a power of two it is
    // exact in a double.
    s.elapsed_frames = static_cast<unsigned __int128>(1) << 70;
    s.anchor_position = 0.0;
    const auto stopped = s.apply_change(std::nullopt, std::nullopt, false);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->anchor_position, 1180591620717411303424.0 / 24000.0);
}

TEST(TempoState, RefusedChangesLeaveTheStateAndNameTheirReason) {
    const TempoState s = running_state();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The upper bound itself is allowed, as the check after this loop shows, while zero is not.
    for (const double tempo : {1'000'000.5, 0.0, -1.0, nan}) {
        const auto refused = s.apply_change(std::nullopt, tempo, false);
        ASSERT_FALSE(refused) << tempo;
        EXPECT_EQ(refused.error(), MusicalTimeError::tempo_out_of_range());
    }
    EXPECT_TRUE(s.apply_change(std::nullopt, 1'000'000.0, true));
    // The last value is the first double below -2^53. The tempo of 100 is valid, so only the
    // position can be refused.
    for (const double position : {nan, 1e300, -9007199254740994.0}) {
        const auto refused = s.apply_change(position, 100.0, true);
        ASSERT_FALSE(refused) << position;
        EXPECT_EQ(refused.error().message(), "quarter-note position outside the supported finite range");
    }
    EXPECT_EQ(s, running_state());
    EXPECT_EQ(s.apply_change(std::nullopt, 1'000'000.5, true).error().message(),
              "tempo must be finite and in (0, 1000000] BPM");
}

}  // namespace
