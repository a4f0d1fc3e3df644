// The canonical text and the view fingerprint of the full coordinator state:
// a view coordinator paired with a real processor and controller, holding a
// render diagnostics snapshot with an output scope frame, and the observation
// records of its state (the observation's session status, the held health and
// scope, a live snapshot with 256 plotted packets and a replay with its
// telemetry) whose design holds a 64 MiB wavetable bank. The first call is on
// a new design object, which digests the bank; the memoised call is on the
// same object. The peer is the same state whose design is the hosted sound's
// own, what every later frame should cost.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "orrin/plugin/observation/canonical.hpp"
#include "orrin/plugin/observation/records.hpp"
#include "paired_coordinator.hpp"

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

// A new design object each call: the large bank's stand-in, since a
// compiled sound keeps at most 65,536 samples in a wavetable bank.
SharedPreparedPatch large_design() { return std::make_shared<const PreparedPatch>(Digest{}, shared_large_banks()); }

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
    orrin::plugin::bench::Paired paired;
    LiveSignalViewSnapshot live;
    SessionStatus status{{7, 3}, {7, 3}, orrin::synth_host::SessionRevision{7, 3}};

    // `large`: the 64 MiB design; otherwise the hosted sound's own.
    explicit State(bool large) {
        orrin::plugin::coordinator::ViewCoordinator& c = paired.c;
        status = c.observation->status.status().value();
        orrin::service::editor::CollectedRenderDiagnostics held;
        held.status = status;
        held.output_scope = orrin::service::editor::OutputScope{true, 0, orrin::pcm::CaptureBlock{}};
        c.diagnostics = held;
        c.status = "Edit the circuit or refine a module. Audio is controlled by your host.";
        set_design(large ? large_design() : PreparedPatch::of(c.session->edits().current()));
    }
    void set_design(const SharedPreparedPatch& design) {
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
    const orrin::service::editor::CollectedRenderDiagnostics& held() const { return *paired.c.diagnostics; }
    const OutputScopeSnapshot& scope() const { return *held().output_scope; }

    // The whole state's text: the records, then the coordinator's own.
    void append_text(std::string& out) const {
        append_canonical_text(out, live);
        append_canonical_text(out, status);
        append_canonical_text(out, held().health);
        append_canonical_text(out, scope());
    }
    // The view's fingerprint: the records' and the coordinator's, which
    // hashes its held diagnostics and every flag and text the page shows.
    std::uint64_t fingerprint(std::string& scratch) const {
        return view_fingerprint({live, status, held().health, scope()}, scratch) ^ paired.c.fingerprint(1);
    }
};

// A new design object each time: the bank is digested in every iteration.
void BM_CanonicalTextFirstCall(benchmark::State& state) {
    State s(true);
    std::string out;
    for (auto _ : state) {
        state.PauseTiming();
        s.set_design(large_design());
        state.ResumeTiming();
        out.clear();
        s.append_text(out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CanonicalTextFirstCall)->Unit(benchmark::kMillisecond);

void canonical_text_of(benchmark::State& state, bool large) {
    const State s(large);
    std::string out;
    s.append_text(out);
    for (auto _ : state) {
        out.clear();
        s.append_text(out);
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_CanonicalTextMemoised(benchmark::State& state) { canonical_text_of(state, true); }
BENCHMARK(BM_CanonicalTextMemoised)->Unit(benchmark::kMicrosecond);
void BM_PeerCanonicalTextOfTheHostedSound(benchmark::State& state) { canonical_text_of(state, false); }
BENCHMARK(BM_PeerCanonicalTextOfTheHostedSound)->Unit(benchmark::kMicrosecond);

void BM_ViewFingerprintFirstCall(benchmark::State& state) {
    State s(true);
    std::string scratch;
    for (auto _ : state) {
        state.PauseTiming();
        s.set_design(large_design());
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.fingerprint(scratch));
    }
}
BENCHMARK(BM_ViewFingerprintFirstCall)->Unit(benchmark::kMillisecond);

void fingerprint_of(benchmark::State& state, bool large) {
    const State s(large);
    std::string scratch;
    benchmark::DoNotOptimize(s.fingerprint(scratch));
    for (auto _ : state) benchmark::DoNotOptimize(s.fingerprint(scratch));
}
// The coordinator's own part alone, with its held diagnostics.
void BM_CoordinatorPartOfTheViewFingerprint(benchmark::State& state) {
    const State s(false);
    for (auto _ : state) benchmark::DoNotOptimize(s.paired.c.fingerprint(1));
}
BENCHMARK(BM_CoordinatorPartOfTheViewFingerprint)->Unit(benchmark::kMicrosecond);

void BM_ViewFingerprintMemoised(benchmark::State& state) { fingerprint_of(state, true); }
BENCHMARK(BM_ViewFingerprintMemoised)->Unit(benchmark::kMicrosecond);
void BM_PeerViewFingerprintOfTheHostedSound(benchmark::State& state) { fingerprint_of(state, false); }
BENCHMARK(BM_PeerViewFingerprintOfTheHostedSound)->Unit(benchmark::kMicrosecond);

}  // namespace
