// Cost of publishing one block report on the render thread: with the ring full
// (every report dropped) and with the ring drained as it goes.
#include <benchmark/benchmark.h>

#include <cstdint>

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

// The ring never fills: every eighth block the observer's end takes the
// eight queued entries (one pop, its cost spread over the eight publishes).
void BM_PublishDraining(benchmark::State& state) {
    auto [feed, observer] = BlockReportFeed::create(8).value();
    std::uint64_t position = 0;
    FeedEntry entries[8];
    for (auto _ : state) {
        feed.publish(++position, 256, BlockRenderReport{});
        if ((position & 7) == 0) benchmark::DoNotOptimize(observer->ring.pop(entries, 8));
    }
    state.counters["dropped"] = static_cast<double>(observer->status->dropped.load());
}
BENCHMARK(BM_PublishDraining);

}  // namespace
