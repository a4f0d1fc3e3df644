/*
 * Replays recorded projects block by block and checks which observation records an attached client
 * receives. A client is attached and given a selection before rendering, and the tests then drain
 * it after each block to compare positions and contents. The same path is tried directly on the
 * graph replay and through the playback wrapper, whose fill call drives the rendering.
 */
#include <gtest/gtest.h>

#include <vector>

#include "orrin/synth/project/output/buffered/playback_replay.hpp"
#include "replay_fixture.hpp"

namespace orrin::synth {
namespace {

using namespace replay_test;

// Empties the client, so the next call returns only what was served in between.
std::vector<ObservationRecord> drain(ObservationClient& client) {
    std::vector<ObservationRecord> records;
    while (auto record = client.next()) records.push_back(*record);
    return records;
}

std::string text_of(const ObservationRecord& record) {
    const auto* error = std::get_if<ObservationError>(&record.content);
    return error == nullptr ? "probe" : error->message();
}

// Track 0 is replaced at frame 1000.
TEST(GraphReplayObservation, ServedAfterEveryBlockUntilTheTrackIsReplaced) {
    const Take take = take_of(4096, {{note_on(60), 0}}, true);
    // The take's sole command has index 0, so the replacement at command index 1 follows it.
    auto replay = GraphReplay::begin(bound_project(take, {{1000, 1}}), 8, level_services());
    ASSERT_TRUE(replay);
    auto client = replay->attach_observation(8, 1000);
    ASSERT_TRUE(client);
    ObservationSelection selection;
    selection.kind = 0;
    selection.track = 0;
    selection.generation = 0;
    client->select(selection);

    std::vector<float> left(512), right(512);
    ASSERT_TRUE(replay->render_block(left, right));
    auto first = drain(*client);
    ASSERT_EQ(first.size(), 1u);
    // A record carries the position of its block's last frame: 512 frames starting at 0 end at
    // 511.
    EXPECT_EQ(first[0].position, 511u);
    EXPECT_EQ(first[0].sample_rate, 48000u);
    EXPECT_EQ(first[0].selection, selection);
    EXPECT_NE(text_of(first[0]), "audio graph changed to generation 1");

    // This block covers frames 512 to 1023 and so contains the replacement at 1000; generation 0
    // is no longer there to observe.
    ASSERT_TRUE(replay->render_block(left, right));
    auto second = drain(*client);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].position, 1023u);
    EXPECT_EQ(text_of(second[0]), "audio graph changed to generation 1");

    // A refusal before anything renders is no block: nothing is served.
    std::vector<float> too_long(4096);
    EXPECT_EQ(replay->render_block(too_long, too_long).error(), RecordingError::FrameOutOfRange);
    // One past the last rendered frame, unchanged by the refused call.
    EXPECT_EQ(replay->observation()->highest_position(), 1024u);
    EXPECT_TRUE(drain(*client).empty());
}

TEST(GraphReplayObservation, PlaybackReplayHandsOutTheTapsClient) {
    auto playback =
        ProjectPlayback::create(plain_project(take_of(4096, {{note_on(60), 0}})), 48000, 512, 8, level_services());
    ASSERT_TRUE(playback);
    PlaybackReplay replay(std::move(*playback));
    EXPECT_EQ(replay.attach_observation(0, 1000).error(), ObservationError::of(ObservationError::Kind::InvalidPolicy));
    auto client = replay.attach_observation(4, 1000);
    ASSERT_TRUE(client);
    client->select(ObservationSelection{0, 0, 0, 0, {}});
    std::vector<float> left(256), right(256);
    replay.fill(left, right);
    EXPECT_EQ(drain(*client).size(), 1u);
}

}  // namespace
}  // namespace orrin::synth
