// Wall time of the sound library acceptance pair (the create through the
// headless editor, then the replay of its folder) beside the MIDI-timed
// acceptance pair, each at 8000 and 48000 Hz, X1. The records the handlers
// print go to /dev/null.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "orrin/service/timed_input/acceptance.hpp"
#include "orrin/vale/acceptance/acceptance_library.hpp"

namespace {

namespace fs = std::filesystem;
namespace app = orrin::vale::app;

// Standard output sent to /dev/null while it lives.
class QuietOutput {
public:
    // The real standard output is duplicated in the initialiser, before the body points the
    // descriptor elsewhere. The flush comes before the switch so that text already buffered by
    // stdio still reaches the real output.
    QuietOutput() : saved_(::dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    // Flushing first sends the records still held in the stdio buffer to /dev/null. If the
    // descriptor were restored before the flush, they would appear on the real output.
    ~QuietOutput() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int saved_;
};

fs::path bench_root() {
    std::string pattern = (fs::temp_directory_path() / "acceptance-pair-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

// The pair is called with a folder path and returns an empty string on success or the error text
// on failure. Each call makes its own root, so the numbering can start from 0 again.
template <class Pair>
void run_pairs(benchmark::State& state, Pair pair) {
    const fs::path root = bench_root();
    std::uint64_t n = 0;
    {
        // The inner scope ends the redirection before the root is removed and the function
        // returns, so the benchmark's own report, printed later, is visible.
        const QuietOutput quiet;
        for (auto _ : state) {
            const fs::path dir = root / std::to_string(n++);
            if (std::string error = pair(dir); !error.empty()) {
                state.SkipWithError(error.c_str());
                break;
            }
            // Deleting the made folder is kept out of the measured time.
            state.PauseTiming();
            fs::remove_all(dir);
            state.ResumeTiming();
        }
    }
    // After a failed pair the loop breaks before its own cleanup, so this call also removes that
    // last folder.
    fs::remove_all(root);
}

void BM_LibraryAcceptancePair(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    run_pairs(state, [rate](const fs::path& dir) -> std::string {
        // The replay reads the folder the create has just filled, so a failed create returns its
        // message at once and the replay is not tried.
        if (auto made = app::library_acceptance_create(dir, "init", rate, "X1"); !made) return made.error().message();
        if (auto replayed = app::library_acceptance_replay(dir); !replayed) return replayed.error().message();
        return {};
    });
}
BENCHMARK(BM_LibraryAcceptancePair)->Arg(8000)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MidiTimedAcceptancePair(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    run_pairs(state, [rate](const fs::path& dir) -> std::string {
        if (auto made = orrin::service::midi_timed_acceptance_create(dir.string(), rate, "X1"); !made) {
            return made.error().message();
        }
        if (auto replayed = orrin::service::midi_timed_acceptance_replay(dir.string()); !replayed) {
            return replayed.error().message();
        }
        return {};
    });
}
BENCHMARK(BM_MidiTimedAcceptancePair)->Arg(8000)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
