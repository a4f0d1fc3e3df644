// Creates and replays of the acceptance sets as the benches time them: each
// run in a forked child pinned to two cores with its output dropped, so the
// iteration time is the run's wall time and "peak_rss_mib" the child's peak
// resident memory (the parent's pages it shares included).
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

namespace orrin::vale::bench {

// The run in a child on cores 0 and 1; its peak RSS in KiB, or -1 on failure.
inline long run_in_child(const std::function<bool()>& run) {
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

inline std::filesystem::path scratch_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orrin-vale-sets-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : std::filesystem::path();
}

using SetRun = std::function<bool(const std::string&)>;

// `create` makes the folder given; with `replay` set, the create runs once
// untimed and the replay is what is timed. With `fresh` every replay gets its
// own untimed copy of the made folder (a set that replays successfully once).
inline void bench_set(benchmark::State& state, const SetRun& create, const SetRun& replay, bool fresh = false) {
    namespace fs = std::filesystem;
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
        if (replay && fresh) {
            state.PauseTiming();
            fs::copy(made, dir, fs::copy_options::recursive);
            state.ResumeTiming();
        }
        const std::string& replayed = fresh ? dir : made;
        const long rss =
            replay ? run_in_child([&] { return replay(replayed); }) : run_in_child([&] { return create(dir); });
        if (rss < 0) {
            state.SkipWithError("run failed");
            break;
        }
        peak = std::max(peak, rss);
    }
    state.counters["peak_rss_mib"] = static_cast<double>(peak) / 1024.0;
    fs::remove_all(root);
}

}  // namespace orrin::vale::bench
