// Four factory patches against csound on the same work, in one run: 64 held
// voices (keys 36..99, full velocity), 48 kHz, exactly 10 s, one thread, at
// the engine's qualities x1, x2 and x4. Each iteration renders the engine's
// voices (thread CPU time) and then runs csound on the matching reference
// patch in bench/csound (child CPU time, user + sys), so both figures of a
// row come from the same moment of a shared machine.
//
// Figure: voice-samples per CPU second = 64 × 48000 × 10 / CPU seconds;
// `ratio` = engine / csound; `periods` = CPU time of one 256-frame block of
// all 64 voices over the 5.33 ms it lasts. csound plays its fair variant:
// per-sample modulation as audio-rate signals in 32-sample blocks (`a32`),
// and per-sample controls (`k1`) for the additive patch, which has no
// audio-rate form. Quote medians and ranges of interleaved rounds on a
// pinned core:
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

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

#ifndef ORRIN_CSOUND_PATCHES
#error "ORRIN_CSOUND_PATCHES names the folder of the csound reference patches"
#endif

extern char** environ;

namespace {

using namespace orrin::synth;

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 256;
constexpr std::size_t kVoices = 64;
constexpr std::uint8_t kLowestKey = 36;
constexpr std::size_t kBlocks = 48000 * 10 / kBlock;  // 1875 blocks: exactly 10 s
constexpr double kVoiceSamples = double(kVoices) * 48000.0 * 10.0;

void drop_node(Patch& patch, std::uint32_t id) {
    std::erase_if(patch.nodes, [id](const NodeSpec& n) { return n.id.value == id; });
    std::erase_if(patch.cables, [id](const Cable& c) { return c.from.node.value == id || c.to.node.value == id; });
}

// "ladder-bass" with one oscillator straight into the ladder, fine 0.
Patch saw_ladder() {
    Patch p = presets::driven_ladder();
    drop_node(p, 2);
    drop_node(p, 3);
    const auto fine = ParameterId::parse("fine");
    for (NodeSpec& n : p.nodes) {
        if (n.id.value == 1 && fine) n.parameters.set(*fine, MappingValue::binary32(0.0f));
    }
    p.cables.push_back(Cable{Endpoint{NodeId{1}, 0}, Endpoint{NodeId{4}, 0}});
    return p;
}

// "fm-bell" without operator 5, the unit delay 7 and their cables.
Patch fm_two_operator() {
    Patch p = presets::phase_bell();
    drop_node(p, 5);
    drop_node(p, 7);
    return p;
}

struct Peer {
    const char* name;
    Patch (*build)();
    const char* csd;
    std::vector<std::string> options;
};

const Peer kPeers[] = {
    {"saw_ladder", saw_ladder, "saw_ladder.csd", {"--ksmps=32", "--omacro:ARATE=1"}},
    {"fm2op", fm_two_operator, "fm2op.csd", {"--ksmps=32", "--omacro:ARATE=1"}},
    {"wavetable_pad", presets::spectrum_pad, "wavetable_pad.csd", {"--ksmps=32", "--omacro:ARATE=1"}},
    {"additive32", presets::additive_glass, "additive32.csd", {"--ksmps=1"}},
};

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

// CPU seconds (user + sys) of one csound render of the peer, or a negative
// value when csound cannot run.
double csound_cpu_seconds(const Peer& peer) {
    const std::string csd = std::string(ORRIN_CSOUND_PATCHES) + "/" + peer.csd;
    const std::string wav = (std::filesystem::temp_directory_path() / "orrin-csound-peer.wav").string();
    std::vector<std::string> words = {"csound", csd};
    words.insert(words.end(), peer.options.begin(), peer.options.end());
    words.insert(words.end(), {"-o", wav});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "csound", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1.0;
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) return -1.0;
    }
    std::filesystem::remove(wav);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void csound_peer(benchmark::State& state) {
    const Peer& peer = kPeers[state.range(0)];
    const auto quality = static_cast<RenderQuality>(state.range(1));
    Patch patch = peer.build();
    patch.quality = quality;
    auto program = compile::compile_patch(patch, nullptr, nullptr);
    if (!program) {
        state.SkipWithError(program.error().message().c_str());
        return;
    }
    std::vector<float> left(kBlock), right(kBlock);
    double engine_cpu = 0.0, peer_cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto instrument = ModularInstrument::build(*program, kVoices, kRate);
        for (std::size_t v = 0; v < kVoices; ++v) instrument->note_on(std::uint8_t(kLowestKey + v), 0.0f, 1.0f);
        state.ResumeTiming();
        const double start = thread_cpu_seconds();
        for (std::size_t b = 0; b < kBlocks; ++b) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            instrument->render(left, right);
            benchmark::DoNotOptimize(left.data());
        }
        engine_cpu += thread_cpu_seconds() - start;
        if (instrument->active_voice_count() != kVoices) {
            state.SkipWithError("a voice stopped sounding");
            return;
        }
        state.PauseTiming();
        const double cpu = csound_cpu_seconds(peer);
        state.ResumeTiming();
        if (cpu <= 0.0) {
            state.SkipWithError("csound did not render (Debian package csound)");
            return;
        }
        peer_cpu += cpu;
    }
    const double rounds = double(state.iterations());
    state.SetLabel(peer.name);
    state.counters["engine_voice_samples_per_cpu_s"] = kVoiceSamples * rounds / engine_cpu;
    state.counters["csound_voice_samples_per_cpu_s"] = kVoiceSamples * rounds / peer_cpu;
    state.counters["ratio"] = peer_cpu / engine_cpu;
    state.counters["periods"] = engine_cpu / rounds / double(kBlocks) / (double(kBlock) / double(kRate));
}

double smallest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

BENCHMARK(csound_peer)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->ArgNames({"patch", "quality"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->ComputeStatistics("min", smallest)
    ->ComputeStatistics("max", largest);

}  // namespace
