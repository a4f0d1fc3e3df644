// The render diagnostics response on a full snapshot (8 events with phase
// faults and their work, one capture block), encoded and decoded beside
// json-core's plain parse of the same bytes (the floor under the decoder);
// and the collector's merge of 8 events into a full window.
#include <benchmark/benchmark.h>

#include <string>

#include "orrin/json/document.hpp"
#include "orrin/service/editor/wire/diagnostics/wire.hpp"

namespace orrin::service::editor {
namespace {

// The encoder, the decoder and the parse floor all work from one fixed snapshot, built at first
// use and encoded once more into a shared response text. Decoder and floor read that same text, so
// the gap between them is the cost of building and checking records. The merge benchmark stands
// apart: it owns its window and its drained slots and changes both on each pass, with ordinals
// that keep rising.
constexpr SessionRevision kScope{3, 5};

// The ordinal is spread over several fields so that events differ: ordinal 3 gives completed 103,
// voice 3, node 43 and interval 1003.
RenderFaultEvent bench_event(std::uint64_t ordinal) {
    RenderFaultEvent event;
    event.ordinal = ordinal;
    event.scope = kScope;
    event.requested = 512;
    event.completed = 100 + ordinal;
    synth_host::RenderFault fault;
    // An accepted snapshot has its fault offset equal to completed, and completed below requested.
    // With 512 requested, that holds for ordinals up to 411.
    fault.offset = event.completed;
    fault.track = 0;
    fault.generation = 4;
    fault.voice = static_cast<std::uint8_t>(ordinal);
    fault.node = 40 + static_cast<std::uint32_t>(ordinal);
    fault.lane = 1;
    fault.cause.kind = synth_host::FaultCause::Kind::Phase;
    fault.cause.phase.kind = synth_host::PhaseFault::Kind::Integration;
    fault.cause.phase.failure = synth_host::EnclosureFailure::DepthLimit;
    fault.cause.phase.interval = 1000 + ordinal;
    fault.cause.phase.begin_bits = 0x3fd0000000000000u;
    fault.cause.phase.end_bits = 0x3fe0000000000000u;
    fault.cause.phase.work.candidate_panels = 123'456;
    fault.cause.phase.work.zero_components = 987'654'321'000u;
    event.fault = fault;
    // Every counter gets its own value: counter 0 holds 1'000'000, counter 1 holds 1'000'977 and
    // counter 2 holds 1'001'954.
    for (std::size_t i = 0; i < event.work.counters.size(); ++i) event.work.counters[i] = 1'000'000 + i * 977;
    return event;
}

const CollectedRenderDiagnostics& full_snapshot() {
    static const CollectedRenderDiagnostics snapshot = [] {
        CollectedRenderDiagnostics s;
        s.status = {kScope, kScope, kScope};
        s.health = {8, true, 3, false};
        // Ordinals must start above zero and rise from slot to slot, so slot i takes i + 1.
        for (std::uint64_t i = 0; i < kRenderEventSlots; ++i) s.events[i] = bench_event(i + 1);
        // This counts the occupied slots from the front; readers look no further than it, so it
        // has to match the loop above.
        s.retained = kRenderEventSlots;
        s.evicted = 17;
        pcm::CaptureBlock block{};
        for (std::size_t i = 0; i < pcm::kCaptureBlockFrames; ++i) {
            block.left[i] = 0.001f * static_cast<float>(i);
            // The channels are ramps of opposite sign and different slope, so they differ from
            // frame 1 on. In frame 0 the right sample is negative zero, which still compares equal
            // to zero.
            block.right[i] = -0.002f * static_cast<float>(i);
        }
        block.generation = 1;
        block.sequence = 88;
        block.first_frame = 1 << 20;
        block.sample_rate = 48000;
        block.stride = 1;
        // The scope has to be filled, because a snapshot accepted by the decoder always has one.
        s.output_scope = OutputScope{true, 2, block};
        return s;
    }();
    return snapshot;
}

const std::string& full_response() {
    static const std::string bytes = encode_render_diagnostics(full_snapshot()).value();
    return bytes;
}

void BM_EncodeRenderDiagnostics(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = encode_render_diagnostics(full_snapshot());
        benchmark::DoNotOptimize(bytes);
    }
    // The shared response is the encoding of the same snapshot, so its size stands for the bytes
    // written by one pass.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * full_response().size()));
}
BENCHMARK(BM_EncodeRenderDiagnostics)->Unit(benchmark::kMicrosecond);

void BM_DecodeRenderDiagnostics(benchmark::State& state) {
    const std::string& bytes = full_response();
    for (auto _ : state) {
        auto snapshot = decode_render_diagnostics(bytes);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeRenderDiagnostics)->Unit(benchmark::kMicrosecond);

void BM_RenderDiagnosticsParseFloor(benchmark::State& state) {
    const std::string& bytes = full_response();
    for (auto _ : state) {
        auto document = json::Document::parse(bytes);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RenderDiagnosticsParseFloor)->Unit(benchmark::kMicrosecond);

// Eight newer events into a full window: each evicts the oldest.
void BM_MergeIntoFullWindow(benchmark::State& state) {
    RetainedRenderEvents window;
    RenderEventSlots drained{};
    // The counter runs on through the timed loop and never restarts: the first fill uses ordinals
    // 1 to 8, the first timed pass 9 to 16.
    std::uint64_t next = 1;
    for (auto& slot : drained) slot = bench_event(next++);
    // This untimed merge fills the window, so that even the first timed pass has to evict.
    merge_render_events(window, drained);
    for (auto _ : state) {
        // Only the ordinal is renewed, which makes the events newer than those in the window
        // without building them again. These few writes are part of the measured time.
        for (auto& slot : drained) slot->ordinal = next++;
        merge_render_events(window, drained);
        benchmark::DoNotOptimize(window);
    }
}
BENCHMARK(BM_MergeIntoFullWindow)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace orrin::service::editor
