// Wall time of each acceptance pair of the built program, its create then its
// replay in fresh processes, beside the MIDI-timed pair as the peer.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "orrin/testing/build_path.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The program's exit status with the arguments; output goes to /dev/null.
int run_program(const std::vector<std::string>& args) {
    std::vector<std::string> argv{orrin::testing::build_path(ORRIN_VALE_PROGRAM)};
    argv.insert(argv.end(), args.begin(), args.end());
    // posix_spawn wants a null-terminated array of mutable char pointers. These point into the
    // strings of argv, so argv must stay alive and unchanged until the spawn has returned.
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions run in the child only, so this process keeps its own output for the
    // benchmark report. The mode is 0 because nothing is created.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number itself and 0 on success, and it does not search PATH,
    // so raw[0] has to be a usable path.
    const int rc = ::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1, which the caller treats like any
    // other nonzero result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `create` takes the new folder after its option; `extra` follows it.
void BM_AcceptancePair(benchmark::State& state, const char* create, const char* replay,
                       std::vector<std::string> extra) {
    // mkdtemp replaces the X characters in place, so the pattern has to be a mutable string and
    // holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "orrin-vale-pairs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const fs::path scratch = pattern;
    std::uint64_t round = 0;
    for (auto _ : state) {
        // Each iteration gets a new numbered folder, and the folders stay until the loop is over,
        // so no deletion falls into the measured time.
        const std::string dir = (scratch / std::to_string(round++)).string();
        // For artifacts_init_8000 the first create runs with --acceptance-create, the folder
        // ending in /0, init, 8000 and X1. The replay gets only its option and the folder.
        std::vector<std::string> args{create, dir};
        args.insert(args.end(), extra.begin(), extra.end());
        if (run_program(args) != 0 || run_program({replay, dir}) != 0) {
            state.SkipWithError("the pair failed");
            // Leaving by break, not return, lets the scratch folder be removed below.
            break;
        }
    }
    fs::remove_all(scratch);
}

const char* const kCreate = "--acceptance-create";
const char* const kReplay = "--acceptance-replay";
const char* const kEffectsCreate = "--acceptance-effects-create";
const char* const kEffectsReplay = "--acceptance-effects-replay";
const char* const kTimedCreate = "--acceptance-midi-timed-create";
const char* const kTimedReplay = "--acceptance-midi-timed-replay";

}  // namespace

// The commas inside the braces split the list into several macro arguments, which the variadic
// macro joins again into one vector. Real time is used because the work happens in child
// processes, whose CPU time is not this process's own.
BENCHMARK_CAPTURE(BM_AcceptancePair, artifacts_init_8000, kCreate, kReplay, {"init", "8000", "X1"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AcceptancePair, artifacts_init_48000, kCreate, kReplay, {"init", "48000", "X1"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AcceptancePair, effects_8000, kEffectsCreate, kEffectsReplay, {"8000", "X1"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AcceptancePair, effects_48000, kEffectsCreate, kEffectsReplay, {"48000", "X1"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The peer: the engine's MIDI-timed pair.
BENCHMARK_CAPTURE(BM_AcceptancePair, midi_timed_8000, kTimedCreate, kTimedReplay, {"8000", "X1"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AcceptancePair, midi_timed_48000, kTimedCreate, kTimedReplay, {"48000", "X1"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
