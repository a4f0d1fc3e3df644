// The hosted observation check on a full snapshot (16 packets of 8 taps), and
// the packet history's push at a steady 256 packets: the oldest is dropped in
// constant time, and nothing is allocated (the counters of testing/'s
// allocation guard).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "../tests/observation_packets.hpp"
#include "orrin/service/editor/session/asynchronous/observation.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::service::editor {
namespace {

// Eight taps: outputs and parameters in turn.
synth::ProbeRequest eight_taps() {
    synth::ProbeRequest request;
    for (std::size_t i = 0; i < synth::kProbeRows; ++i)
        request.rows[i].kind = i % 2 == 0 ? synth::ProbeRow::Kind::NodeOutput : synth::ProbeRow::Kind::Parameter;
    return request;
}

void BM_CheckHostedObservation16x8(benchmark::State& state) {
    const synth_host::HostedObservationSnapshot s = testing::observed_snapshot(eight_taps());
    if (!check_hosted_observation(s)) state.SkipWithError("refused");
    for (auto _ : state) {
        auto checked = check_hosted_observation(s);
        benchmark::DoNotOptimize(checked);
    }
}
BENCHMARK(BM_CheckHostedObservation16x8);

// A continuing packet pushed into a full history, which stays full.
void BM_ObservationHistoryPushAt256(benchmark::State& state) {
    ObservationHistory history;
    synth_host::ObservationPacket packet = testing::observed_packet(1, eight_taps());
    for (; packet.token <= kObservationHistoryPackets; ++packet.token) (void)history.push(packet);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
        auto pushed = history.push(packet);
        allocations += orrin::testing::thread_heap_counts().allocations - before;
        benchmark::DoNotOptimize(pushed);
        ++packet.token;
    }
    if (allocations != 0 || history.size() != kObservationHistoryPackets) state.SkipWithError("not a steady push");
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_ObservationHistoryPushAt256);

}  // namespace
}  // namespace orrin::service::editor
