// The sound import preview: what the host's UI thread pays per tick while a
// preparation runs (the poll only), and preparing factory sound 3 on the
// worker with the hosted session's stages beside decoding the same sound's preset file alone (the peer).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "orrin/plugin/view/coordinator/import/actions.hpp"
#include "orrin/plugin/view/coordinator/import/factory.hpp"
#include "orrin/plugin/view/coordinator/import/preview.hpp"
#include "paired_coordinator.hpp"

namespace {

using namespace orrin::plugin::coordinator::import;

const Baseline kBenchBaseline{.document = {1, 1}, .session = 1, .connection = 1, .sound = {1, 1}};

void BM_PollImportWithARunningWorker(benchmark::State& state) {
    ImportState import;
    (void)open_import(import, ImportContext{.busy = false, .baseline = kBenchBaseline});
    (void)start_worker(import, ImportContext{.busy = false, .baseline = kBenchBaseline},
                       [](const std::atomic<bool>& cancel) -> std::optional<Preparation> {
                           while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                           return std::nullopt;
                       });
    for (auto _ : state) {
        poll_import(import, kBenchBaseline);
        benchmark::DoNotOptimize(import.preparation.worker);
    }
    close_import(import);
    while (import.preparation.worker) poll_import(import, kBenchBaseline);
}
BENCHMARK(BM_PollImportWithARunningWorker);

// Every stage the coordinator gives the worker: decoding, the adoption into
// the hosted session's identities, the exposure against the host document and
// the candidate's own edit session.
void BM_PrepareFactorySoundThreeOnTheWorker(benchmark::State& state) {
    orrin::plugin::bench::Paired paired;
    const Stages stages =
        document_stages(std::make_shared<const orrin::synth_host::State>(paired.c.observation->document.state()),
                        paired.c.session->edits().begin(kImportLabel));
    for (auto _ : state) {
        auto worker = PreparationWorker::start(kWorkerThreadName, [&](const orrin::plugin::WorkerCancel& cancel) {
            return prepare_sound(source::Factory{3}, stages, kBenchBaseline, cancel.flag());
        });
        while (!worker->ended()) std::this_thread::yield();
        benchmark::DoNotOptimize(worker->join());
    }
}
BENCHMARK(BM_PrepareFactorySoundThreeOnTheWorker)->Unit(benchmark::kMillisecond);

void BM_PeerDecodePresetOfFactorySoundThree(benchmark::State& state) {
    const std::string file = factory_sound_file(3).value();
    for (auto _ : state) benchmark::DoNotOptimize(orrin::sound_design::decode_preset(file));
}
BENCHMARK(BM_PeerDecodePresetOfFactorySoundThree)->Unit(benchmark::kMillisecond);

}  // namespace
