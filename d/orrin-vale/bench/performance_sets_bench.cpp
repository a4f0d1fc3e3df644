// Each create and replay of the performance, musical clock, MIDI and
// automation sets at 48000 Hz X1, run in a forked child pinned to two cores
// with its output dropped: the iteration time is the run's wall time, and
// "peak_rss_mib" the child's peak resident memory (the parent's pages it
// shares included).
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "automation_reference_fixture.hpp"
#include "orrin/vale/app/acceptance_performance.hpp"

namespace {

namespace app = orrin::vale::app;
namespace fs = std::filesystem;

// The run in a child on cores 0 and 1; its peak RSS in KiB, or -1 on failure.
long run_in_child(const std::function<bool()>& run) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        CPU_SET(0, &cores);
        CPU_SET(1, &cores);
        ::sched_setaffinity(0, sizeof cores, &cores);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::_exit(run() ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

fs::path scratch_folder() {
    std::string pattern = (fs::temp_directory_path() / "orrin-vale-sets-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
}

// `create` makes the folder given; with `replay` set, the create runs once
// untimed and the replay is what is timed.
void bench_set(benchmark::State& state, const std::function<bool(const std::string&)>& create,
               const std::function<bool(const std::string&)>& replay) {
    const fs::path root = scratch_folder();
    long peak = 0;
    int round = 0;
    const std::string made = (root / "made").string();
    if (replay && run_in_child([&] { return create(made); }) < 0) {
        state.SkipWithError("create failed");
        fs::remove_all(root);
        return;
    }
    for (auto _ : state) {
        const std::string dir = (root / std::to_string(round++)).string();
        const long rss =
            replay ? run_in_child([&] { return replay(made); }) : run_in_child([&] { return create(dir); });
        if (rss < 0) {
            state.SkipWithError("run failed");
            break;
        }
        peak = std::max(peak, rss);
    }
    state.counters["peak_rss_mib"] = static_cast<double>(peak) / 1024.0;
    fs::remove_all(root);
}

bool performance_create(const std::string& dir) {
    return app::performance_acceptance_create(dir, "single", 48000, "X1").has_value();
}
bool performance_replay(const std::string& dir) { return app::performance_acceptance_replay(dir).has_value(); }
bool musical_create(const std::string& dir) { return app::musical_acceptance_create(dir, 48000, "X1").has_value(); }
bool musical_replay(const std::string& dir) { return app::musical_acceptance_replay(dir).has_value(); }
bool midi_create(const std::string& dir) {
    return app::midi_acceptance_create(dir, "mpe-dual", 48000, "X1").has_value();
}
bool midi_replay(const std::string& dir) { return app::midi_acceptance_replay(dir).has_value(); }
bool automation_replay(const std::string& dir) { return app::automation_acceptance_replay(dir).has_value(); }

// The automation create reads the tests' reference folder, written once here
// and untimed.
void bench_automation_set(benchmark::State& state, bool replay) {
    const fs::path folder = scratch_folder();
    const fs::path reference = folder / "R";
    orrin::vale::automation_test::write_automation_reference(reference);
    if (!fs::is_regular_file(reference / "authoring.bnauto") ||
        !fs::is_regular_file(reference / "reference.bnproject")) {
        state.SkipWithError("reference failed");
        fs::remove_all(folder);
        return;
    }
    const auto create = [&](const std::string& dir) {
        return app::automation_acceptance_create(dir, reference.string(), false).has_value();
    };
    bench_set(state, create, replay ? automation_replay : std::function<bool(const std::string&)>());
    fs::remove_all(folder);
}

void BM_PerformanceSetCreate(benchmark::State& state) { bench_set(state, performance_create, {}); }
void BM_PerformanceSetReplay(benchmark::State& state) { bench_set(state, performance_create, performance_replay); }
void BM_MusicalSetCreate(benchmark::State& state) { bench_set(state, musical_create, {}); }
void BM_MusicalSetReplay(benchmark::State& state) { bench_set(state, musical_create, musical_replay); }
void BM_MidiSetCreate(benchmark::State& state) { bench_set(state, midi_create, {}); }
void BM_MidiSetReplay(benchmark::State& state) { bench_set(state, midi_create, midi_replay); }
void BM_AutomationSetCreate(benchmark::State& state) { bench_automation_set(state, false); }
void BM_AutomationSetReplay(benchmark::State& state) { bench_automation_set(state, true); }

BENCHMARK(BM_PerformanceSetCreate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PerformanceSetReplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MusicalSetCreate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MusicalSetReplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MidiSetCreate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MidiSetReplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AutomationSetCreate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AutomationSetReplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
