/*
 * Exercises a bounded feed that hands block reports from a producer to an observer through a ring
 * plus two atomic counters, progress and dropped. Publishing a block report numbers it, then
 * queues it or counts it as dropped when the requested capacity is used up. Progress packs the
 * report count and a flag into one integer: 2 * count + 1 after a block report, 2 * count after a
 * matching frame count report, and a negative value once the feed has closed. The tests publish
 * through the producer and check what the observer reads, first on one thread and finally across
 * two.
 */
#include "orrin/synth/output/feed.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr BlockRenderReport kBlockReport{0, 0};

BlockRenderReport frame_count_report(std::uint64_t frames) {
    return {BlockRenderReport::kFrameCountReportKind, frames};
}

// Pairs both ends of one feed. The observer pointer refers to the same shared state the producer
// writes, so the helpers read the counters as a consumer would.
struct Feed {
    BlockReportFeed producer;
    std::shared_ptr<FeedShared> observer;
    std::int64_t progress() const { return observer->status->progress.load(); }
    std::uint64_t dropped() const { return observer->status->dropped.load(); }
};

Feed make_feed(std::uint64_t capacity) {
    auto created = BlockReportFeed::create(capacity);
    EXPECT_TRUE(created.has_value());
    return {std::move(created->first), std::move(created->second)};
}

TEST(BlockReportFeed, CapacityBoundsAndRingSize) {
    EXPECT_EQ(BlockReportFeed::create(0).error(), FeedError::InvalidCapacity);
    EXPECT_EQ(BlockReportFeed::create(65).error(), FeedError::InvalidCapacity);
    // Slots are the request rounded up to a power of two, with a minimum of 2. The requested
    // number is stored separately because it, not the slot count, limits queueing: 3 gets 4 slots
    // but holds 3 entries.
    for (const auto& [requested, slots] : {std::pair{1, 2}, {2, 2}, {3, 4}, {8, 8}, {64, 64}}) {
        const Feed feed = make_feed(requested);
        EXPECT_EQ(feed.observer->ring.capacity(), static_cast<std::uint64_t>(slots)) << requested;
        EXPECT_EQ(feed.observer->capacity, static_cast<std::uint64_t>(requested));
        EXPECT_EQ(feed.producer.shared(), feed.observer);
        EXPECT_EQ(feed.progress(), 0);
    }
}

TEST(BlockReportFeed, QueuesAtMostTheRequestedCapacity) {
    Feed feed = make_feed(3);
    for (std::uint64_t s = 1; s <= 5; ++s) feed.producer.publish(100 * s, 64, kBlockReport);
    EXPECT_EQ(feed.observer->ring.size(), 3u);
    EXPECT_EQ(feed.producer.dropped(), 2u);
    EXPECT_EQ(feed.dropped(), 2u);
    // Dropped reports count towards progress too: 3 queued plus 2 dropped gives 2 * 5 + 1 = 11.
    EXPECT_EQ(feed.progress(), 2 * 5 + 1);

    // One element larger than the capacity, so a fourth queued entry would show up in the pop
    // count.
    FeedEntry entries[4];
    ASSERT_EQ(feed.observer->ring.pop(entries, 4), 3u);
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].sequence, i + 1);
        EXPECT_EQ(entries[i].position, 100 * (i + 1));
        EXPECT_EQ(entries[i].frames, 64u);
    }
    // Drained, the feed queues again; numbering goes on.
    feed.producer.publish(600, 64, kBlockReport);
    ASSERT_EQ(feed.observer->ring.pop(entries, 4), 1u);
    // Reports 4 and 5 were dropped but used up their numbers, so the observer can spot the loss as
    // a gap from 3 to 6.
    EXPECT_EQ(entries[0].sequence, 6u);
}

TEST(BlockReportFeed, UndrainedFeedDropsOneByOneWhileProgressAdvances) {
    Feed feed = make_feed(8);
    for (std::uint64_t s = 1; s <= 20; ++s) {
        feed.producer.publish(s, 128, kBlockReport);
        EXPECT_EQ(feed.progress(), static_cast<std::int64_t>(2 * s + 1));
        EXPECT_EQ(feed.dropped(), s <= 8 ? 0 : s - 8);
    }
    EXPECT_EQ(feed.observer->ring.size(), 8u);
    EXPECT_EQ(feed.producer.count(), 20u);
}

TEST(BlockReportFeed, FrameCountReports) {
    Feed feed = make_feed(8);
    feed.producer.publish(0, 64, kBlockReport);
    feed.producer.publish(0, 64, kBlockReport);
    // Another frame count, or none, changes nothing.
    feed.producer.publish(0, 32, frame_count_report(64));
    // The last block had 64 frames, so neither 32 nor 0 matches and progress stays at 2 * 2 + 1 =
    // 5.
    feed.producer.publish(0, 0, frame_count_report(0));
    EXPECT_EQ(feed.progress(), 5);
    feed.producer.publish(0, 64, frame_count_report(64));
    EXPECT_EQ(feed.progress(), 4);  // 2 numbered reports so far
    EXPECT_EQ(feed.producer.count(), 2u);
    EXPECT_EQ(feed.observer->ring.size(), 2u);
}

TEST(BlockReportFeed, ClosesAtTheCountLimitAndSaturatesDrops) {
    Feed feed = make_feed(2);
    // Arguments are the report count, then the drop count. Starting at the limit avoids publishing
    // that many reports.
    feed.producer.set_counts_for_testing(BlockReportFeed::kMaxCount, 5);
    feed.producer.publish(0, 64, kBlockReport);
    EXPECT_TRUE(feed.producer.closed());
    EXPECT_EQ(feed.progress(), -1);
    EXPECT_EQ(feed.dropped(), 6u);
    // The report that closes the feed is counted as a drop, taking 5 to 6, and gets no number.
    EXPECT_EQ(feed.producer.count(), BlockReportFeed::kMaxCount);
    feed.producer.publish(0, 64, frame_count_report(64));
    // After closing, the low flag still works: -2 follows a matching frame count report and -1 a
    // block report.
    EXPECT_EQ(feed.progress(), -2);
    feed.producer.publish(0, 64, kBlockReport);
    EXPECT_EQ(feed.progress(), -1);
    EXPECT_EQ(feed.dropped(), 7u);

    // A full ring with the drop counter at its top closes the feed.
    Feed full = make_feed(1);
    full.producer.publish(0, 64, kBlockReport);
    full.producer.set_counts_for_testing(1, UINT64_MAX);
    full.producer.publish(0, 64, kBlockReport);
    EXPECT_TRUE(full.producer.closed());
    EXPECT_EQ(full.dropped(), UINT64_MAX);
    EXPECT_EQ(full.progress(), -1);
    full.producer.publish(0, 64, kBlockReport);
    EXPECT_EQ(full.dropped(), UINT64_MAX);
}

TEST(BlockReportFeed, PublishAllocatesNothing) {
    Feed feed = make_feed(8);
    // Created after the feed, so allocations made while building it are not counted.
    orrin::testing::AllocationGuard guard;
    // With 8 places and no consumer, 40 reports cover both the queueing path and the dropping
    // path.
    for (int i = 0; i < 40; ++i) feed.producer.publish(i, 64, kBlockReport);
    feed.producer.publish(0, 64, frame_count_report(64));
    EXPECT_EQ(guard.counts().allocations, 0u);
    EXPECT_EQ(guard.counts().frees, 0u);
}

TEST(BlockReportFeedConcurrent, ObserverSeesEveryQueuedReportInOrder) {
    Feed feed = make_feed(8);
    constexpr std::uint64_t kReports = 20000;
    std::thread producer([&] {
        for (std::uint64_t s = 1; s <= kReports; ++s) feed.producer.publish(s, 64, kBlockReport);
    });
    std::vector<std::uint64_t> seen;
    std::uint64_t last_progress = 0;
    while (true) {
        FeedEntry entry;
        if (feed.observer->ring.pop_one(entry)) {
            seen.push_back(entry.sequence);
            EXPECT_EQ(entry.position, entry.sequence);
            continue;
        }
        const auto progress = static_cast<std::uint64_t>(feed.progress());
        // Holds because this producer sends block reports alone; a frame count report would lower
        // progress by one.
        EXPECT_GE(progress, last_progress);
        last_progress = progress;
        // Progress is read only after a pop finds the ring empty, and it reaches 40001 once all
        // 20000 reports are published.
        if (progress == 2 * kReports + 1) break;
        std::this_thread::yield();
    }
    producer.join();
    // Entries may have arrived between the last empty pop and the progress read, so the ring is
    // drained once more after the join.
    FeedEntry entry;
    while (feed.observer->ring.pop_one(entry)) seen.push_back(entry.sequence);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
    // Drops depend on thread timing, so neither number is fixed, but each report must be either
    // seen or dropped.
    EXPECT_EQ(seen.size() + feed.dropped(), kReports);
}

}  // namespace
}  // namespace orrin::synth
