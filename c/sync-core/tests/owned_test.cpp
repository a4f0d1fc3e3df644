/*
 * Tests the two channels that pass owned values to an audio-side reader, the handoff and the
 * mailbox, and above all on which thread each value dies. Values write their id and the destroying
 * thread to a FreeLog, which the tests then compare with the expected order or thread. Allocation
 * guards wrap the reader's steps to show that they neither allocate nor free. In both channels a
 * value that was read goes back to the producer side and is destroyed by a later call there: a
 * drain for the handoff, a reclaim for the mailbox.
 */
#include "orrin/sync/channel/owned/handoff.hpp"
#include "orrin/sync/channel/owned/mailbox.hpp"

#include "orrin/testing/allocation_guard.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace orrin::sync {
namespace {

// Records which thread destroyed each value, to prove values die on the producer's side.
struct FreeLog {
    // Guards `freed`, since destructors may run on the producer and the reader thread at the same
    // time.
    std::mutex mutex;
    std::vector<std::pair<int, std::thread::id>> freed;
    std::vector<int> ids() {
        std::lock_guard lock(mutex);
        std::vector<int> out;
        for (auto& [id, _] : freed) out.push_back(id);
        return out;
    }
};

// The log is used unconditionally by the destructor, so it must be non-null and outlive the value.
// The tests declare their FreeLog before the channel, so that values still held by the channel at
// the end of a test can write to it.
struct Value {
    Value(int value_id, FreeLog* free_log) : id(value_id), log(free_log) {}
    ~Value() {
        std::lock_guard lock(log->mutex);
        log->freed.emplace_back(id, std::this_thread::get_id());
    }
    int id;
    FreeLog* log;
};

TEST(Handoff, ReturnCapacityRounding) {
    EXPECT_EQ(handoff_return_capacity(0), 4u);
    EXPECT_EQ(handoff_return_capacity(4), 4u);
    EXPECT_EQ(handoff_return_capacity(5), 8u);
    EXPECT_EQ(handoff_return_capacity(9), 16u);
    // No 64-bit power of two reaches this request, so it is refused before any memory is asked
    // for.
    const auto refused = handoff_channel<int>(std::numeric_limits<std::uint64_t>::max());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), RingError::Kind::CapacityTooLarge);
    EXPECT_FALSE(handoff_channel<int>(std::uint64_t{1} << 61));  // 2^64 bytes of pointers
    // Every size up to 2^63 gives a channel or a refusal, never an exception.
    for (int k = 0; k < 64; ++k) {
        const std::uint64_t requested = std::uint64_t{1} << k;
        const auto channel = handoff_channel<int>(requested);
        // With 8-byte pointers the limit is 2^30 / 8 = 2^27, so k up to 27 gives a channel and k
        // from 28 a refusal.
        EXPECT_EQ(channel.has_value(), requested <= kMaxRingBytes / sizeof(int*)) << requested;
    }
}

TEST(Handoff, SupersededValueIsFreedAtNextPublish) {
    FreeLog log;
    auto [sender, receiver] = *handoff_channel<Value>(4);
    sender.publish(std::make_unique<Value>(1, &log));
    sender.publish(std::make_unique<Value>(2, &log));
    // Value 1 was never taken, so the second publish destroyed it on the calling thread.
    EXPECT_EQ(log.ids(), std::vector<int>{1});
    Value* v = receiver.take_latest();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->id, 2);
    receiver.give_back();
    // Giving a value back does not offer it again; value 2 now waits for the drain below to
    // destroy it.
    EXPECT_EQ(receiver.take_latest(), nullptr);
    sender.drain_retired_values();
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(log.ids(), (std::vector<int>{1, 2}));
}

TEST(HandoffConcurrent, ValuesAreFreedOnProducerThreadAndTakeDoesNotAllocate) {
    FreeLog log;
    auto [sender, receiver] = *handoff_channel<Value>(4);
    std::atomic<int> published{0};
    std::atomic<bool> done{false};
    std::thread::id producer_id;
    std::thread producer([&] {
        producer_id = std::this_thread::get_id();
        for (int i = 0; i < 2000; ++i) {
            sender.publish(std::make_unique<Value>(i, &log));
            published.store(i + 1);
            std::this_thread::yield();
        }
        // The reader can give values back after the last publish, so the producer goes on draining
        // until told to stop.
        while (!done.load()) {
            sender.drain_retired_values();
            std::this_thread::yield();
        }
        // A value may come back between the loop's last drain and the store to `done`. That store
        // follows the final give_back, so this drain finds whatever is left.
        sender.drain_retired_values();
    });
    int last = -1;
    {
        // The producer allocates while this guard is alive, so the test relies on the guard
        // watching the reader's thread alone. The scope ends before the join and the log checks,
        // which are not held to the rule.
        orrin::testing::AllocationGuard guard;
        while (published.load() < 2000 || last < 1999) {
            if (Value* v = receiver.take_latest()) {
                // Ids may jump, because a newer publish replaces a value not yet taken, but they
                // must never repeat or go back.
                EXPECT_GT(v->id, last);
                last = v->id;
                receiver.give_back();
            } else {
                // Nothing new: let a producer on the same core run.
                std::this_thread::yield();
            }
        }
    }
    done.store(true);
    producer.join();
    std::lock_guard lock(log.mutex);
    // Both channel ends are still alive here, so all 2000 values were destroyed by publishes and
    // drains and none by closing the channel.
    EXPECT_EQ(log.freed.size(), 2000u);
    for (auto& [id, thread] : log.freed) EXPECT_EQ(thread, producer_id) << id;
}

TEST(HandoffConcurrent, DroppedReceiverNeverFreesAndValueIsFreedOnce) {
    FreeLog log;
    std::thread::id audio_id;
    auto [sender, receiver] = *handoff_channel<Value>(4);
    sender.publish(std::make_unique<Value>(7, &log));
    std::thread audio([&, r = std::move(receiver)]() mutable {
        audio_id = std::this_thread::get_id();
        ASSERT_NE(r.take_latest(), nullptr);
        orrin::testing::AllocationGuard guard;
        // Declared after the guard and so destroyed before it: the receiver goes away, still
        // holding value 7, while the guard is watching.
        HandoffReceiver<Value> dropped(std::move(r));
    });
    audio.join();
    EXPECT_TRUE(log.ids().empty());
    // Value 7 was taken but never given back; dropping the receiver returned it, and the sender
    // can now destroy it.
    sender.drain_retired_values();
    ASSERT_EQ(log.ids(), std::vector<int>{7});
    EXPECT_NE(log.freed[0].second, audio_id);
}

// A value made of items, which a lease can split into shares. The user-declared destructor
// suppresses the implicit move, so make_unique copies the temporary passed to it, and with a log
// set both objects write an entry. The batch tests therefore check slots and reclaim counts, not
// the log.
struct Batch {
    using Item = int;
    std::vector<int> items;
    bool whole = true;
    FreeLog* log = nullptr;
    std::size_t item_count() const { return items.size(); }
    const int& item(std::size_t i) const { return items[i]; }
    bool has_whole_part() const { return whole; }
    ~Batch() {
        if (log) {
            std::lock_guard lock(log->mutex);
            // Logs the item count in place of an id.
            log->freed.emplace_back(static_cast<int>(items.size()), std::this_thread::get_id());
        }
    }
};

TEST(Mailbox, LatestValueWinsAndDisplacedComesBack) {
    FreeLog log;
    auto [producer, consumer] = mailbox_channel<Value>(4);
    EXPECT_FALSE(consumer.lease_latest());
    EXPECT_EQ(producer.publish(std::make_unique<Value>(1, &log)).displaced, nullptr);
    // An unread value comes back to the caller, where the handoff destroys it inside publish.
    auto displaced = producer.publish(std::make_unique<Value>(2, &log)).displaced;
    ASSERT_NE(displaced, nullptr);
    EXPECT_EQ(displaced->id, 1);
    auto lease = consumer.lease_latest();
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->value().id, 2);
    EXPECT_TRUE(lease->complete());
}

// When the audio side drops the last reference, the record and the values it
// holds are parked for a control thread, never freed there.
TEST(Mailbox, AudioSideDroppingTheLastReferenceParksTheRecord) {
    FreeLog log;
    // The retired list is process-wide; emptying it first makes the count of 1 below belong to
    // this test alone.
    collect_retired_records();
    auto [producer, consumer] = mailbox_channel<Value>(4);
    producer.publish(std::make_unique<Value>(1, &log));
    auto lease = consumer.lease_latest();
    ASSERT_TRUE(lease);
    { MailboxProducer<Value> control_end_gone = std::move(producer); }
    {
        orrin::testing::AllocationGuard guard;
        { MailboxConsumer<Value> audio_end_gone = std::move(consumer); }
        // The producer and consumer ends are gone, so the lease holds the last reference and this
        // release parks the record.
        lease->release();
    }
    EXPECT_TRUE(log.ids().empty());
    // Destroying the one parked record also destroys value 1, on this thread.
    EXPECT_EQ(collect_retired_records(), 1u);
    EXPECT_EQ(log.ids(), std::vector<int>{1});
}

TEST(Mailbox, AllSlotsClaimedRefusesLeaseUntilReclaimed) {
    FreeLog log;
    auto [producer, consumer] = mailbox_channel<Value>(2);
    std::vector<MailboxLease<Value>> held;
    for (int i = 0; i < 2; ++i) {
        producer.publish(std::make_unique<Value>(i, &log));
        auto lease = consumer.lease_latest();
        ASSERT_TRUE(lease);
        // Keeping the lease holds its slot, so two rounds use up the capacity of 2.
        held.push_back(std::move(*lease));
    }
    producer.publish(std::make_unique<Value>(9, &log));
    // Refusing the lease does not lose value 9; it stays published and is leased once slots are
    // free.
    EXPECT_FALSE(consumer.lease_latest());
    held.clear();  // values go back to their slots; slots stay claimed
    EXPECT_FALSE(consumer.lease_latest());
    // Only a reclaim on the producer side makes the slots usable again; ending the leases was not
    // enough.
    EXPECT_EQ(producer.reclaim(), 2u);
    auto lease = consumer.lease_latest();
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->value().id, 9);
}

// The producer takes back a value no lease took; a consumer's close refuses
// later leases and publishes and is seen on the producer side.
TEST(Mailbox, RetractAndConsumerClose) {
    FreeLog log;
    auto [producer, consumer] = mailbox_channel<Value>(1);
    EXPECT_EQ(producer.retract(), nullptr);
    producer.publish(std::make_unique<Value>(1, &log));
    auto back = producer.retract();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id, 1);
    EXPECT_FALSE(consumer.lease_latest());

    producer.publish(std::make_unique<Value>(2, &log));
    {
        auto lease = consumer.lease_latest();
        ASSERT_TRUE(lease);
    }
    EXPECT_EQ(producer.retract(), nullptr);  // leased, then given back to its slot
    EXPECT_EQ(producer.reclaim(), 1u);

    EXPECT_FALSE(producer.closed());
    producer.publish(std::make_unique<Value>(3, &log));
    consumer.close();
    EXPECT_TRUE(producer.closed());
    EXPECT_FALSE(consumer.lease_latest());
    // A publish after the close hands the value back as `refused`, so the caller still owns it.
    EXPECT_NE(producer.publish(std::make_unique<Value>(4, &log)).refused, nullptr);
    // Value 3 was published before the close and can still be taken back after it.
    EXPECT_EQ(producer.retract()->id, 3);
}

TEST(Mailbox, BatchLeaseSplitsIntoSharesAndReturnsWithTheLastOne) {
    FreeLog log;
    auto [producer, consumer] = mailbox_channel<Batch>(4);
    producer.publish(std::make_unique<Batch>(Batch{{10, 20, 30}, true, &log}));
    auto lease = consumer.lease_latest();
    ASSERT_TRUE(lease);
    EXPECT_TRUE(lease->complete());
    // One slot is claimed for each item, so three items set three bits.
    EXPECT_EQ(std::popcount(lease->slot_set()), 3);
    {
        orrin::testing::AllocationGuard guard;
        auto shares = lease->map_items();
        // Entries past the item count stay empty: items fill 0 to 2, and 3 holds nothing.
        ASSERT_TRUE(shares[2] && !shares[3]);
        EXPECT_EQ(shares[1]->item(), 20);
        shares[0].reset();
        shares[1].reset();
        // Share 2 still holds the batch, so there is nothing to reclaim. Nothing is freed either,
        // which is why this call can stand inside the guard.
        EXPECT_EQ(producer.reclaim(), 0u);
        shares[2].reset();
    }
    // The count is of values, not slots: one batch comes back although it had claimed three slots.
    EXPECT_EQ(producer.reclaim(), 1u);
    // All three slots are free again: a 4-item batch now claims all four.
    producer.publish(std::make_unique<Batch>(Batch{{1, 2, 3, 4}, true, &log}));
    auto again = consumer.lease_latest();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->complete());
}

TEST(Mailbox, ShortLeaseAndEmptyBatch) {
    FreeLog log;
    auto [producer, consumer] = mailbox_channel<Batch>(4);
    producer.publish(std::make_unique<Batch>(Batch{{1, 2, 3, 4, 5}, true, &log}));
    auto short_lease = consumer.lease_latest();
    ASSERT_TRUE(short_lease);
    // Five items do not fit in four slots, so the lease takes a single slot and reports itself
    // incomplete instead of failing.
    EXPECT_FALSE(short_lease->complete());
    EXPECT_EQ(std::popcount(short_lease->slot_set()), 1);
    short_lease->release();
    EXPECT_EQ(producer.reclaim(), 1u);

    producer.publish(std::make_unique<Batch>(Batch{{}, true, &log}));
    auto empty = consumer.lease_latest();
    ASSERT_TRUE(empty);
    auto shares = empty->map_items();
    for (auto& s : shares) EXPECT_FALSE(s);
    // An empty batch still claims a slot. Mapping it yields no shares to wait for, so it can be
    // reclaimed at once, even with `empty` in scope.
    EXPECT_EQ(producer.reclaim(), 1u);
}

TEST(MailboxDeathTest, MappingAGivenBackLeaseStops) {
    FreeLog log;
    auto [producer, consumer] = mailbox_channel<Batch>(4);
    producer.publish(std::make_unique<Batch>(Batch{{1}, true, &log}));
    auto lease = consumer.lease_latest();
    auto first = lease->map_items();
    // The first mapping used up the lease, so a second one must stop the process. EXPECT_DEATH
    // runs the statement in a child process, which leaves this one running.
    EXPECT_DEATH(lease->map_items(), "active lease");
}

TEST(MailboxConcurrent, ValuesAreFreedOnProducerThread) {
    FreeLog log;
    auto [producer, consumer] = mailbox_channel<Value>(4);
    std::atomic<bool> published_all{false};
    std::atomic<bool> done{false};
    std::thread::id producer_id;
    std::thread control([&] {
        producer_id = std::this_thread::get_id();
        for (int i = 0; i < 3000; ++i) {
            // Values that were never leased die here, on the control thread; leased ones die in
            // the reclaim that follows.
            producer.publish(std::make_unique<Value>(i, &log)).displaced.reset();
            producer.reclaim();
            std::this_thread::yield();
        }
        published_all.store(true);
        while (!done.load()) {
            producer.reclaim();
            std::this_thread::yield();
        }
        // `done` is set after the last lease is released, so this pass picks up a value returned
        // since the loop's final reclaim.
        producer.reclaim();
    });
    int leases = 0;
    int last = -1;
    {
        orrin::testing::AllocationGuard guard;
        // The last published value always stays for the consumer to lease.
        while (last != 2999 || !published_all.load()) {
            if (auto lease = consumer.lease_latest()) {
                ++leases;
                // Skipped ids are expected, as the consumer sees just the latest value at each
                // turn.
                last = lease->value().id;
                lease->release();
            }
            // The latest value is always there to lease: without a turn the producer would starve on one core.
            std::this_thread::yield();
        }
    }
    done.store(true);
    control.join();
    std::lock_guard lock(log.mutex);
    // The join above orders the write of producer_id before this read.
    for (auto& [id, thread] : log.freed) EXPECT_EQ(thread, producer_id) << id;
    EXPECT_GT(leases, 0);
}

}  // namespace
}  // namespace orrin::sync
