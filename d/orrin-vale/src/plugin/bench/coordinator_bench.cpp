// The view coordinator's per-frame work against a real processor and
// controller paired through the kit: a tick with nothing to do (detached, no
// poll due) beside the controller's own observation poll step it contains; a
// tick that takes and applies the answer of a private batch in flight; and
// the state fingerprint beside SipHash-1-3 over the same number of bytes.
// Each reports its allocations per iteration (not asserted).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdlib>
#include <vector>

#include "allocation_count.hpp"
#include "orrin/base/siphash.hpp"
#include "orrin/plugin/controller/edit_controller.hpp"
#include "orrin/plugin/controller/signals.hpp"
#include "orrin/plugin/processor/processor.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/plugin/view/coordinator/coordinator.hpp"
#include "paired_coordinator.hpp"

namespace {

using namespace orrin;
using namespace orrin::plugin;
namespace host = orrin::plugin::testing::host;
namespace co = orrin::plugin::coordinator;
using orrin::plugin::bench::Paired;

void report(benchmark::State& st, std::uint64_t allocations) {
    st.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_CoordinatorTickNothingPending(benchmark::State& st) {
    Paired p;
    std::uint64_t allocations = 0;
    for (auto _ : st) {
        const auto before = bench_allocations();
        benchmark::DoNotOptimize(p.c.tick(*p.shared, p.now));
        allocations += bench_allocations() - before;
    }
    report(st, allocations);
}
BENCHMARK(BM_CoordinatorTickNothingPending);

// The peer: the controller's observation poll step alone, the first thing
// each tick runs.
void BM_PeerObservationPollStep(benchmark::State& st) {
    Paired p;
    std::uint64_t allocations = 0;
    for (auto _ : st) {
        const auto before = bench_allocations();
        controller::observation_poll_step(*p.shared);
        allocations += bench_allocations() - before;
    }
    report(st, allocations);
}
BENCHMARK(BM_PeerObservationPollStep);

void BM_CoordinatorTickPrivateBatchInFlight(benchmark::State& st) {
    Paired p;
    const auto macro = p.c.observation->document.state().patch.macros.front().id;
    std::uint64_t allocations = 0;
    for (auto _ : st) {
        st.PauseTiming();
        p.c.pending_values = {service::editor::ControlWire{
            service::editor::ControlWire::Macro{macro, std::bit_cast<std::uint32_t>(0.5f)}}};
        p.now += std::chrono::milliseconds(40);
        (void)p.c.pump_requests(*p.shared, p.now);  // the batch goes out
        st.ResumeTiming();
        const auto before = bench_allocations();
        benchmark::DoNotOptimize(p.c.tick(*p.shared, p.now));  // its answer comes back
        allocations += bench_allocations() - before;
        st.PauseTiming();
        p.c.drop_private_work();
        p.c.needs_snapshot = false;
        p.c.in_flight.reset();
        st.ResumeTiming();
    }
    report(st, allocations);
}
BENCHMARK(BM_CoordinatorTickPrivateBatchInFlight);

void BM_StateFingerprint(benchmark::State& st) {
    Paired p;
    p.c.status = "Edit the circuit or refine a module. Audio is controlled by your host.";
    std::uint64_t allocations = 0;
    for (auto _ : st) {
        const auto before = bench_allocations();
        benchmark::DoNotOptimize(p.c.fingerprint(1));
        allocations += bench_allocations() - before;
    }
    report(st, allocations);
}
BENCHMARK(BM_StateFingerprint);

// The peer: SipHash-1-3 over as many bytes in one piece (the words, the
// status text and its length).
void BM_PeerSipHashSameBytes(benchmark::State& st) {
    const std::vector<std::uint8_t> bytes(8 * 30 + 72, 0x5a);
    for (auto _ : st) benchmark::DoNotOptimize(orrin::siphash13(bytes));
}
BENCHMARK(BM_PeerSipHashSameBytes);

}  // namespace
