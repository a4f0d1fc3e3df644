/*
 * Exercises a bounded channel with several senders and one receiver, first on one thread and then
 * with four racing producers. The single-threaded tests pin down the send outcomes, the order of
 * values across refills, and what becomes of a waiting value when either end goes away. The
 * concurrent test packs producer and sequence number into each value, so the receiver alone can
 * detect a loss, a duplicate or a reordering.
 */
#include "orrin/sync/channel/mpsc/bounded.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orrin::sync {
namespace {

TEST(MpscChannel, FullThenDrainedInOrder) {
    auto [tx, rx] = bounded_channel<std::string>(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tx.try_send(std::to_string(i)), SendOutcome::Sent);
    // Three is not a power of two, so this shows that the capacity is kept exact and not rounded
    // up to 4.
    EXPECT_EQ(tx.try_send("x"), SendOutcome::Full);
    for (int lap = 0; lap < 4; ++lap) {
        // Lap 1 expects 3, 4, 5, which lap 0 sent after draining 0, 1, 2.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(rx.try_recv(), std::to_string(i + lap * 3));
        EXPECT_EQ(rx.try_recv(), std::nullopt);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(tx.try_send(std::to_string(i + (lap + 1) * 3)), SendOutcome::Sent);
    }
}

TEST(MpscChannel, OneSlotHoldsOneValueUntilTaken) {
    auto [tx, rx] = bounded_channel<int>(1);
    for (int lap = 0; lap < 3; ++lap) {
        EXPECT_EQ(tx.try_send(lap), SendOutcome::Sent);
        EXPECT_EQ(tx.try_send(99), SendOutcome::Full);
        EXPECT_EQ(rx.try_recv(), lap);
        EXPECT_EQ(rx.try_recv(), std::nullopt);
    }
}

TEST(MpscChannel, ReceiverGoneAndSendersCounted) {
    auto shared_value = std::make_shared<int>(7);
    std::weak_ptr<int> watch = shared_value;
    auto [tx, rx] = bounded_channel<std::shared_ptr<int>>(1);
    {
        auto second = tx;
        EXPECT_FALSE(rx.senders_gone());
    }
    // Moved in, so the slot holds the only strong reference and `watch` follows that value's life.
    EXPECT_EQ(tx.try_send(std::move(shared_value)), SendOutcome::Sent);
    { auto moved = std::move(rx); }
    // The slot is still occupied, yet the outcome is Disconnected and not Full.
    EXPECT_EQ(tx.try_send(std::make_shared<int>(1)), SendOutcome::Disconnected);
    // The value left in the slot is released with the channel, not leaked.
    EXPECT_FALSE(watch.expired());
    { auto gone = std::move(tx); }
    EXPECT_TRUE(watch.expired());
}

TEST(MpscChannel, SendersGoneLeavesValuesToTake) {
    auto [tx, rx] = bounded_channel<int>(2);
    EXPECT_EQ(tx.try_send(5), SendOutcome::Sent);
    { auto gone = std::move(tx); }
    // True while 5 still waits, so a receiver has to keep taking values after it sees this.
    EXPECT_TRUE(rx.senders_gone());
    EXPECT_EQ(rx.try_recv(), 5);
}

// Producers race for slots of a small channel while one receiver drains it:
// every value arrives once, and each producer's values arrive in its order.
TEST(MpscChannelConcurrent, EveryValueOnceInProducerOrder) {
    constexpr int kProducers = 4;
    constexpr std::uint32_t kPerProducer = 20000;
    auto [tx, rx] = bounded_channel<std::uint64_t>(8);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([sender = tx, p]() mutable {
            for (std::uint32_t i = 0; i < kPerProducer;) {
                // Producer 2 at index 5 sends (2 << 32) | 5, which the receiver splits back into 2
                // and 5.
                const SendOutcome outcome = sender.try_send((std::uint64_t(p) << 32) | i);
                ASSERT_NE(outcome, SendOutcome::Disconnected);
                if (outcome == SendOutcome::Sent) {
                    ++i;
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    std::vector<std::uint32_t> next(kProducers, 0);
    std::uint64_t received = 0;
    // Ends by count, after 80000 values, since tx stays alive here and the senders are never all
    // gone.
    while (received < std::uint64_t{kProducers} * kPerProducer) {
        if (auto value = rx.try_recv()) {
            const auto p = static_cast<std::size_t>(*value >> 32);
            ASSERT_LT(p, next.size());
            ASSERT_EQ(static_cast<std::uint32_t>(*value), next[p]);
            ++next[p];
            ++received;
        } else {
            std::this_thread::yield();
        }
    }
    for (auto& t : producers) t.join();
    EXPECT_EQ(rx.try_recv(), std::nullopt);
}

}  // namespace
}  // namespace orrin::sync
