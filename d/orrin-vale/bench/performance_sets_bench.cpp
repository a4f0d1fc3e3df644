// Each create and replay of the performance, musical clock, MIDI and
// automation sets at 48000 Hz X1, run as set_runs.hpp says: the iteration
// time is the run's wall time, "peak_rss_mib" the child's peak memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <string>

#include "automation_reference_fixture.hpp"
#include "orrin/vale/acceptance/acceptance_performance.hpp"
#include "set_runs.hpp"

namespace {

namespace app = orrin::vale::app;
namespace fs = std::filesystem;

using orrin::vale::bench::bench_set;
using orrin::vale::bench::scratch_folder;

// Like its neighbours, reduces the result to success or failure, the plain shape bench_set takes;
// the error's details are dropped.
bool performance_create(const std::string& dir) {
    return app::performance_acceptance_create(dir, "single", 48000, "X1").has_value();
}
// A replay is given nothing but the folder, while the create also names the rate and "X1".
bool performance_replay(const std::string& dir) { return app::performance_acceptance_replay(dir).has_value(); }
bool musical_create(const std::string& dir) { return app::musical_acceptance_create(dir, 48000, "X1").has_value(); }
bool musical_replay(const std::string& dir) { return app::musical_acceptance_replay(dir).has_value(); }
bool midi_create(const std::string& dir) {
    return app::midi_acceptance_create(dir, "mpe-dual", 48000, "X1").has_value();
}
bool midi_replay(const std::string& dir) { return app::midi_acceptance_replay(dir).has_value(); }
// Its create is not beside it because it also needs the reference folder's path, which exists only
// inside bench_automation_set.
bool automation_replay(const std::string& dir) { return app::automation_acceptance_replay(dir).has_value(); }

// The automation create reads the tests' reference folder, written once here
// and untimed.
void bench_automation_set(benchmark::State& state, bool replay) {
    // This function owns the folder and has to remove it on both ways out.
    const fs::path folder = scratch_folder();
    const fs::path reference = folder / "R";
    orrin::vale::automation_test::write_automation_reference(reference);
    // The writer's call yields no result that is looked at here, so the two files themselves show
    // whether it worked.
    if (!fs::is_regular_file(reference / "authoring.bnauto") ||
        !fs::is_regular_file(reference / "reference.bnproject")) {
        state.SkipWithError("reference failed");
        // The early return does not reach the removal at the end, so the folder goes here.
        fs::remove_all(folder);
        return;
    }
    // Binds the reference path so that the call fits the one-argument form. It captures by
    // reference, which holds because bench_set is called before this function returns.
    const auto create = [&](const std::string& dir) {
        return app::automation_acceptance_create(dir, reference.string(), false).has_value();
    };
    // Both arms of the conditional need a common type, so the empty function is spelled out in
    // full; a bare {} is not allowed there. It stands for "no replay", as {} does in the other
    // create benchmarks.
    bench_set(state, create, replay ? automation_replay : std::function<bool(const std::string&)>());
    // Only after the runs, since the create reads the reference inside this folder.
    fs::remove_all(folder);
}

void BM_PerformanceSetCreate(benchmark::State& state) { bench_set(state, performance_create, {}); }
// The replay benchmarks pass both functions: the create makes the set that the replay then reads.
void BM_PerformanceSetReplay(benchmark::State& state) { bench_set(state, performance_create, performance_replay); }
void BM_MusicalSetCreate(benchmark::State& state) { bench_set(state, musical_create, {}); }
void BM_MusicalSetReplay(benchmark::State& state) { bench_set(state, musical_create, musical_replay); }
void BM_MidiSetCreate(benchmark::State& state) { bench_set(state, midi_create, {}); }
void BM_MidiSetReplay(benchmark::State& state) { bench_set(state, midi_create, midi_replay); }
void BM_AutomationSetCreate(benchmark::State& state) { bench_automation_set(state, false); }
void BM_AutomationSetReplay(benchmark::State& state) { bench_automation_set(state, true); }

// Three fixed iterations replace the library's own search for a count, which would repeat these
// long runs as it saw fit. Real time is used because work done in a child process does not show in
// this process's CPU time.
BENCHMARK(BM_PerformanceSetCreate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PerformanceSetReplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MusicalSetCreate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MusicalSetReplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MidiSetCreate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MidiSetReplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AutomationSetCreate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AutomationSetReplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
