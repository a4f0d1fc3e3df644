// Wall time of the artifacts create for each generator and graph fixture at
// 48000 Hz X1, in process, with the longest authoring-worker wait of the run
// as a counter beside its 30 s limit. Peer: the "init" fixture, which runs
// the generic steps alone. Run on two cores: taskset -c 0,1.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "orrin/vale/acceptance/acceptance_artifacts.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"

namespace {

namespace app = orrin::vale::app;
namespace fs = std::filesystem;

void BM_AcceptanceCreateFixture(benchmark::State& state, const char* fixture) {
    std::string pattern = (fs::temp_directory_path() / "orrin-vale-generators-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const fs::path scratch = pattern;
    std::uint64_t round = 0;
    std::chrono::nanoseconds longest{0};
    for (auto _ : state) {
        app::AcceptanceUi ui = app::AcceptanceUi::attach_context(app::app_state_default());
        if (!app::acceptance_create_driver(ui, scratch / std::to_string(round++), fixture, 48000, "X1")) {
            state.SkipWithError("the create failed");
            break;
        }
        longest = std::max(longest, ui.longest_worker_wait());
    }
    state.counters["worker_wait_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    state.counters["worker_limit_ms"] = 30000.0;
    fs::remove_all(scratch);
}

#define ORRIN_CREATE_FIXTURE(name, fixture)                      \
    BENCHMARK_CAPTURE(BM_AcceptanceCreateFixture, name, fixture) \
        ->Unit(benchmark::kMillisecond)                          \
        ->UseRealTime()                                          \
        ->Iterations(2)

ORRIN_CREATE_FIXTURE(init_peer, "init");
ORRIN_CREATE_FIXTURE(hold32, "hold32");
ORRIN_CREATE_FIXTURE(trigger32, "trigger32");
ORRIN_CREATE_FIXTURE(sequence32, "sequence32");
ORRIN_CREATE_FIXTURE(switch16, "switch16");
ORRIN_CREATE_FIXTURE(sync_sine, "sync-sine");
ORRIN_CREATE_FIXTURE(sync_saw, "sync-saw");
ORRIN_CREATE_FIXTURE(sync_pulse, "sync-pulse");
ORRIN_CREATE_FIXTURE(sync_triangle, "sync-triangle");
ORRIN_CREATE_FIXTURE(parameter_modulation, "parameter-modulation");
ORRIN_CREATE_FIXTURE(wavefolder, "wavefolder");
ORRIN_CREATE_FIXTURE(state_variable, "state-variable");
ORRIN_CREATE_FIXTURE(graph_cv, "graph-cv");
ORRIN_CREATE_FIXTURE(graph_audio, "graph-audio");
ORRIN_CREATE_FIXTURE(graph_feedback, "graph-feedback");

}  // namespace
