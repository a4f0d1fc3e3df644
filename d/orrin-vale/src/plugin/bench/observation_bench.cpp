// The canonical text and the view fingerprint of a full observation state
// (a live snapshot with 256 plotted packets, a replay with its telemetry, the
// status, health and output scope) whose design holds a 64 MiB wavetable
// bank: the first call on a new design object, which digests the bank, and
// the memoised call on the same object. The peer is the same state with a
// design without banks, what every later frame should cost.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "orrin/plugin/observation/canonical.hpp"
#include "orrin/plugin/observation/records.hpp"

namespace {

using namespace orrin::plugin::observation;

constexpr std::size_t kWavetableFloats = std::size_t{16} << 20;  // 64 MiB

ResourceBanks large_banks() {
    orrin::synth::WavetableSpec table;
    table.id = 1;
    table.frames.assign(16, std::vector<float>(kWavetableFloats / 16, 0.5f));
    ResourceBanks banks;
    banks.wavetables.emplace_back(std::nullopt, std::move(table));
    return banks;
}

const ResourceBanks& shared_large_banks() {
    static const ResourceBanks banks = large_banks();
    return banks;
}

SharedPreparedPatch design(bool large) {
    return std::make_shared<const PreparedPatch>(Digest{}, large ? shared_large_banks() : ResourceBanks{});
}

ObservationPacket packet(std::uint64_t frame) {
    ObservationPacket p;
    p.tag = orrin::synth_host::ObservationTag{{7, 3}, 1};
    p.frame = frame;
    p.sample_rate_hz = 48000;
    orrin::synth_host::ProbeSnapshot sample;
    for (auto& value : sample.values) value = orrin::synth_host::PreciseProbeValue{};
    p.result = sample;
    return p;
}

struct State {
    LiveSignalViewSnapshot live;
    SessionStatus status{{7, 3}, {7, 3}, orrin::synth_host::SessionRevision{7, 3}};
    RenderDiagnosticHealth health{};
    OutputScopeSnapshot scope{true, 0, ScopeFrame{{}, {}, 1, 1, 0, 48000, 1}};

    explicit State(const SharedPreparedPatch& design) {
        live.query = Query{};
        live.design = design;
        live.status = LiveSignalStatus::Kind::Live;
        live.latest = packet(256);
        PacketList points;
        for (std::uint64_t i = 0; i < 256; ++i) points.push_back(packet(i));
        live.points = std::make_shared<const PacketList>(std::move(points));
        ReplayCatalog catalog;
        catalog.tracks = {{ReplayGraph{design, 8}}};
        EngineTelemetry engine;
        engine.graph_work_tracks.resize(16);
        engine.track_generations.resize(16);
        live.replay = ReplayContext{std::make_shared<const ReplayCatalog>(std::move(catalog)),
                                    std::make_shared<const EngineTelemetry>(std::move(engine)),
                                    0,
                                    0,
                                    48000,
                                    false,
                                    0};
    }
};

// A new design object each time: the bank is digested in every iteration.
void BM_CanonicalTextFirstCall(benchmark::State& state) {
    std::string out;
    for (auto _ : state) {
        const State s(design(true));
        out.clear();
        append_canonical_text(out, s.live);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CanonicalTextFirstCall)->Unit(benchmark::kMillisecond);

void canonical_text_of(benchmark::State& state, bool large) {
    const State s(design(large));
    std::string out;
    append_canonical_text(out, s.live);
    for (auto _ : state) {
        out.clear();
        append_canonical_text(out, s.live);
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_CanonicalTextMemoised(benchmark::State& state) { canonical_text_of(state, true); }
BENCHMARK(BM_CanonicalTextMemoised)->Unit(benchmark::kMicrosecond);
void BM_PeerCanonicalTextWithoutBanks(benchmark::State& state) { canonical_text_of(state, false); }
BENCHMARK(BM_PeerCanonicalTextWithoutBanks)->Unit(benchmark::kMicrosecond);

void BM_ViewFingerprintFirstCall(benchmark::State& state) {
    std::string scratch;
    for (auto _ : state) {
        const State s(design(true));
        benchmark::DoNotOptimize(view_fingerprint({s.live, s.status, s.health, s.scope}, scratch));
    }
}
BENCHMARK(BM_ViewFingerprintFirstCall)->Unit(benchmark::kMillisecond);

void fingerprint_of(benchmark::State& state, bool large) {
    const State s(design(large));
    std::string scratch;
    view_fingerprint({s.live, s.status, s.health, s.scope}, scratch);
    for (auto _ : state) benchmark::DoNotOptimize(view_fingerprint({s.live, s.status, s.health, s.scope}, scratch));
}
void BM_ViewFingerprintMemoised(benchmark::State& state) { fingerprint_of(state, true); }
BENCHMARK(BM_ViewFingerprintMemoised)->Unit(benchmark::kMicrosecond);
void BM_PeerViewFingerprintWithoutBanks(benchmark::State& state) { fingerprint_of(state, false); }
BENCHMARK(BM_PeerViewFingerprintWithoutBanks)->Unit(benchmark::kMicrosecond);

}  // namespace
