// Four factory patches against csound on the same work, in one run: 64 held
// voices (keys 36..99, full velocity), 48 kHz, exactly 10 s, one thread. Each
// iteration renders the engine's voices in a child process fixed to one
// processor tier (synth-runtime-tier-render: kernel tables choose their tier
// once per process, so every tier of this machine is measured in the same
// run; its render's thread CPU time) and then runs csound on the matching
// reference patch in bench/csound (child CPU time, user + sys), so both
// figures of a row come from the same moment of a shared machine. Rows: each
// patch at x1 on every tier of this machine, at x2 and x4 on its own tier,
// and FM and the pad at x1 in 32-frame blocks beside the 256-frame ones.
//
// Figure: voice-samples per CPU second = 64 × 48000 × 10 / CPU seconds;
// `ratio` = engine / csound; `periods` = CPU time of one block of all 64
// voices over the time it lasts; `ns` = engine nanoseconds per voice-sample.
// csound plays its fair variant: per-sample modulation as audio-rate signals
// in 32-sample blocks (`a32`), and per-sample controls (`k1`) for the additive
// patch, which has no audio-rate form. Quote medians and ranges of
// interleaved rounds on a pinned core:
//
//   taskset -c 7 synth-runtime-bench --benchmark_filter=csound_peer
//     --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// A machine without csound (Debian package csound) skips the rows.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "orrin/base/cpu/features.hpp"
#include "orrin/testing/build_path.hpp"

#ifndef ORRIN_CSOUND_PATCHES
#error "ORRIN_CSOUND_PATCHES names the folder of the csound reference patches"
#endif
#ifndef ORRIN_TIER_RENDER
#error "ORRIN_TIER_RENDER names the program that renders the engine's side on one tier"
#endif

extern char** environ;

namespace {

using namespace orrin;

constexpr double kRate = 48000.0;
constexpr double kVoiceSamples = 64.0 * 48000.0 * 10.0;

struct Peer {
    const char* name;
    const char* csd;
    std::vector<std::string> options;
};

const Peer kPeers[] = {
    {"saw_ladder", "saw_ladder.csd", {"--ksmps=32", "--omacro:ARATE=1"}},
    {"fm2op", "fm2op.csd", {"--ksmps=32", "--omacro:ARATE=1"}},
    {"wavetable_pad", "wavetable_pad.csd", {"--ksmps=32", "--omacro:ARATE=1"}},
    {"additive32", "additive32.csd", {"--ksmps=1"}},
};

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

struct Child {
    bool exited = false;  // started and exited with status 0
    double cpu = 0.0;     // user + sys seconds
    std::string out;      // its standard output
};

// Runs `words` (the program looked up on PATH) to its end with standard error
// on /dev/null.
Child run_child(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    Child child;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
        if (n > 0) {
            child.out.append(buffer, std::size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_ends[0]);
    if (spawned != 0) return {};
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return {};
    }
    child.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    child.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return child;
}

// CPU seconds (user + sys) of one csound render of the peer, or a negative
// value when csound cannot run.
double csound_cpu_seconds(const Peer& peer) {
    const std::string wav = (std::filesystem::temp_directory_path() / "orrin-csound-peer.wav").string();
    std::vector<std::string> words = {"csound", orrin::testing::build_path(ORRIN_CSOUND_PATCHES) + "/" + peer.csd};
    words.insert(words.end(), peer.options.begin(), peer.options.end());
    words.insert(words.end(), {"-o", wav});
    const Child child = run_child(std::move(words));
    std::filesystem::remove(wav);
    return child.exited ? child.cpu : -1.0;
}

// Arguments: patch, quality (0..2), tier (a CpuTier), frames per block.
void csound_peer(benchmark::State& state) {
    const Peer& peer = kPeers[state.range(0)];
    const std::string quality = std::to_string(state.range(1));
    const char* tier = cpu_tier_name(static_cast<CpuTier>(state.range(2)));
    const auto block = static_cast<std::size_t>(state.range(3));
    double engine_cpu = 0.0, peer_cpu = 0.0;
    for (auto _ : state) {
        const Child engine =
            run_child({orrin::testing::build_path(ORRIN_TIER_RENDER), peer.name, quality, tier, std::to_string(block)});
        double cpu = 0.0;
        std::size_t sounding = 0;
        if (!engine.exited || std::sscanf(engine.out.c_str(), "%lf %zu", &cpu, &sounding) != 2) {
            state.SkipWithError("the engine's render did not run");
            return;
        }
        if (sounding != 64) {
            state.SkipWithError("a voice stopped sounding");
            return;
        }
        engine_cpu += cpu;
        cpu = csound_cpu_seconds(peer);
        if (cpu <= 0.0) {
            state.SkipWithError("csound did not render (Debian package csound)");
            return;
        }
        peer_cpu += cpu;
    }
    const double rounds = double(state.iterations());
    const double blocks = 48000.0 * 10.0 / double(block);
    state.SetLabel(std::string(peer.name) + " " + tier + " block " + std::to_string(block));
    state.counters["engine_voice_samples_per_cpu_s"] = kVoiceSamples * rounds / engine_cpu;
    state.counters["csound_voice_samples_per_cpu_s"] = kVoiceSamples * rounds / peer_cpu;
    state.counters["ratio"] = peer_cpu / engine_cpu;
    state.counters["periods"] = engine_cpu / rounds / blocks / (double(block) / kRate);
    state.counters["ns"] = engine_cpu / rounds / kVoiceSamples * 1e9;
}

// Every patch at x1 on each tier of this machine and at x2 and x4 on its own,
// and FM and the pad at x1 in 32-frame blocks.
void peer_rows(benchmark::internal::Benchmark* b) {
    const auto machine = static_cast<std::int64_t>(cpu_tier());
    for (std::int64_t patch = 0; patch < 4; ++patch) {
        for (std::int64_t tier = 0; tier <= machine; ++tier) b->Args({patch, 0, tier, 256});
        b->Args({patch, 1, machine, 256});
        b->Args({patch, 2, machine, 256});
    }
    b->Args({1, 0, machine, 32});
    b->Args({2, 0, machine, 32});
}

double smallest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

BENCHMARK(csound_peer)
    ->Apply(peer_rows)
    ->ArgNames({"patch", "quality", "tier", "block"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->ComputeStatistics("min", smallest)
    ->ComputeStatistics("max", largest);

}  // namespace
