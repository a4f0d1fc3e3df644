// The host state document's decode and write, for a typical state and one
// near the size limit (1024 bindings, a 60 MiB patch), beside the peer:
// RapidJSON's parse of the same text into its own DOM. Then the counted size
// check of the large one, and the private control channel's submit and drain
// of a full batch of 256.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "../tests/live_fixture.hpp"
#include "orrin/synth_host/runtime/live/catalog.hpp"

namespace orrin::synth_host {
namespace {

// Times the reading, writing and size check of host state documents, then the two halves of the
// private control channel. States and texts are built before the loops, and text_of keeps the
// encoded ones, so the decoder and RapidJSON read the very same bytes. BM_Submit256 and
// BM_Drain256 both run a submit and a drain on every pass and stop the clock for the half they do
// not measure.
State typical_state() {
    State state = live_fixture_state();
    state.bindings[0] = HostTarget::macro(0);
    state.bindings[1] = HostTarget::global(0);
    state.bindings[2] = HostTarget::parameter(vca_key());
    for (std::size_t i = 0; i < state.normalized_bits.size(); ++i) state.normalized_bits[i] = 4602678819172646912ULL;
    return state;
}

State large_state() {
    State state = typical_state();
    // Overwrites the three typical bindings too, so that each of the 1024 slots has a macro of its
    // own.
    for (std::uint32_t slot = 0; slot < 1024; ++slot) state.bindings[slot] = HostTarget::macro(slot);
    // 60 << 20 is 62,914,560 characters. The letter needs no escape in JSON, so the name takes as
    // many bytes in the text.
    state.patch.name.assign(60u << 20, 'a');
    return state;
}

// The first call encodes both documents, so callers fetch the text before their loop.
const std::string& text_of(bool large) {
    static const std::string typical = typical_state().write_json().value();
    static const std::string big = large_state().write_json().value();
    return large ? big : typical;
}

void BM_DecodeHostState(benchmark::State& s) {
    const std::string& text = text_of(s.range(0) != 0);
    for (auto _ : s) benchmark::DoNotOptimize(decode_host_state(text));
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * text.size()));
}
BENCHMARK(BM_DecodeHostState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PeerRapidJsonParse(benchmark::State& s) {
    const std::string& text = text_of(s.range(0) != 0);
    for (auto _ : s) {
        // A new DOM on each pass, so its allocation and release are part of the peer's time.
        rapidjson::Document doc;
        // Full precision makes RapidJSON round doubles correctly, which its faster default does
        // not promise.
        doc.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
        benchmark::DoNotOptimize(doc.HasParseError());
    }
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * text.size()));
}
BENCHMARK(BM_PeerRapidJsonParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteHostState(benchmark::State& s) {
    const State state = s.range(0) ? large_state() : typical_state();
    for (auto _ : s) benchmark::DoNotOptimize(state.write_json());
}
BENCHMARK(BM_WriteHostState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CheckEncodedSize(benchmark::State& s) {
    const State state = large_state();
    for (auto _ : s) benchmark::DoNotOptimize(state.check_encoded_size());
}
BENCHMARK(BM_CheckEncodedSize)->Unit(benchmark::kMillisecond);

// 300 VCAs, so that a batch of 256 has distinct targets.
struct Channel {
    // Members are initialized in the order they are declared, and the catalog reads this state, so
    // the state has to stay first.
    State state = [] {
        State s = live_fixture_state();
        for (std::uint32_t i = 0; i < 300; ++i) {
            s.patch.nodes.push_back(s.patch.nodes.front());
            // The copies get ids 2 to 301, while the batch addresses nodes 1 to 256, one update
            // for each node.
            s.patch.nodes.back().id = synth::NodeId{2 + i};
        }
        return s;
    }();
    LiveCatalog catalog = [this] {
        const auto bank = LiveBank::from_state(state, output_effects_of(state));
        return std::move(LiveCatalog::create(state, bank->iter(), {1, 1}, 48000.0f).value());
    }();
    std::vector<PrivateControlUpdate> batch = [] {
        std::vector<PrivateControlUpdate> b;
        for (std::uint32_t i = 0; i < 256; ++i) {
            b.push_back(
                PrivateControlUpdate::parameter({synth::NodeId{1 + i}, vca_key().parameter}, vca_descriptor().minimum));
        }
        return b;
    }();
};

void BM_Submit256(benchmark::State& s) {
    Channel channel;
    PrivateControlReceiver receiver = PrivateControlReceiver::create(channel.catalog);
    synth::GlobalControlState globals = channel.catalog.global_state();
    for (auto _ : s) {
        benchmark::DoNotOptimize(channel.catalog.submit(channel.batch));
        s.PauseTiming();
        // Empties the channel outside the timing, so the next submit does not meet the previous
        // batch.
        receiver.drain(
            channel.catalog, [](const synth::EngineCommand&) {}, globals);
        s.ResumeTiming();
    }
}
BENCHMARK(BM_Submit256)->Unit(benchmark::kMicrosecond);

void BM_Drain256(benchmark::State& s) {
    Channel channel;
    PrivateControlReceiver receiver = PrivateControlReceiver::create(channel.catalog);
    synth::GlobalControlState globals = channel.catalog.global_state();
    std::uint64_t applied = 0;
    for (auto _ : s) {
        s.PauseTiming();
        (void)channel.catalog.submit(channel.batch);
        s.ResumeTiming();
        // Counting the commands gives the callback a visible effect, and the use of the count
        // after the loop keeps the compiler from dropping it.
        receiver.drain(
            channel.catalog, [&](const synth::EngineCommand&) { ++applied; }, globals);
    }
    benchmark::DoNotOptimize(applied);
}
BENCHMARK(BM_Drain256)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orrin::synth_host
