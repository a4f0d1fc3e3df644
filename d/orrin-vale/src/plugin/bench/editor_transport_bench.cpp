// One full editor round trip between two endpoints through connection points
// that deliver at once: the controller's send, the processor's dispatch with a
// trivial handler and its replay bookkeeping, the controller's reply matching
// and the result's decode. A status request, and a snapshot whose host state
// holds the largest factory patch. The peer is the result decode alone (what
// the controller does with the same bytes at least once anyway). Allocations
// per round trip are reported as a counter.
#include <benchmark/benchmark.h>

#include "../tests/editor_transport_fixture.hpp"
#include "allocation_count.hpp"

namespace {

using namespace orrin::plugin;
using namespace orrin::plugin::editor_fixture;

std::string largest_factory_state() {
    orrin::synth_host::State largest;
    std::size_t size = 0;
    for (const auto& factory : orrin::synth::presets::factory_patches()) {
        orrin::synth_host::State state;
        state.patch = factory.build();
        state.bindings.resize(orrin::synth_host::kControlSlotCount);
        state.normalized_bits.resize(orrin::synth_host::kControlSlotCount);
        state.version = orrin::synth_host::required_state_version(state);
        const auto text = state.write_json();
        if (text && text->size() > size) {
            size = text->size();
            largest = std::move(state);
        }
    }
    return largest.write_json().value();
}

struct BenchPair {
    orrin::plugin::testing::HostApplication app;
    // Before the endpoints, which hold references to them until destroyed.
    FakePoint to_server;
    FakePoint to_client;
    std::unique_ptr<EditorTransport> server = EditorTransport::create(TransportRole::Server, nullptr);
    std::unique_ptr<EditorTransport> client = EditorTransport::create(TransportRole::Client, nullptr, passing_check);
    CountingHandlers handlers;
    bool delivered = false;
    std::size_t delivered_bytes = 0;

    BenchPair() {
        to_server.deliver = [this](vst::IMessage* m) { (void)server->receive_processor(m, handlers); };
        to_client.deliver = [this](vst::IMessage* m) {
            auto outcome = client->receive_controller(m);
            delivered = std::holds_alternative<Delivery>(outcome);
            if (delivered) {
                const auto* snapshot = std::get_if<ResultWire::Snapshot>(&std::get<Delivery>(outcome).result);
                delivered_bytes = snapshot != nullptr ? snapshot->document.state.size() : 0;
            }
        };
        auto* context = as_abi<vst::FUnknown>(static_cast<host::IHostApplication*>(&app));
        (void)server->initialize(context);
        (void)client->initialize(context);
        (void)server->connect(to_client.abi());
        (void)client->connect(to_server.abi());
    }
};

void round_trips(benchmark::State& st, RequestWire request, std::optional<std::string> state) {
    BenchPair pair;
    pair.handlers.snapshot_state = std::move(state);
    const std::string payload = ed::write_request_payload(request).value();
    std::uint64_t allocations = 0;
    for (auto _ : st) {
        const auto before = bench_allocations();
        auto ticket = pair.client->send_request(payload);
        if (!ticket || !pair.delivered) st.SkipWithError("round trip failed");
        pair.delivered = false;
        allocations += bench_allocations() - before;
    }
    st.counters["delivered_state_bytes"] = static_cast<double>(pair.delivered_bytes);
    st.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_StatusRoundTrip(benchmark::State& st) { round_trips(st, {RequestWire::Status{}}, std::nullopt); }
void BM_SnapshotRoundTripLargestFactorySound(benchmark::State& st) {
    static const std::string state = largest_factory_state();
    st.counters["state_bytes"] = static_cast<double>(state.size());
    round_trips(st, {RequestWire::Snapshot{}}, state);
}
void BM_SnapshotResultDecodeOnly(benchmark::State& st) {
    static const std::string state = largest_factory_state();
    const auto bytes =
        ed::encode_result_payload(ResultWire::Snapshot{ed::DocumentWire{state, kSessionRevision, kCurrentAuthoring},
                                                       kCoherentStatus, 48000.0},
                                  passing_check)
            .value();
    st.counters["payload_bytes"] = static_cast<double>(bytes.size());
    for (auto _ : st) {
        auto decoded = ed::decode_result_payload(bytes);
        if (!decoded) st.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded);
    }
}

BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotRoundTripLargestFactorySound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotResultDecodeOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
