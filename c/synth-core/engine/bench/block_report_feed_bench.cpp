// Cost of publishing one block report on the render thread: with the ring full
// (every report dropped) and with an observer draining it as it goes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "orrin/synth/output/feed.hpp"

namespace {

using namespace orrin::synth;

void BM_PublishRingFull(benchmark::State& state) {
    auto [feed, observer] = BlockReportFeed::create(8).value();
    for (int i = 0; i < 8; ++i) feed.publish(0, 256, BlockRenderReport{});
    std::uint64_t position = 0;
    for (auto _ : state) feed.publish(++position, 256, BlockRenderReport{});
    benchmark::DoNotOptimize(observer->status->dropped.load());
}
BENCHMARK(BM_PublishRingFull);

// An observer thread takes entries as fast as it can while the render
// thread publishes.
void BM_PublishDraining(benchmark::State& state) {
    auto [feed, observer] = BlockReportFeed::create(8).value();
    std::atomic<bool> stop{false};
    std::thread drain([&, shared = observer] {
        FeedEntry entries[8];
        while (!stop.load(std::memory_order_relaxed)) shared->ring.pop(entries, 8);
    });
    std::uint64_t position = 0;
    for (auto _ : state) feed.publish(++position, 256, BlockRenderReport{});
    stop.store(true);
    drain.join();
    state.counters["dropped"] = static_cast<double>(observer->status->dropped.load());
}
BENCHMARK(BM_PublishDraining);

}  // namespace
