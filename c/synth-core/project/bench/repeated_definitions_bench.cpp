// Refusing a project whose last of 1,000,000 replacement definitions repeats
// the first, alone and inside an automation and a tempo document: the whole
// read up to the refusal, digests included.
#include <benchmark/benchmark.h>

#include "../tests/crafted_definitions.hpp"
#include "orrin/synth/automation/document/document.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/tempo/authoring/document.hpp"

namespace {

using namespace orrin::synth;

// Times decoders that have to reject their input: each benchmark reads the same crafted project,
// bare or wrapped, through refuse(), which marks the run as failed if a read succeeds. The project
// bytes are built on first use and kept for the life of the process, so the benchmarks share them.
// The wrapped files nest: the tempo file holds the automation file, which holds the project.
const crafted::Bytes& repeated_project() {
    static const crafted::Bytes bytes = crafted::project(1'000'000, true);
    return bytes;
}

template <class Read>
void refuse(benchmark::State& state, const crafted::Bytes& file, Read read) {
    for (auto _ : state) {
        auto result = read(file);
        if (result) state.SkipWithError("a repeated definition was accepted");
        benchmark::DoNotOptimize(result);
    }
    // Counts the full file size for every iteration, although each read is expected to end in a
    // refusal.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_RepeatedDefinitionProject(benchmark::State& state) {
    refuse(state, repeated_project(), [](const crafted::Bytes& b) { return PerformanceProject::decode(b); });
}

void BM_RepeatedDefinitionAutomation(benchmark::State& state) {
    // Wrapped before refuse() starts its loop, so only the decoding is timed.
    const crafted::Bytes file = crafted::automation(repeated_project());
    refuse(state, file, [](const crafted::Bytes& b) { return AutomationDocument::decode(b); });
}

void BM_RepeatedDefinitionTempo(benchmark::State& state) {
    const crafted::Bytes file = crafted::tempo(crafted::automation(repeated_project()));
    refuse(state, file, [](const crafted::Bytes& b) { return MusicalClockDocument::decode(b); });
}

}  // namespace

BENCHMARK(BM_RepeatedDefinitionProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatedDefinitionAutomation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatedDefinitionTempo)->Unit(benchmark::kMillisecond);
