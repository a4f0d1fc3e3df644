/*
 * Plays takes through ProjectPlayback and reads the outcome from the output buffers and the shared
 * progress object. Creation has its own rules: the command slots must cover the fullest window of
 * the take, and the engine rate must equal the take's rate. The fill tests then look at a take
 * that runs out in the middle of a buffer and at a track replacement that is refused.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "orrin/synth/project/playback/playback.hpp"
#include "replay_fixture.hpp"

namespace orrin::synth {
namespace {

using namespace replay_test;

// The vector's size before each push serves as the sequence number, so frames {5, 9} get sequences
// 0 and 1. The commands do nothing, since only their frames count here.
std::vector<RecordedCommand> at_frames(const std::vector<std::uint64_t>& frames) {
    std::vector<RecordedCommand> commands;
    for (const std::uint64_t f : frames) commands.push_back({command::Nop{}, f, commands.size()});
    return commands;
}

TEST(MaxCommandsPerWindow, CountsTheFullestClosedWindow) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // Both ends of a window count: with {0, 0, 10, 20} and a window of 10, frames 0, 0 and 10 give
    // 3. A window of 0 still groups commands on one frame, and an empty list gives 1 rather than
    // 0. In the last case, adding the window to frame kMax - 1 would wrap around, yet the result
    // must be 3.
    const struct {
        std::vector<std::uint64_t> frames;
        std::uint64_t window;
        std::uint64_t most;
    } cases[] = {
        {{}, 1024, 1},
        {{5}, 0, 1},
        {{0, 0, 10, 20}, 0, 2},
        {{0, 0, 10, 20}, 10, 3},
        {{0, 10, 11, 12, 40}, 2, 3},
        {{0, kMax - 1, kMax}, kMax, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(max_commands_per_window(at_frames(c.frames), c.window), c.most) << c.window;
    }
}

ProjectPlayback playback(PerformanceProject project, std::uint64_t slots = 4) {
    auto created = ProjectPlayback::create(std::move(project), 48000, 256, slots, level_services());
    EXPECT_TRUE(created.has_value()) << created.error().message();
    return std::move(*created);
}

TEST(ProjectPlayback, GivesTheFramesLeftThenSilenceAndFinishesInTheSameCall) {
    ProjectPlayback player = playback(plain_project(take_of(300, {{note_on(60), 0}})));
    const auto progress = player.progress();
    EXPECT_EQ(progress->finished.load(), 0u);
    EXPECT_EQ(progress->sample_rate.load(), 48000u);
    // The 9.0 filling differs from silence, so a sample that fill leaves untouched shows up in the
    // checks.
    std::vector<float> left(256, 9.0f), right(256, 9.0f);
    player.fill(left, right);
    EXPECT_EQ(progress->position.load(), 256u);
    left.assign(100, 9.0f);
    right.assign(100, 9.0f);
    player.fill(left, right);
    // The first call used 256 of the 300 frames, which leaves 44. Index 43 is therefore the last
    // played sample and index 44 the first silent one.
    EXPECT_FLOAT_EQ(left[43], 0.125f);
    EXPECT_EQ(left[44], 0.0f);
    EXPECT_EQ(right[99], 0.0f);
    EXPECT_EQ(progress->position.load(), 300u);
    EXPECT_EQ(progress->finished.load(), 1u);
    // Running out of frames is reported through finished alone, and the status does not change.
    EXPECT_EQ(progress->status.load(), PlaybackProgress::Playing);
    left.assign(10, 9.0f);
    player.fill(left, right);
    EXPECT_EQ(left, std::vector<float>(10, 0.0f));
}

TEST(ProjectPlayback, SizesItsSlotsOverTheWindow) {
    // Three commands inside one 256-frame window.
    const PerformanceProject project =
        plain_project(take_of(600, {{note_on(60), 0}, {note_on(61), 100}, {note_on(62), 256}, {note_off(60), 500}}));
    // Frames 0, 100 and 256 share one closed window, so two slots are too few and three are
    // enough. Zero and one past kMaxReplayCommandSlots are refused as capacities, with a different
    // text from a count that is merely too small for this take.
    const struct {
        std::uint64_t slots;
        const char* refusal;
    } cases[] = {
        {0, "recording capacity exceeds16384 commands"},
        {2, "replay block needs more preallocated command slots"},
        {3, nullptr},
        {kMaxReplayCommandSlots + 1, "recording capacity exceeds16384 commands"},
    };
    for (const auto& c : cases) {
        auto created = ProjectPlayback::create(project, 48000, 256, c.slots, level_services());
        ASSERT_EQ(created.has_value(), c.refusal == nullptr) << c.slots;
        if (!created) {
            EXPECT_EQ(created.error().message(), c.refusal);
        }
    }
    // Three slots are enough for this take, so only the rate can be the reason for the refusal.
    auto other_rate = ProjectPlayback::create(project, 44100, 256, 3, level_services());
    EXPECT_EQ(other_rate.error().message(), "replay engine sample rate does not match the take");
    // An empty take takes any slot count.
    EXPECT_TRUE(ProjectPlayback::create(plain_project(take_of(10, {})), 48000, 256, 1, level_services()));
}

TEST(ProjectPlayback, NeverRendersAgainAfterARefusedReplacement) {
    const Take take = take_of(4000, {{note_on(60), 0}, {note_on(61), 1500}}, true);
    ProjectPlayback player = playback(bound_project(take, {{1000, 1}, {2000, 2}}, 1, 2));
    std::vector<float> left(2500, 9.0f), right(2500, 9.0f);
    player.fill(left, right);
    EXPECT_EQ(player.progress()->status.load(), PlaybackProgress::ReplacementRefused);
    // The refusal at frame 2000 silences the whole buffer, including the 2000 frames before it
    // that position still counts.
    EXPECT_EQ(left, std::vector<float>(2500, 0.0f));
    const std::uint64_t position = player.progress()->position.load();
    EXPECT_EQ(position, 2000u);
    left.assign(100, 9.0f);
    player.fill(left, right);
    EXPECT_EQ(left, std::vector<float>(100, 0.0f));
    EXPECT_EQ(player.progress()->position.load(), position);
    // A refused playback never reports finished, so whoever waits for the end has to watch status
    // as well.
    EXPECT_EQ(player.progress()->finished.load(), 0u);
}

}  // namespace
}  // namespace orrin::synth
