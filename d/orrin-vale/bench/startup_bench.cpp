// Start-up of the built program under a private Xvfb, from its spawn to the
// first frame its window shows, beside the spawn of its command line's help
// to its exit (the process's and the loader's own share of the start).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "orrin/testing/build_path.hpp"
#include "orrin/testing/x11_window.hpp"
#include "orrin/testing/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A data folder and ALSA's null PCM as the default device, for one start.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "orrin-vale-startup-XXXXXX").string();
        // mkdtemp writes the name it made over the six X's in place, so the pattern has to be a
        // mutable string, and it counts as the folder only when the call succeeded.
        if (::mkdtemp(pattern.data()) != nullptr) dir = pattern;
        // ALSA_CONFIG_PATH replaces the usual configuration, so the first line loads the stock
        // file and the second overrides its default device. The temporary stream closes at the end
        // of the statement, so the file is complete before the spawn.
        std::ofstream(dir / "asound.conf") << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    }
    ~Scratch() { fs::remove_all(dir); }
};

// Gives the child's pid, or -1 when nothing was started. The caller has to reap the child before
// the scratch folder goes.
pid_t spawn(const std::vector<std::string>& args, const Scratch& scratch) {
    std::vector<std::string> argv{orrin::testing::build_path(ORRIN_VALE_PROGRAM)};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers reach into the strings of argv, which must not grow or change from here until
    // the spawn.
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    // These two come before the inherited variables because glibc's getenv returns the first
    // match, so a value already set in the caller's environment does not win.
    std::vector<std::string> env{"XDG_DATA_HOME=" + (scratch.dir / "data").string(),
                                 "ALSA_CONFIG_PATH=" + (scratch.dir / "asound.conf").string()};
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // A failure comes back as an error number and leaves the pid unspecified, hence the reset to
    // -1.
    if (::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    orrin::testing::Xvfb xvfb;
    if (!xvfb.ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    for (auto _ : state) {
        const Scratch scratch;
        const auto start = Clock::now();
        const pid_t pid = spawn({}, scratch);
        bool shown = false;
        // The 500 microsecond sleep limits the resolution: a frame may be noticed about one sleep
        // and one window lookup late.
        while (pid > 0 && !shown && Clock::now() - start < std::chrono::seconds(60)) {
            const auto window = orrin::testing::find_window("com.breniksoftware.orrin-vale");
            shown = window && orrin::testing::window_painted(window->id);
            if (!shown) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // Taken before the kill, so the program's shutdown is not part of the time.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The guard matters: kill with a pid of -1 would signal every process the caller may
        // signal.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (!shown) {
            state.SkipWithError("the window showed no frame");
            return;
        }
    }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer: the same program printing its usage, from spawn to exit.
void BM_HelpToExit(benchmark::State& state) {
    for (auto _ : state) {
        const Scratch scratch;
        const auto start = Clock::now();
        const pid_t pid = spawn({"--help"}, scratch);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_HelpToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
