// The observation collector rendering the warm poly with a held note (the
// observed engine with its tap and recording, the reference engine, the bit
// compare and a service pass per block) beside its peer, one bare engine
// rendering the same sound in the same 511-frame blocks. The collector should
// cost about two engines; "allocs_per_block" counts the heap allocations per
// block after the first (the PCM logs' growth included).
#include <array>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/service/fixture/scene.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/acceptance/observation_collector.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;

constexpr std::uint32_t kCollectorBenchRate = 48000;

synth::EngineCommand collector_held_note() {
    const synth::NoteStart start{1, 60, 0.0f, 0.8f, {}};
    return synth::command::Note{0, synth::NoteCommand{synth::IdentifiedEvent{synth::identified::On{start}}}};
}

void BM_CollectorRenderBlock(benchmark::State& state) {
    auto made = app::ObservationCollector::create(synth::presets::warm_poly(), kCollectorBenchRate);
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    auto& [ui, collector] = *made;
    if (!collector.submit_commands(std::vector{collector_held_note()}) ||
        !collector.render(app::kCollectorBlockFrames)) {
        state.SkipWithError("collector refused the first block");
        return;
    }
    const std::uint64_t before = bench_allocations();
    for (auto _ : state) {
        if (!collector.render(app::kCollectorBlockFrames)) {
            state.SkipWithError("collector refused a block");
            return;
        }
    }
    state.counters["allocs_per_block"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(app::kCollectorBlockFrames));
}
BENCHMARK(BM_CollectorRenderBlock)->Unit(benchmark::kMicrosecond);

void BM_BareEngineRenderBlock(benchmark::State& state) {
    auto compiled = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, nullptr);
    if (!compiled) {
        state.SkipWithError("warm poly does not compile");
        return;
    }
    auto sound = sound_design::document_digest_of(*compiled);
    if (!sound) {
        state.SkipWithError("warm poly has no sound document");
        return;
    }
    auto prepared =
        service::prepare_fixture_output(*sound, kCollectorBenchRate, service::FixtureMode::Mpe, {true, false});
    if (!prepared) {
        state.SkipWithError(prepared.error().message().c_str());
        return;
    }
    synth::PreparedOutput& output = prepared->output;
    if (!output.schedule.push(synth::TimedCommand{collector_held_note(), 0})) {
        state.SkipWithError("schedule refused the note");
        return;
    }
    std::array<float, app::kCollectorBlockFrames> left{};
    std::array<float, app::kCollectorBlockFrames> right{};
    output.renderer.render_slices(left, right);
    const std::uint64_t before = bench_allocations();
    for (auto _ : state) {
        output.renderer.render_slices(left, right);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["allocs_per_block"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(app::kCollectorBlockFrames));
}
BENCHMARK(BM_BareEngineRenderBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
