/*
 * Drives a recording by hand: the handle stamps commands and announces blocks, the consumer drains
 * them, and finish turns the drained commands into a Take. The handle must be destroyed and the
 * queue emptied before finish accepts anything. Track replacements go through a second queue,
 * attached before recording begins, and finish into a binding that shares an identity with the
 * take. Problems met while recording become gap flags, while creating, attaching and finishing
 * return errors.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "orrin/synth/recording/recorder.hpp"
#include "orrin/synth/recording/writer.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// A command that names itself by `id`.
EngineCommand cmd(std::uint8_t id) { return command::TrackGain{.track = id, .gain = 1.0f}; }

// Holds both ends of one recording. The handle is optional because destroying it is what closes
// the recording, and the tests need to choose that moment.
struct Session {
    std::optional<RecorderHandle> handle;
    RecorderConsumer consumer;

    static Session start(std::uint64_t start_frame = 0, std::uint64_t capacity = 0) {
        auto r = Recorder::create(48000, start_frame, capacity);
        EXPECT_TRUE(r.has_value());
        Session s{std::nullopt, std::move(r->second)};
        s.handle.emplace(std::move(r->first));
        return s;
    }
    // Closing comes first so that nothing can arrive after the drain. In the other order, a late
    // command would stay in the queue and finish would answer UnreadCommands.
    Result<Take, RecordingError> finish() {
        handle.reset();
        std::vector<RecordedCommand> commands;
        consumer.drain(commands);
        return Recorder::finish(consumer, std::move(commands));
    }
};

TEST(Recorder, CreationRefusesCapacityBeforeRate) {
    // Rate 0 is invalid too, so getting InvalidCapacity shows the order of the two checks.
    EXPECT_EQ(Recorder::create(0, 0, 16385).error(), RecordingError::InvalidCapacity);
    EXPECT_EQ(message(RecordingError::InvalidCapacity), "recording capacity exceeds16384 commands");
    EXPECT_EQ(Recorder::create(7999, 0, 16384).error(), RecordingError::InvalidSampleRate);
    EXPECT_EQ(Recorder::create(384001, 0, 1).error(), RecordingError::InvalidSampleRate);
    // Capacity 0 selects the default of 4096, and other values round up to a power of two, as 100
    // does to 128.
    EXPECT_EQ(Recorder::create(48000, 0, 0)->second.shared->commands.capacity(), 4096u);
    EXPECT_EQ(Recorder::create(8000, 0, 100)->second.shared->commands.capacity(), 128u);
}

TEST(Recorder, FinishesAContiguousSessionIntoATake) {
    Session s = Session::start(1000);
    EXPECT_TRUE(s.handle->record(1000, cmd(0)));
    EXPECT_TRUE(s.handle->record(1010, cmd(1)));
    // Announces frames 1000 to 1064. Commands of a block must be recorded before its advance,
    // because afterwards their frames lie behind the announced end and are refused. The second
    // block ends at 1064 + 64 = 1128, which becomes the take's end_frame.
    s.handle->advance(1000, 64);
    EXPECT_TRUE(s.handle->record(1064, cmd(2)));
    s.handle->advance(1064, 64);
    const auto take = s.finish();
    ASSERT_TRUE(take.has_value()) << message(take.error());
    EXPECT_EQ(take->metadata(), (TakeMetadata{.start_frame = 1000,
                                              .end_frame = 1128,
                                              .next_sequence = 3,
                                              .command_count = 3,
                                              .sample_rate = 48000,
                                              .gap_flags = 0,
                                              .closed = true}));
    ASSERT_EQ(take->commands().size(), 3u);
    EXPECT_EQ(take->commands()[2], (RecordedCommand{cmd(2), 1064, 2}));
}

TEST(Recorder, WhatCannotBeRecordedSetsGapFlags) {
    {  // A full queue still consumes a sequence number.
        Session s = Session::start(0, 2);
        EXPECT_TRUE(s.handle->record(0, cmd(0)));
        EXPECT_TRUE(s.handle->record(1, cmd(1)));
        EXPECT_FALSE(s.handle->record(2, cmd(2)));
        s.handle->advance(0, 64);
        const auto take = s.finish();
        ASSERT_TRUE(take.has_value());
        EXPECT_EQ(take->metadata().gap_flags, kGapQueueFull);
        // The dropped command used up sequence 2, so next_sequence is 3 while only two commands
        // are kept. That difference shows how many were lost.
        EXPECT_EQ(take->metadata().next_sequence, 3u);
        EXPECT_EQ(take->commands().size(), 2u);
    }
    {  // A block that does not start where the last one ended.
        Session s = Session::start();
        s.handle->advance(0, 64);
        // The last block ended at 64, so a start at 100 leaves 36 frames unaccounted for.
        s.handle->advance(100, 64);
        EXPECT_EQ(s.consumer.gap_flags(), kGapOrder);
    }
    {  // A command before the announced end; an end moving backwards is ignored.
        Session s = Session::start();
        s.handle->advance(0, 64);
        EXPECT_FALSE(s.handle->record(10, cmd(0)));
        EXPECT_EQ(s.consumer.gap_flags(), kGapOrder);
        // An empty block at 64 fits and leaves the end where it is. The next one would end at 10 +
        // 5 = 15, behind 64, so the announced end does not move.
        s.handle->advance(64, 0);
        s.handle->advance(10, 5);
        EXPECT_EQ(s.handle->announced_end(), 64u);
        // The command refused at frame 10 used up sequence 0, just as one dropped by a full queue
        // would.
        EXPECT_EQ(s.handle->next_sequence(), 1u);
    }
    {  // Not accepting.
        Session s = Session::start();
        // Clears the shared flag directly. The refusal then sets a gap flag of its own, separate
        // from those for a full queue or a wrong order.
        s.consumer.shared->accepting.store(false);
        EXPECT_FALSE(s.handle->record(0, cmd(0)));
        EXPECT_EQ(s.consumer.gap_flags(), kGapNotAccepting);
    }
}

TEST(Recorder, FinishNeedsAClosedAndDrainedQueue) {
    Session s = Session::start();
    s.handle->record(0, cmd(0));
    // The handle is still open and a command is still queued, so this error shows that closing is
    // checked before unread commands.
    EXPECT_EQ(Recorder::finish(s.consumer, {}).error(), RecordingError::StillRecording);
    s.handle.reset();
    EXPECT_EQ(Recorder::finish(s.consumer, {}).error(), RecordingError::UnreadCommands);
}

// Fresh means that no command has been recorded and no block announced; the first two cases each
// break one half of that.
TEST(Recorder, AttachingAReplacementQueueNeedsAFreshRecording) {
    const auto writer = *RecordingWriter::create(48000, 16, 4096);
    {
        Session s = Session::start();
        s.handle->record(0, cmd(0));
        EXPECT_EQ(s.handle->attach_queue(writer, 0).error(), RecordingError::InvalidTake);
    }
    {
        Session s = Session::start();
        s.handle->advance(0, 64);
        EXPECT_EQ(s.handle->attach_queue(writer, 0).error(), RecordingError::InvalidTake);
    }
    Session s = Session::start();
    EXPECT_EQ(s.handle->attach_queue(*RecordingWriter::create(44100, 16, 4096), 0).error(),
              RecordingError::SampleRateMismatch);
    // The two refused attempts here leave the handle fresh, so the valid attach that follows still
    // succeeds.
    EXPECT_EQ(s.handle->attach_queue(writer, 16385).error(), RecordingError::InvalidCapacity);
    const auto queue = s.handle->attach_queue(writer, 0);
    ASSERT_TRUE(queue.has_value());
    EXPECT_EQ((*queue)->records.capacity(), 4096u);
    // A recording takes one replacement queue, and a second attach is refused even with the same
    // writer.
    EXPECT_EQ(s.handle->attach_queue(writer, 0).error(), RecordingError::InvalidTake);
}

TEST(Recorder, ReplacementEventsAreQueuedAtTheirBlockAndStampTheTake) {
    {  // Without a queue a replacement only marks the take.
        Session s = Session::start();
        s.handle->record_event(0, ReplacementEvent{.present = true, .recording = 1, .snapshot = 0});
        // The event and the marker report one replacement in the same block, and a single flag
        // covers both.
        s.handle->record_event(0, ReplacementMarker{});
        EXPECT_EQ(s.consumer.gap_flags(), kGapReplacement);
    }
    Session s = Session::start(640);
    const auto writer = *RecordingWriter::create(48000, 16, 4096);
    const auto queue = *s.handle->attach_queue(writer, 8);
    // The snapshot the render thread installed in the second block.
    const auto snapshot = *writer->record(nullptr, 100);
    // ReplacementRecording::finish answers InvalidTake for a record whose snapshot was never
    // applied, so this flag is needed for the binding below.
    snapshot->applied.store(true);
    // The offset counts from the block's start, so this command lands on frame 640 + 3 = 643.
    s.handle->record_event(640, AppliedCommand{.command = cmd(0), .offset = 3});
    s.handle->advance(640, 64);
    s.handle->record_event(704, ReplacementEvent{.present = true, .recording = writer->identity(), .snapshot = 0});
    s.handle->record_event(704, ReplacementMarker{});  // the same replacement, already seen this block
    // Recorded after the replacement although both belong to frame 704. The order of the calls
    // decides which side of the replacement a command falls on.
    s.handle->record_event(704, AppliedCommand{.command = cmd(1), .offset = 0});
    s.handle->advance(704, 64);
    // The flag is set even though the record was queued, so it says that a replacement happened,
    // not that one was lost. An event that cannot be used adds kGapBlockRefused.
    EXPECT_EQ(s.consumer.gap_flags(), kGapReplacement);
    ReplacementRecord record;
    ASSERT_TRUE(queue->records.pop_one(record));
    // command_index is the number of commands recorded before the replacement. Here that is only
    // the one at 643, so a replay installs the snapshot before the command that shares frame 704.
    EXPECT_EQ(record,
              (ReplacementRecord{
                  .recording = writer->identity(), .snapshot = 0, .frame = 704, .sequence = 0, .command_index = 1}));
    const auto take = s.finish();
    ASSERT_TRUE(take.has_value()) << message(take.error());
    EXPECT_EQ(take->commands()[0].frame, 643u);
    // The stamp carries the queue's identity, which differs in role from the writer identity
    // inside each record. It is what links this take to the binding checked below.
    EXPECT_EQ(take->replacement_stamp(), (ReplacementStamp{.recording = queue->identity, .count = 1}));
    const auto binding = ReplacementRecording::finish(*queue, std::span(&record, 1), *writer);
    ASSERT_TRUE(binding.has_value()) << message(binding.error());
    EXPECT_EQ(binding->recording, queue->identity);
    ASSERT_EQ(binding->entries.size(), 1u);
    EXPECT_EQ(binding->entries[0].frame, 704u);
    EXPECT_EQ(binding->entries[0].command_index, 1u);

    // A marker, or an event of another recording, cannot be replayed.
    for (const RecordedEvent& unusable :
         {RecordedEvent{ReplacementMarker{}}, RecordedEvent{ReplacementEvent{.present = true, .recording = 0}},
          RecordedEvent{ReplacementEvent{}}}) {
        // Each event gets a new session and queue, so flags set by one case cannot hide what the
        // next one does.
        Session other = Session::start();
        ASSERT_TRUE(other.handle->attach_queue(*RecordingWriter::create(48000, 16, 4096), 8).has_value());
        other.handle->record_event(0, unusable);
        EXPECT_EQ(other.consumer.gap_flags(), kGapReplacement | kGapBlockRefused);
    }
}

TEST(ReplacementRecording, FinishChecksTheQueueBeforeTheRecords) {
    Session s = Session::start();
    const auto writer = *RecordingWriter::create(48000, 16, 4096);
    const auto queue = *s.handle->attach_queue(writer, 8);
    const auto applied = *writer->record(nullptr, 1);
    applied->applied.store(true);
    // This is snapshot 1 and stays unapplied, so the table below can point a record at it.
    const auto unapplied = *writer->record(nullptr, 1);
    const ReplacementEvent event{.present = true, .recording = writer->identity(), .snapshot = 0};
    s.handle->record_event(0, event);
    s.handle->advance(0, 64);
    // The same snapshot may be recorded again in a later block, so the two records differ in frame
    // and sequence only.
    s.handle->record_event(64, event);
    // Still open: refused before the (missing) records are looked at.
    EXPECT_EQ(ReplacementRecording::finish(*queue, {}, *writer).error(), RecordingError::StillRecording);
    s.handle.reset();
    // Closing the handle does not discard queued records. They still have to be popped, and the
    // second refusal says so.
    EXPECT_EQ(ReplacementRecording::finish(*queue, {}, *writer).error(), RecordingError::UnreadCommands);
    std::vector<ReplacementRecord> records(2);
    ASSERT_EQ(queue->records.pop(records.data(), 2), 2u);
    // The one record passed is valid by itself. The queue counted two, so the result is
    // IncompleteTake and not InvalidTake.
    EXPECT_EQ(ReplacementRecording::finish(*queue, std::span(records).first(1), *writer).error(),
              RecordingError::IncompleteTake);
    // The untouched pair is accepted, so each refusal below comes from the one change its case
    // makes.
    EXPECT_TRUE(ReplacementRecording::finish(*queue, records, *writer).has_value());
    struct Case {
        const char* what;
        void (*spoil)(std::vector<ReplacementRecord>&);
    };
    // The valid records sit at frames 0 and 64, have sequences 0 and 1, and share command index 0
    // because no commands were recorded. Raising the first index to 5 therefore makes the second
    // one go back, and turning sequence 1 into 2 leaves a hole after 0.
    const Case cases[] = {
        {"frame goes back", [](auto& r) { r[1].frame = 0, r[0].frame = 1; }},
        {"command index goes back", [](auto& r) { r[0].command_index = 5; }},
        {"sequence hole", [](auto& r) { r[1].sequence = 2; }},
        {"unapplied snapshot", [](auto& r) { r[1].snapshot = 1; }},
        {"unknown snapshot", [](auto& r) { r[1].snapshot = 9; }},
        {"another recording", [](auto& r) { r[1].recording += 1000; }},
    };
    for (const Case& c : cases) {
        auto spoilt = records;
        c.spoil(spoilt);
        EXPECT_EQ(ReplacementRecording::finish(*queue, spoilt, *writer).error(), RecordingError::InvalidTake) << c.what;
    }
    (void)unapplied;
}

TEST(Recorder, RecordingIdentitiesCountUp) {
    const auto a = next_recording_identity();
    const auto b = next_recording_identity();
    ASSERT_TRUE(a && b);
    // Holds only if nothing else draws an identity between the two calls.
    EXPECT_EQ(*b, *a + 1);
}

TEST(Recorder, RecordAndAdvanceAllocateNothing) {
    // The queue is larger than the 1000 commands recorded, so the test measures the normal path
    // and not the one for a full queue.
    Session s = Session::start(0, 16384);
    {
        // The guard covers only the calls made while rendering. Finishing fills a vector, which
        // allocates, so it stays outside this scope.
        orrin::testing::AllocationGuard guard;
        for (std::uint64_t block = 0; block < 1000; ++block) {
            s.handle->record(block * 64, cmd(1));
            s.handle->advance(block * 64, 64);
        }
    }
    const auto take = s.finish();
    ASSERT_TRUE(take.has_value());
    EXPECT_EQ(take->commands().size(), 1000u);
}

// The render thread records while a control thread drains; run under
// ThreadSanitizer too.
TEST(RecorderConcurrent, DrainingWhileRecordingKeepsEveryCommandInOrder) {
    Session s = Session::start(0, 16384);
    constexpr std::uint64_t kBlocks = 10000;  // never more than the queue holds
    std::thread render([&] {
        for (std::uint64_t block = 0; block < kBlocks; ++block) {
            // The id wraps after 255, so ids repeat over the 10000 blocks and cannot serve to
            // identify a command here.
            s.handle->record(block * 16, cmd(static_cast<std::uint8_t>(block)));
            s.handle->advance(block * 16, 16);
        }
        // Closing is the signal that ends the drain loop below, so it has to come after the last
        // advance.
        s.handle.reset();
    });
    std::vector<RecordedCommand> commands;
    while (!s.consumer.closed()) s.consumer.drain(commands);
    render.join();
    // The render thread may record and close between the loop's last drain and its next look at
    // closed(). This drain collects what was left, which finish would otherwise refuse as
    // UnreadCommands.
    s.consumer.drain(commands);
    const auto take = Recorder::finish(s.consumer, std::move(commands));
    ASSERT_TRUE(take.has_value()) << message(take.error());
    EXPECT_EQ(take->metadata().end_frame, kBlocks * 16);
    EXPECT_EQ(take->commands().size(), kBlocks);
}

}  // namespace
}  // namespace orrin::synth
