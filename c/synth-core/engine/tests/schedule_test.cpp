/*
 * Drives both ends of a schedule channel from one thread, so the state can be checked between
 * calls. A producer puts commands in the ring, a rendered block drains them into a heap and hands
 * the due ones to a fake engine, and the engine's log, the counters and the receipts show the
 * outcome. Commands carry an id in their seek target, which lets the log be compared with what was
 * pushed. Some tests set the shared counters or pop the ring directly, to reach limits or see
 * slots that producer calls do not expose.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "fake_block_render.hpp"
#include "orrin/synth/recording/hook.hpp"
#include "orrin/synth/schedule/channel.hpp"
#include "orrin/synth/schedule/render.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

using testing::FakeBlockRender;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A command that names itself by `id`, due at `frame`.
TimedCommand cmd(std::uint64_t id, std::uint64_t frame) { return {command::Transport{transport::Seek{id}}, frame}; }

std::uint64_t command_id(const TimedCommand& c) {
    return std::get<transport::Seek>(std::get<command::Transport>(c.command).command).frame;
}

// Both ends of one channel with an engine and stereo buffers, whose length sets how many frames a
// block covers. The stream starts at 0, so with 64 frames block n begins at 64 × n as long as the
// blocks before it completed.
struct Channel {
    ScheduleProducer producer;
    BudgetRenderer consumer;
    FakeBlockRender engine;
    std::vector<float> left = std::vector<float>(64);
    std::vector<float> right = std::vector<float>(64);

    explicit Channel(std::uint64_t capacity = 0, std::uint64_t frames = 64)
        : Channel(ScheduleChannel::create(capacity)) {
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
    }
    explicit Channel(std::pair<ScheduleProducer, BudgetRenderer> ends)
        : producer(std::move(ends.first)), consumer(std::move(ends.second)) {}

    RenderOutcome block(std::uint64_t budget = 256) { return consumer.render(engine, left, right, budget); }
    ScheduleShared& shared() { return producer.shared(); }
    // Blocks are numbered from 0 in the order they were rendered, and the ids keep the order of
    // application.
    std::vector<std::uint64_t> applied_ids(std::uint64_t block) const {
        std::vector<std::uint64_t> ids;
        for (const auto& a : engine.applied) {
            if (a.block == block) ids.push_back(command_id(a.command));
        }
        return ids;
    }
};

TEST(ScheduleChannel, SlotCountRoundsTheRequestToAPowerOfTwo) {
    // Zero asks for the default of 1024; other requests round up, from a floor of 2 to a ceiling
    // of 16384. The receipt registry and the heap get the same count as the ring.
    for (const auto& [capacity, slots] : {std::pair<std::uint64_t, std::uint64_t>{0, 1024},
                                          {1, 2},
                                          {3, 4},
                                          {1000, 1024},
                                          {16384, 16384},
                                          {16385, 16384},
                                          {20000, 16384}}) {
        Channel ch(capacity);
        EXPECT_EQ(ch.shared().slots(), slots) << capacity;
        EXPECT_EQ(ch.shared().receipts.size(), slots);
        EXPECT_EQ(ch.consumer.heap().capacity(), slots);
    }
}

TEST(ScheduleChannel, RefusalsComeBackAtOnceAndLeaveTheChannelAsItWas) {
    Channel ch(4);
    const std::vector<TimedCommand> too_many(257, cmd(0, 0));
    const std::array mixed{cmd(0, 5), cmd(1, 6)};
    EXPECT_EQ(ch.producer.submit(too_many).error(), ScheduleError::BatchTooLarge);
    EXPECT_EQ(ch.producer.submit(mixed).error(), ScheduleError::BatchFrameMismatch);
    EXPECT_EQ(ch.producer.submit_tracked({}).error(), ScheduleError::EmptyTrackedBatch);
    // An empty untracked batch succeeds and uses no order number, while a tracked one is refused,
    // as it has no last command to carry the receipt.
    EXPECT_TRUE(ch.producer.submit({}).has_value());

    // Another operation holds the lock.
    ch.shared().producer_lock.store(1);
    EXPECT_EQ(ch.producer.push(cmd(0, 0)).error(), ScheduleError::ProducerBusy);
    EXPECT_EQ(ch.producer.cancel().error(), ScheduleError::ProducerBusy);
    EXPECT_EQ(ch.shared().producer_lock.load(), 1) << "the lock belongs to the other operation";
    ch.shared().producer_lock.store(0);

    // Full: four in flight; a batch of 2 with one free slot pushes nothing.
    for (std::uint64_t i = 0; i < 3; ++i) ASSERT_TRUE(ch.producer.push(cmd(i, 0)));
    const std::array pair{cmd(3, 0), cmd(4, 0)};
    // Three of the four slots are taken, so one member would fit; the batch is refused whole, and
    // the next single push still finds that slot.
    EXPECT_EQ(ch.producer.submit(pair).error(), ScheduleError::QueueFull);
    ASSERT_TRUE(ch.producer.push(cmd(3, 0)));
    EXPECT_EQ(ch.producer.push_tracked(cmd(4, 0)).error(), ScheduleError::QueueFull);
    EXPECT_EQ(ch.shared().in_flight.load(), 4u);
    EXPECT_EQ(ch.shared().next_order.load(), 4u);
    EXPECT_EQ(ch.shared().receipts.high_water(), 0u) << "no receipt entry held";
    // Empties the queue, so the refusals below come from the counters and not from a full ring.
    ch.block();

    ch.shared().next_order.store(kMax);
    EXPECT_EQ(ch.producer.push(cmd(0, 0)).error(), ScheduleError::OrderExhausted);
    ch.shared().next_order.store(kMax - 1);
    // Two orders starting at kMax - 1 would need kMax itself, which the refusal above shows is not
    // handed out.
    EXPECT_EQ(ch.producer.submit(pair).error(), ScheduleError::OrderExhausted);
    EXPECT_EQ(ch.shared().in_flight.load(), 0u);

    ch.shared().global_epoch.store(kMax);
    EXPECT_EQ(ch.producer.cancel().error(), ScheduleError::EpochExhausted);
    EXPECT_EQ(ch.shared().global_epoch.load(), kMax);

    EXPECT_EQ(message(ScheduleError::BatchTooLarge), "a command batch must fit the 256-command callback budget");
    EXPECT_EQ(message(ScheduleError::BatchFrameMismatch),
              "all commands in a batch must have the same host-stream frame");
    EXPECT_EQ(message(ScheduleError::EmptyTrackedBatch), "a tracked command batch must contain at least one command");
    EXPECT_EQ(message(ScheduleError::ProducerBusy), "another schedule producer operation is in flight");
    EXPECT_EQ(message(ScheduleError::EpochExhausted), "scheduled command cancellation epoch is exhausted");
}

TEST(ScheduleChannel, AStoppedConsumerRefusesEveryProducerButBatchShapeComesFirst) {
    auto [producer, consumer] = ScheduleChannel::create(8);
    auto receipt = producer.push_tracked(cmd(0, 0));
    ASSERT_TRUE(receipt);
    { BudgetRenderer dropped = std::move(consumer); }
    // Destroying the renderer is what disconnects the channel: the local it was moved into dies at
    // its closing brace.
    EXPECT_EQ(producer.push(cmd(1, 0)).error(), ScheduleError::Disconnected);
    EXPECT_EQ(producer.cancel().error(), ScheduleError::Disconnected);
    EXPECT_EQ(producer.submit(std::vector<TimedCommand>(257, cmd(0, 0))).error(), ScheduleError::BatchTooLarge);
    // The queued command was never rendered, so its receipt ends as stopped instead of staying
    // pending for good.
    EXPECT_EQ(receipt->status().kind, ReceiptStatus::Kind::Stopped);
}

TEST(ScheduleChannel, ATrackedBatchUsesConsecutiveOrdersAndOnlyItsLastSlotCarriesTheReceipt) {
    Channel ch(16);
    ch.shared().next_order.store(10);
    const std::array batch{cmd(0, 7), cmd(1, 7), cmd(2, 7)};
    auto receipt = ch.producer.submit_tracked(batch);
    ASSERT_TRUE(receipt);
    // The members take orders 10, 11 and 12. Starting at 10 keeps an order from being mistaken for
    // a loop index.
    EXPECT_EQ(receipt->last_order(), 12u);
    EXPECT_EQ(receipt->count(), 3u);
    EXPECT_EQ(receipt->status().kind, ReceiptStatus::Kind::Pending);

    std::array<ScheduleSlot, 3> slots;
    ASSERT_EQ(ch.shared().ring.pop(slots.data(), 3), 3u);
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(slots[i].order, 10 + i);
        EXPECT_EQ(slots[i].frame, 7u);
        // The first slot holds the batch size and the others hold 1, so a reader learns up front
        // how many slots belong together.
        EXPECT_EQ(slots[i].group_size, i == 0 ? 3 : 1);
        EXPECT_EQ(slots[i].receipt.has_value(), i == 2);
    }
    EXPECT_EQ(slots[2].receipt->generation, receipt->generation());
    EXPECT_EQ(slots[2].receipt->index, receipt->entry_index());
}

TEST(ScheduleReceipts, AFullRegistryRefusesUntilAFinishedReceiptIsReleased) {
    Channel ch(2);
    auto first = ch.producer.push_tracked(cmd(0, 5));
    auto second = ch.producer.push_tracked(cmd(1, 5));
    ASSERT_TRUE(first && second);
    ch.block();
    EXPECT_EQ(first->status(), (ReceiptStatus{ReceiptStatus::Kind::Applied, 5}));
    // Both commands have left the queue, but the two live receipts still hold the registry's two
    // entries, so room in the ring is not enough.
    EXPECT_EQ(ch.producer.push_tracked(cmd(2, 5)).error(), ScheduleError::ReceiptCapacityFull);
    EXPECT_EQ(ch.shared().in_flight.load(), 0u) << "the refusal pushed nothing";

    const std::uint16_t index = first->entry_index();
    const std::uint64_t generation = first->generation();
    first = std::unexpected(ScheduleError::QueueFull);  // release the receipt
    auto third = ch.producer.push_tracked(cmd(2, 70));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->entry_index(), index);
    // The same entry comes back under the next generation, which is what tells its new use from
    // the old one.
    EXPECT_EQ(third->generation(), generation + 1);
    EXPECT_EQ(third->status().kind, ReceiptStatus::Kind::Pending) << "a reused entry never reports the old batch";
    ch.block();
    EXPECT_EQ(third->status(), (ReceiptStatus{ReceiptStatus::Kind::Applied, 70}));
}

TEST(ScheduleReceipts, CancellationCompletesAndADroppedConsumerStops) {
    Channel ch(16);
    auto cancelled = ch.producer.push_tracked(cmd(0, 1000));
    ASSERT_TRUE(cancelled);
    ch.block();  // received into the heap, not due yet
    auto in_ring = ch.producer.push_tracked(cmd(1, 1000));
    // The value is the new epoch, not a count, as two commands are discarded. One sits in the heap
    // and one in the ring, and both must go, while the push that follows belongs to the new epoch.
    ASSERT_EQ(ch.producer.cancel(), 1u);
    auto after = ch.producer.push_tracked(cmd(2, 64));
    ASSERT_TRUE(in_ring && after);
    ch.block();
    EXPECT_EQ(cancelled->status().kind, ReceiptStatus::Kind::Completed);
    EXPECT_EQ(in_ring->status().kind, ReceiptStatus::Kind::Completed);
    EXPECT_EQ(after->status(), (ReceiptStatus{ReceiptStatus::Kind::Applied, 64}));
    EXPECT_EQ(ch.consumer.cancelled(), 2u);
    EXPECT_EQ(ch.shared().in_flight.load(), 0u);
    EXPECT_EQ(ch.producer.stats().epoch_seen, 1u);

    auto pending = ch.producer.push_tracked(cmd(3, 5000));
    ASSERT_TRUE(pending);
    { BudgetRenderer dropped = std::move(ch.consumer); }
    EXPECT_EQ(pending->status().kind, ReceiptStatus::Kind::Stopped);
    EXPECT_EQ(after->status().kind, ReceiptStatus::Kind::Applied) << "finished before the drop";
}

TEST(ScheduleLanes, CancellingLaneZeroDiscardsOnlyItsCommands) {
    Channel ch(64);
    ScheduleProducer midi = ch.producer.bind_lane(0);
    EXPECT_EQ(ch.shared().lane_count.load(), 1u);
    ASSERT_TRUE(midi.push(cmd(1, 200)));
    ASSERT_TRUE(ch.producer.push(cmd(2, 200)));
    auto tracked = midi.push_tracked(cmd(3, 10));
    ASSERT_TRUE(tracked);
    ch.block();  // frame 10 applies; 200 waits in the heap
    ASSERT_EQ(ch.applied_ids(0), std::vector<std::uint64_t>{3});
    ASSERT_TRUE(midi.push(cmd(4, 200)));  // in the ring when the lane is cancelled
    EXPECT_EQ(midi.cancel(), 1u);
    // Cancelling the lane leaves the global epoch alone, so command 2, pushed at the same frame
    // through the producer that is not bound to the lane, survives.
    EXPECT_EQ(ch.shared().global_epoch.load(), 0u);
    ASSERT_TRUE(midi.push(cmd(5, 200)));  // after the cancellation: kept
    for (int i = 0; i < 4; ++i) ch.block();
    // Frame 200 falls in block 3, which starts at 192. Command 1 was discarded from the heap and 4
    // from the ring; 2 precedes 5 because it was submitted earlier.
    EXPECT_EQ(ch.applied_ids(3), (std::vector<std::uint64_t>{2, 5}));
    EXPECT_EQ(ch.consumer.cancelled(), 2u);
    EXPECT_EQ(ch.shared().in_flight.load(), 0u);
}

TEST(BudgetRenderer, OffsetsAndReceiptFramesFollowTheBlockStart) {
    Channel ch(64, 100);
    ch.block();  // the stream now starts at 100
    auto at_start = ch.producer.push_tracked(cmd(0, 100));
    auto at_end = ch.producer.push_tracked(cmd(1, 200));
    auto beyond = ch.producer.push_tracked(cmd(2, 201));
    ASSERT_TRUE(at_start && at_end && beyond);
    ch.block();
    // The end of a block is inclusive: this one starts at 100 and has 100 frames, so frame 200
    // applies now at offset 100, while 201 waits.
    ASSERT_EQ(ch.engine.applied.size(), 2u);
    EXPECT_EQ(ch.engine.applied[0].command.frame, 0u);
    EXPECT_EQ(ch.engine.applied[1].command.frame, 100u);
    EXPECT_EQ(at_end->status(), (ReceiptStatus{ReceiptStatus::Kind::Applied, 200}));
    EXPECT_EQ(ch.consumer.late(), 0u);

    auto late = ch.producer.push_tracked(cmd(3, 50));
    ASSERT_TRUE(late);
    ch.block();
    // Command 3 asked for frame 50 and command 2 for 201, so sorting by requested frame puts the
    // newer one first. Frame 50 has already passed and becomes offset 0.
    EXPECT_EQ(ch.applied_ids(2), (std::vector<std::uint64_t>{3, 2})) << "(frame, order) order";
    EXPECT_EQ(ch.engine.applied[2].command.frame, 0u);
    EXPECT_EQ(ch.engine.applied[3].command.frame, 1u);
    EXPECT_EQ(late->status(), (ReceiptStatus{ReceiptStatus::Kind::Applied, 200}))
        << "a late command reports the block start";
    EXPECT_EQ(ch.consumer.late(), 1u);
    // Three blocks of 100 frames bring the stream to 300, with four commands applied, one of them
    // late.
    EXPECT_EQ(ch.producer.stats(), (ScheduleStats{300, 0, 4, 1, 0}));
}

TEST(BudgetRenderer, AppliesAtMostTheBudgetAndWholeBatchesInOrder) {
    // 300 singles due in one block: 256 now, 44 next block at offset 0, late.
    Channel ch(1024, 512);
    for (std::uint64_t i = 0; i < 300; ++i) ASSERT_TRUE(ch.producer.push(cmd(i, 299 - i)));
    ch.block();
    const auto first = ch.applied_ids(0);
    ASSERT_EQ(first.size(), 256u);
    // Ids 0 to 255 were drained, with frames 299 down to 44, so id 255 at frame 44 leads. Ids 256
    // to 299 have lower frames but were still in the ring.
    EXPECT_EQ(first.front(), 255u) << "only 256 slots drained; the lowest frame among them first";
    ch.block();
    const auto second = ch.applied_ids(1);
    ASSERT_EQ(second.size(), 44u);
    // Their frames, 43 down to 0, lie before the second block's start at 512, hence offset 0 and
    // 44 late commands.
    for (std::uint64_t i = 0; i < 44; ++i) EXPECT_EQ(ch.engine.applied[256 + i].command.frame, 0u);
    EXPECT_EQ(ch.consumer.late(), 44u);

    // A batch of 200 behind one of 100 at the same frame waits whole.
    Channel batches(1024, 64);
    const std::vector<TimedCommand> hundred(100, cmd(1, 10));
    const std::vector<TimedCommand> two_hundred(200, cmd(2, 10));
    ASSERT_TRUE(batches.producer.submit(hundred));
    ASSERT_TRUE(batches.producer.submit(two_hundred));
    // Together the two batches need 300 of a budget of 256. Filling it up would take 156 commands
    // of the second and split it, so the block stops at 100.
    batches.block();
    EXPECT_EQ(batches.applied_ids(0).size(), 100u);
    batches.block();
    EXPECT_EQ(batches.applied_ids(1), std::vector<std::uint64_t>(200, 2));

    // A batch whose slots straddle two drains waits for its last slot.
    Channel straddle(1024, 64);
    for (std::uint64_t i = 0; i < 200; ++i) ASSERT_TRUE(straddle.producer.push(cmd(0, 5000)));
    const std::vector<TimedCommand> batch(100, cmd(7, 0));
    ASSERT_TRUE(straddle.producer.submit(batch));
    // This drain takes the 200 distant commands and the first 56 of the batch; the other 44 come
    // with the next block.
    straddle.block();
    EXPECT_TRUE(straddle.applied_ids(0).empty());
    straddle.block();
    EXPECT_EQ(straddle.applied_ids(1), std::vector<std::uint64_t>(100, 7));

    // A budget below the first batch applies nothing.
    Channel small(16, 64);
    ASSERT_TRUE(small.producer.submit(std::vector<TimedCommand>(3, cmd(0, 0))));
    // Too small a budget gives zero commands, and the batch is kept for a block with room for all
    // three.
    EXPECT_EQ(small.block(2).committed_commands, 0u);
    EXPECT_EQ(small.block(3).committed_commands, 3u);
}

TEST(BudgetRenderer, APartialCommitIsBookedAndTheRestReturnsToTheHeap) {
    Channel ch(64, 64);
    for (const std::uint64_t frame : {0, 0, 10, 10, 20}) ASSERT_TRUE(ch.producer.push(cmd(frame, frame)));
    // Two is a legal stop, as it falls between offsets 0 and 10. The render ends at frame 10, so
    // the stream position moves by 10 and not by 64.
    ch.engine.commit = [](std::span<const TimedCommand>) { return 2; };
    const RenderOutcome outcome = ch.block();
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(ch.consumer.committed(), 2u);
    EXPECT_EQ(ch.consumer.stream_position(), 10u);
    EXPECT_EQ(ch.consumer.heap().size(), 3u);
    EXPECT_EQ(ch.shared().in_flight.load(), 3u);
    EXPECT_EQ(ch.left[9], 1.0f);
    EXPECT_EQ(ch.left[10], 0.0f);
    ch.engine.commit = nullptr;
    ch.block();
    EXPECT_EQ(ch.applied_ids(1), (std::vector<std::uint64_t>{10, 10, 20}));
    // The next block starts at 10, so offsets are worked out again from there: frames 10, 10 and
    // 20 become 0, 0 and 10.
    EXPECT_EQ(ch.engine.applied[2].command.frame, 0u);
    EXPECT_EQ(ch.engine.applied[4].command.frame, 10u);
}

TEST(BudgetRendererDeathTest, BrokenEngineOutcomesStopTheProcess) {
    Channel cut(64, 64);
    for (const std::uint64_t frame : {0, 0, 10, 10, 20}) ASSERT_TRUE(cut.producer.push(cmd(frame, frame)));
    // Three takes one of the two commands at offset 10 and leaves the other, which no stream
    // position could describe.
    cut.engine.commit = [](std::span<const TimedCommand>) { return 3; };
    EXPECT_DEATH(cut.block(), "an engine command boundary cannot partially commit");

    Channel over(64, 64);
    ASSERT_TRUE(over.producer.push(cmd(0, 0)));
    over.engine.commit = [](std::span<const TimedCommand>) { return 2; };
    EXPECT_DEATH(over.block(), "committed <= count");
}

// Reports whatever rate a test sets and logs the spans of frames it is told about; events are
// ignored.
struct RateRecorder final : BlockRecorder {
    std::uint32_t rate = 48000;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;
    std::uint32_t sample_rate() const noexcept override { return rate; }
    void record_event(std::uint64_t, const RecordedEvent&) noexcept override {}
    void advance(std::uint64_t start, std::uint64_t frames) noexcept override { blocks.emplace_back(start, frames); }
};

TEST(Scheduler, RenderBlockChecksTheRecordingRateAndZeroesWhatWasNotRendered) {
    Channel ch(16, 32);
    ASSERT_TRUE(ch.producer.push(cmd(0, 8)));
    RateRecorder recorder;
    recorder.rate = 44100;
    // A fill of 7 tells samples that were left alone from samples that were zeroed.
    ch.left.assign(32, 7.0f);
    EXPECT_EQ(Scheduler::render_block(ch.consumer, ch.engine, ch.left, ch.right, recorder).error(),
              RecordingError::SampleRateMismatch);
    EXPECT_EQ(ch.left[0], 7.0f);
    EXPECT_EQ(ch.shared().ring.size(), 1u) << "the schedule is untouched";
    EXPECT_EQ(message(RecordingError::SampleRateMismatch), "replay engine sample rate does not match the take");

    recorder.rate = 48000;
    // Committing nothing stops the engine at the command on offset 8. Samples 0 to 7 are kept, the
    // rest of the 32 are overwritten with zero, and the recorder is told of the 8 rendered frames
    // alone.
    ch.engine.commit = [](std::span<const TimedCommand>) { return 0; };
    EXPECT_EQ(Scheduler::render_block(ch.consumer, ch.engine, ch.left, ch.right, recorder).error(),
              RecordingError::RenderFault);
    EXPECT_EQ(ch.left[7], 1.0f);
    EXPECT_EQ(ch.left[8], 0.0f);
    EXPECT_EQ(ch.left[31], 0.0f);
    EXPECT_EQ(recorder.blocks, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 8}}));

    ch.engine.commit = nullptr;
    // A fault does not last: the same channel renders its next block normally.
    EXPECT_TRUE(Scheduler::render_block(ch.consumer, ch.engine, ch.left, ch.right, recorder));
}

TEST(Scheduler, RenderBlockAllocatesNothing) {
    Channel ch(1024, 128);
    // The batch and the buffers are built before the guard, so the loop reuses their storage.
    std::vector<TimedCommand> batch(64, cmd(0, 0));
    std::vector<float> longer(200);
    std::uint64_t frame = 0;
    {
        orrin::testing::AllocationGuard guard;
        for (int block = 0; block < 1000; ++block) {
            for (auto& c : batch) c.frame = frame + 40;
            (void)ch.producer.submit(batch);
            // Due after this block's 128 frames, so unless it is cancelled the command is still
            // waiting when its receipt is destroyed at the end of the iteration.
            auto receipt = ch.producer.push_tracked(cmd(1, frame + 300));
            if (block % 7 == 0) (void)ch.producer.cancel();
            Scheduler::render_block(ch.consumer, ch.engine, ch.left, longer);
            // The left buffer has 128 samples and the right 200; the frame counter follows the
            // shorter one.
            frame += 128;
            // clear() keeps the vector's capacity, so restarting the log needs no new storage.
            if (ch.engine.applied.size() > 60000) ch.engine.applied.clear();
        }
    }
    // Results inside the loop are ignored, so these totals show that commands were really applied
    // and cancelled, and that the loop did not just collect refusals.
    EXPECT_GT(ch.consumer.committed(), 0u);
    EXPECT_GT(ch.consumer.cancelled(), 0u);
}

}  // namespace
}  // namespace orrin::synth
