// The live-signals sets at 48000 X1: each replay of a stored folder beside
// the bare offline render of the same project (the peer: what every replay
// does at least), and one saved-replay observation run from opening to
// finishing with its longest chunk-refill wait beside the 3 s limit and its
// file-task wait beside the 5 s one. Peak RSS is the process's so far
// (getrusage). Then each create and replay of both sets and of the
// precise-signals set as a user runs them, each in a child on two cores
// (set_runs.hpp).
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/vale/acceptance/acceptance_precise_signals.hpp"
#include "orrin/vale/acceptance/acceptance_signal_sets.hpp"
#include "orrin/vale/acceptance/saved_replay_observer.hpp"
#include "set_runs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orrin::vale::app;

double peak_rss_mib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct SignalFolderFixture {
    fs::path root;
    bool ready = false;
    SignalFolderFixture() {
        std::string pattern = (fs::temp_directory_path() / "orrin-vale-signal-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        root = pattern;
        auto project = build_replay_fixture_project(48000, orrin::synth::RenderQuality::X1);
        if (!project || !orrin::service::write_artifact_project(root / "performance.bnproj", *project)) return;
        auto pcm = orrin::service::replay_preview(*project);
        if (!pcm) return;
        ready = write_replay_signals_folder(root, *project, {48000, "X1", pcm->samples, pcm->samples, {}}).has_value();
    }
    ~SignalFolderFixture() {
        if (!root.empty()) fs::remove_all(root);
    }
};

void BM_SignalSetReplay(benchmark::State& state, bool saved_set) {
    SignalFolderFixture folder;
    if (!folder.ready) {
        state.SkipWithError("no stored folder");
        return;
    }
    for (auto _ : state) {
        const auto replayed = saved_set ? replay_signals_acceptance_replay(folder.root.string())
                                        : signals_acceptance_replay(folder.root.string());
        if (!replayed) {
            state.SkipWithError("the replay failed");
            break;
        }
    }
    state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK_CAPTURE(BM_SignalSetReplay, signals, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SignalSetReplay, replay_signals, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the offline render of the same project alone.
void BM_FixtureOfflineRender(benchmark::State& state) {
    auto project = build_replay_fixture_project(48000, orrin::synth::RenderQuality::X1);
    if (!project) {
        state.SkipWithError("no fixture project");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(orrin::service::replay_preview(*project));
    state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BM_FixtureOfflineRender)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening through the application, then the whole take chunk by chunk.
void BM_SavedReplayObservation(benchmark::State& state) {
    SignalFolderFixture folder;
    if (!folder.ready) {
        state.SkipWithError("no stored folder");
        return;
    }
    double longest_refill_ms = 0.0;
    double longest_file_task_ms = 0.0;
    for (auto _ : state) {
        auto opened = SavedReplayObserver::open((folder.root / "performance.bnproj").string());
        if (!opened) {
            state.SkipWithError("the observer did not open");
            break;
        }
        SavedReplayObserver& observer = opened->second;
        longest_file_task_ms = std::max(longest_file_task_ms, static_cast<double>(observer.file_task_ns()) / 1e6);
        const bool played = observer.advance(replay_fixture_frames(48000).take_end).has_value();
        const double refill = static_cast<double>(observer.longest_refill_ns());
        auto run = std::move(observer).finish();
        if (!played || !run) {
            state.SkipWithError("the observed replay failed");
            break;
        }
        longest_refill_ms = std::max(longest_refill_ms, refill / 1e6);
    }
    state.counters["longest_refill_ms"] = longest_refill_ms;
    state.counters["refill_limit_ms"] = 3000.0;
    state.counters["file_task_ms"] = longest_file_task_ms;
    state.counters["file_task_limit_ms"] = 5000.0;
    state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BM_SavedReplayObservation)->Unit(benchmark::kMillisecond)->UseRealTime();

bool signals_create(const std::string& dir) { return signals_acceptance_create(dir, 48000, "X1").has_value(); }
bool signals_replay(const std::string& dir) { return signals_acceptance_replay(dir).has_value(); }
bool saved_signals_create(const std::string& dir) {
    return replay_signals_acceptance_create(dir, 48000, "X1").has_value();
}
bool saved_signals_replay(const std::string& dir) { return replay_signals_acceptance_replay(dir).has_value(); }
bool precise_create(const std::string& dir) { return precise_signals_acceptance_create(dir).has_value(); }
bool precise_replay(const std::string& dir) { return precise_signals_acceptance_replay(dir).has_value(); }

using orrin::vale::bench::bench_set;
void BM_SignalsSetCreate(benchmark::State& state) { bench_set(state, signals_create, {}); }
void BM_SignalsSetReplayRun(benchmark::State& state) { bench_set(state, signals_create, signals_replay); }
void BM_ReplaySignalsSetCreate(benchmark::State& state) { bench_set(state, saved_signals_create, {}); }
void BM_ReplaySignalsSetReplayRun(benchmark::State& state) {
    bench_set(state, saved_signals_create, saved_signals_replay);
}
void BM_PreciseSignalsSetCreate(benchmark::State& state) { bench_set(state, precise_create, {}); }
// A precise folder replays successfully once: each run replays its own copy.
void BM_PreciseSignalsSetReplay(benchmark::State& state) { bench_set(state, precise_create, precise_replay, true); }

BENCHMARK(BM_SignalsSetCreate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SignalsSetReplayRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReplaySignalsSetCreate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReplaySignalsSetReplayRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PreciseSignalsSetCreate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PreciseSignalsSetReplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
