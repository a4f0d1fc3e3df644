// The live-signal response codec on the largest snapshot it carries (16
// packets of 8 parameter taps, binary64 values), beside json-core's plain
// parse of the same bytes (the floor under the decoder).
#include <benchmark/benchmark.h>

#include <bit>
#include <string>

#include "orrin/json/document.hpp"
#include "orrin/service/editor/wire/codec/signals.hpp"

namespace orrin::service::editor {
namespace {

using synth::ProbeRequest;
using synth::ProbeRow;
using synth_host::HostedObservationSnapshot;

// The editor session's check is not linked here; the bench measures the codec.
Status<EditorSessionError> no_check(const HostedObservationSnapshot&) { return {}; }

// The snapshot is built once, at the first call, and both the encoder and the shared response text
// start from it. One stream revision, one probe and one token value are repeated through the
// snapshot and its packets, so that every packet belongs to the selection the snapshot names.
const HostedObservationSnapshot& full_snapshot() {
    static const HostedObservationSnapshot snapshot = [] {
        constexpr synth_host::SessionRevision stream{3, 5};
        ProbeRequest probe;
        probe.voice = ProbeRequest::Voice::Slot;
        probe.slot = 7;
        // All rows are filled with distinct taps: row 0 is parameter code 0 on node 1, row 1 is
        // code 1 on node 2, and so on.
        for (std::uint32_t i = 0; i < synth::kProbeRows; ++i) {
            probe.rows[i] = ProbeRow{ProbeRow::Kind::Parameter,
                                     {},
                                     0,
                                     {synth::NodeId{i + 1}, synth::ParameterId(static_cast<synth::ParameterCode>(i))}};
        }
        HostedObservationSnapshot s;
        s.stream = stream;
        s.latest_admitted = stream;
        // The three share one value, and each packet below repeats it as its own token.
        s.ticket = s.token = s.applied_token = 40;
        s.source_rate = 48000;
        s.selection = probe;
        s.status = synth_host::StatusDto::from({stream, stream, stream});
        // The rate travels as the bit pattern of the double, so no decimal rounding can change it.
        s.host_rate_bits64 = std::bit_cast<std::uint64_t>(48000.0);
        // The count has to agree with the number of packets the next loop fills.
        s.count = 16;
        for (std::uint64_t p = 0; p < 16; ++p) {
            auto& packet = s.packets[p];
            packet.tag = synth_host::ObservationTag{stream, 1};
            packet.token = 40;
            packet.selection = {0, 2, probe};
            // Packets lie 512 frames apart: packet 0 is at frame 1'000'000, packet 1 at 1'000'512
            // and packet 15 at 1'007'680.
            packet.frame = 1'000'000 + p * 512;
            packet.sample_rate_hz = 48000;
            synth_host::ProbeSnapshot sample;
            // The leading 7 is the slot the probe asks for, and the third value grows with the
            // packet, from 900 to 915.
            sample.voice = {7, 60, 900 + p, false};
            sample.activation = 12;
            for (std::size_t i = 0; i < synth::kProbeRows; ++i) {
                // The value depends on row plus packet, so row 2 of packet 3 holds 0.5, and so
                // does row 3 of packet 2. Most multiples of 0.1 have no exact binary form, which
                // gives the bit patterns below many non-zero digits.
                const double value = 0.1 * static_cast<double>(i + p);
                // One value is stored in several forms: rounded to a float, as the full double,
                // doubled, and as the double's raw bits again. All are bit patterns, so equality
                // after a round trip is exact.
                sample.values[i] = synth_host::PreciseProbeValue{
                    std::bit_cast<std::uint32_t>(static_cast<float>(value)),
                    synth_host::Bits64{std::bit_cast<std::uint64_t>(value)},
                    synth_host::Bits64{std::bit_cast<std::uint64_t>(value * 2)}, std::bit_cast<std::uint64_t>(value),
                    synth_host::ProbePrecision::Binary64};
            }
            packet.result = sample;
        }
        return s;
    }();
    return snapshot;
}

const std::string& full_response() {
    // value() insists that encoding succeeded, so a snapshot the encoder refuses cannot yield a
    // response to measure.
    static const std::string bytes = encode_signals_response(full_snapshot(), no_check).value();
    return bytes;
}

void BM_EncodeSignalsResponse(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = encode_signals_response(full_snapshot(), no_check);
        benchmark::DoNotOptimize(bytes);
    }
    // The size comes from the shared response, made from the same snapshot with the same check,
    // and is read after the loop, outside the timing.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * full_response().size()));
}
BENCHMARK(BM_EncodeSignalsResponse)->Unit(benchmark::kMicrosecond);

void BM_DecodeSignalsResponse(benchmark::State& state) {
    // Fetching the text ahead of the loop keeps the building and encoding of the snapshot out of
    // the decoder's time.
    const std::string& bytes = full_response();
    for (auto _ : state) {
        auto snapshot = decode_signals_response(bytes, no_check);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeSignalsResponse)->Unit(benchmark::kMicrosecond);

// The floor: the same bytes parsed once, with no record built.
void BM_SignalsResponseParseFloor(benchmark::State& state) {
    const std::string& bytes = full_response();
    for (auto _ : state) {
        auto document = json::Document::parse(bytes);
        // The parsed document is destroyed at the end of each pass, so freeing it counts towards
        // the floor too.
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SignalsResponseParseFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orrin::service::editor
