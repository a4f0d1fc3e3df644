/*
 * Feeds note commands through a recorder, drains them into a RecordingCollection with collect, and
 * moves the collection into recording_to_project. One test pushes the count past kRecordingLimit
 * and follows the error from the collection to the project result; the other replays a finished
 * recording and compares its samples with those heard while recording. The collection is filled
 * first and converted last, because the conversion consumes it.
 */
#include "orrin/service/playback/recording/collection.hpp"

#include <gtest/gtest.h>

#include <vector>

// The project tests' recording session, saved scenes and level instruments.
#include "../../../c/synth-core/project/tests/recording_session.hpp"
#include "../../../c/synth-core/project/tests/replay_fixture.hpp"

namespace orrin::service {
namespace {

using namespace synth::replay_test;

TEST(RecordingCollection, PastTheCommandLimitEverythingIsDrainedAndDropped) {
    auto created = synth::Recorder::create(48000, 0, 64);
    ASSERT_TRUE(created);
    auto& [handle, consumer] = *created;
    RecordingCollection collection(one_track_scene(4), consumer, std::nullopt);
    for (std::uint64_t f = 0; f < 10; ++f) ASSERT_TRUE(handle.record(f, note_on(60)));
    collection.collect();
    EXPECT_EQ(collection.command_count(), 10u);
    EXPECT_FALSE(collection.error());

    // Five places are left and ten commands follow, so the batch cannot fit. The count then stays
    // at kRecordingLimit - 5: the half that would fit is not kept either.
    collection.set_command_count_for_testing(kRecordingLimit - 5);
    for (std::uint64_t f = 10; f < 20; ++f) ASSERT_TRUE(handle.record(f, note_on(60)));
    collection.collect();
    EXPECT_EQ(collection.error(), std::optional<std::string>("Recording command storage limit reached"));
    EXPECT_EQ(collection.command_count(), kRecordingLimit - 5);
    for (std::uint64_t f = 20; f < 30; ++f) ASSERT_TRUE(handle.record(f, note_on(60)));
    collection.collect();
    // An empty queue shows that collect goes on draining after the error, so commands do not pile
    // up behind a failed collection.
    EXPECT_EQ(consumer.shared->commands.size(), 0u);
    EXPECT_EQ(collection.command_count(), kRecordingLimit - 5);
    const RecordingStatus status = collection.recording_status();
    EXPECT_EQ(status.error, collection.error());
    // Ten commands were kept and twenty dropped, yet the order reads 30, so it counts dropped
    // commands too.
    EXPECT_EQ(status.command_order, 30u);

    handle.advance(0, 64);
    auto project = recording_to_project(std::move(collection));
    ASSERT_FALSE(project);
    EXPECT_EQ(project.error(), "Recording command storage limit reached");
}

TEST(RecordingCollection, AFinishedRecordingReplaysToTheRecordedSamples) {
    const synth::SavedScene scene = one_track_scene(4, synth::ReplacementPolicy{0.0f, 2});
    RecordingSession session;
    ASSERT_NO_FATAL_FAILURE(session.open(scene, level_services().instruments, nullptr));
    RecordingCollection collection(scene, *session.consumer, *session.attached);
    session.play({note_on(60)});
    collection.collect();
    session.play({note_on(64)});
    session.play({note_off(60), note_off(64)});
    session.play({});
    EXPECT_EQ(collection.recording_status().last_frame, 4 * RecordingSession::kBlock);
    session.output.reset();
    session.consumer.reset();
    session.attached.reset();

    // Read before the move, since the figures are wanted if the conversion fails.
    const RecordingStatus before = collection.recording_status();
    auto project = recording_to_project(std::move(collection));
    ASSERT_TRUE(project) << project.error() << " gap " << before.gap_flags << " order " << before.command_order;
    auto replay = synth::GraphReplay::begin(*project, 16, level_services());
    ASSERT_TRUE(replay) << replay.error().message();
    std::vector<float> replayed;
    while (!replay->at_end()) {
        std::vector<float> left(RecordingSession::kBlock), right(RecordingSession::kBlock);
        ASSERT_TRUE(replay->render_block(left, right));
        // A block of zero frames ends the loop even if at_end has not turned true. Otherwise just
        // the frames reported are appended, so a short last block adds no padding.
        if (replay->outcome().frames == 0) break;
        replayed.insert(replayed.end(), left.begin(),
                        left.begin() + static_cast<std::ptrdiff_t>(replay->outcome().frames));
    }
    EXPECT_EQ(replayed, session.played);
}

}  // namespace
}  // namespace orrin::service
