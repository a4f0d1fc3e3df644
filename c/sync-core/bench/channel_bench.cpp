/*
 * Times the ring, the mailbox and the handoff channel on one thread: each benchmark owns both ends
 * and runs them in turn, so the figures hold no contention or waiting between threads. A step that
 * fills a channel is paired with the step that empties it, which keeps the state the same from one
 * iteration to the next.
 */
#include "orrin/sync/channel/owned/handoff.hpp"
#include "orrin/sync/channel/owned/mailbox.hpp"
#include "orrin/sync/channel/spsc/ring.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

using orrin::sync::SpscRing;

void BM_RingPushPop(benchmark::State& state) {
    const auto batch = static_cast<std::uint64_t>(state.range(0));
    SpscRing<std::array<std::uint64_t, 2>> ring(1024);
    std::vector<std::array<std::uint64_t, 2>> records(batch), out(batch);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring.push(records.data(), batch));
        benchmark::DoNotOptimize(ring.pop(out.data(), batch));
    }
    // Counts a record once for its push and pop together, so the rate compares across batch sizes;
    // the largest batch, 256, stays below the 1024 the ring is built with.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}
BENCHMARK(BM_RingPushPop)->Arg(1)->Arg(16)->Arg(256);

struct Plan {
    std::array<double, 16> data{};
};

// Publish cost on the control side (includes reclaiming and freeing the previous value).
void BM_MailboxPublishReclaim(benchmark::State& state) {
    auto [producer, consumer] = orrin::sync::mailbox_channel<Plan>(4);
    for (auto _ : state) {
        producer.publish(std::make_unique<Plan>());
        // Releasing before the reclaim puts the value back in its slot in time, so slot 0 is free
        // again for the next iteration.
        if (auto lease = consumer.lease_latest()) lease->release();
        producer.reclaim();
    }
}
BENCHMARK(BM_MailboxPublishReclaim);

// Lease and release on the audio side with nothing new published (the common per-block case).
void BM_MailboxLeaseEmpty(benchmark::State& state) {
    auto [producer, consumer] = orrin::sync::mailbox_channel<Plan>(4);
    for (auto _ : state) benchmark::DoNotOptimize(consumer.lease_latest().has_value());
}
BENCHMARK(BM_MailboxLeaseEmpty);

void BM_HandoffTakeGiveBack(benchmark::State& state) {
    auto [sender, receiver] = *orrin::sync::handoff_channel<Plan>(4);
    // Published once ahead of the timed loop, so no iteration allocates or frees a Plan.
    sender.publish(std::make_unique<Plan>());
    for (auto _ : state) {
        benchmark::DoNotOptimize(receiver.take_latest());
        receiver.give_back();
    }
}
BENCHMARK(BM_HandoffTakeGiveBack);

}  // namespace
