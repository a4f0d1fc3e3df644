// The automation target repair over a large patch, and the tempo form's
// conversions: a whole map of many rows, and the cached map once built.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "orrin/vale/state/automation_targets.hpp"
#include "orrin/vale/state/tempo_form.hpp"

namespace orrin::vale::app {
namespace {

// 500 nodes of kinds with and without parameters, and a few macros.
synth::Patch large_patch() {
    synth::Patch patch;
    constexpr synth::NodeKindCode kKinds[] = {synth::NodeKindCode::Performance, synth::NodeKindCode::Vca,
                                              synth::NodeKindCode::Envelope, synth::NodeKindCode::Mixer};
    for (std::uint32_t id = 0; id < 500; ++id) {
        synth::NodeSpec node;
        node.id = synth::NodeId{id};
        node.kind = synth::NodeKind(kKinds[id % 4]);
        patch.nodes.push_back(node);
    }
    for (std::uint32_t id = 0; id < 8; ++id) {
        synth::MacroSpec macro;
        macro.id = id;
        patch.macros.push_back(macro);
    }
    return patch;
}

// A parameter key of the last node (found last) and of a deleted node.
void BM_AutomationTargetFromKey500Nodes(benchmark::State& state) {
    const synth::Patch patch = large_patch();
    const AutomationTargetKey last = first_automation_target([&] {
        synth::Patch tail;
        tail.nodes.push_back(patch.nodes.back());
        return tail;
    }());
    const AutomationTargetKey gone{9999, last.kind, last.index};
    for (auto _ : state) {
        benchmark::DoNotOptimize(automation_target_from_key(patch, last));
        benchmark::DoNotOptimize(automation_target_from_key(patch, gone));
    }
}
BENCHMARK(BM_AutomationTargetFromKey500Nodes);

// Peer: finding the two nodes by id alone, the floor of the lookup.
void BM_FindNodeById500NodesPeer(benchmark::State& state) {
    const synth::Patch patch = large_patch();
    for (auto _ : state) {
        for (const std::uint32_t id : {499u, 9999u}) {
            benchmark::DoNotOptimize(
                std::ranges::find_if(patch.nodes, [&](const synth::NodeSpec& n) { return n.id.value == id; }));
        }
    }
}
BENCHMARK(BM_FindNodeById500NodesPeer);

TempoForm large_form(std::size_t rows) {
    TempoForm form;
    form.enabled = true;
    form.rows.clear();
    for (std::size_t i = 0; i < rows; ++i) {
        form.rows.push_back(format_tempo_row(
            {static_cast<double>(i) * 0.5, 90.0 + static_cast<double>(i % 60), synth::TempoCurve::Linear}));
    }
    return form;
}

void BM_BuildTempoMap100000Rows(benchmark::State& state) {
    const TempoForm form = large_form(100'000);
    for (auto _ : state) benchmark::DoNotOptimize(build_tempo_map(form));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100'000);
}
BENCHMARK(BM_BuildTempoMap100000Rows)->Unit(benchmark::kMillisecond);

// Peer: reading the same 200,000 numbers with from_chars and nothing else.
void BM_FromChars100000RowsPeer(benchmark::State& state) {
    const TempoForm form = large_form(100'000);
    for (auto _ : state) {
        double sum = 0.0;
        for (const TempoRow& row : form.rows) {
            for (const std::string* text : {&row.beat, &row.tempo}) {
                double value = 0.0;
                std::from_chars(text->data(), text->data() + text->size(), value);
                sum += value;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100'000);
}
BENCHMARK(BM_FromChars100000RowsPeer)->Unit(benchmark::kMillisecond);

// Peer: building the same 64-row map on every call.
void BM_RebuildTempoMap64RowsPeer(benchmark::State& state) {
    const TempoForm form = large_form(64);
    const std::uint64_t before = bench_allocations();
    for (auto _ : state) benchmark::DoNotOptimize(build_tempo_map(form));
    state.counters["allocs/call"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RebuildTempoMap64RowsPeer);

}  // namespace
}  // namespace orrin::vale::app
