// Planning: a 64-node graph of rooms, resonance suppressors and limiters;
// the setup preparation of 257 buses; and the delay line's push plus cubic
// read, per sample.
#include <benchmark/benchmark.h>

#include <string>

#include "orrin/fx/graph/document_json.hpp"
#include "orrin/fx/graph/plan.hpp"
#include "orrin/fx/graph/setup.hpp"
#include "orrin/fx/history/history.hpp"

namespace orrin::fx {
namespace {

using C = EffectKindCode;

// Input 0 and 63 nodes cycling room, resonance suppressor and limiter, each
// fed by the node before and by the input, so every node is compensated.
EffectDocument heavy_document() {
    EffectDocument doc;
    doc.schema_version = 18;
    constexpr C kCycle[] = {C::RoomReverb, C::ResonanceSuppressor, C::TruePeakLimiter};
    for (std::uint32_t id = 1; id < kMaxEffectNodes; ++id) {
        doc.nodes.push_back(
            EffectNodeSpec(id, EffectKind::plain(kCycle[id % 3])).with_input(id - 1, 0.5).with_input(0, 0.5));
    }
    doc.output = kMaxEffectNodes - 1;
    return doc;
}

void BM_PlanHeavyGraph(benchmark::State& state) {
    const EffectDocument doc = heavy_document();
    if (!plan_effect_graph(doc, 48000.0f)) state.SkipWithError("the benchmark graph is refused");
    for (auto _ : state) {
        auto plan = plan_effect_graph(doc, 48000.0f);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_PlanHeavyGraph);

void BM_PrepareSetupOf257Buses(benchmark::State& state) {
    EffectDocument doc;
    doc.schema_version = 18;
    doc.nodes.push_back(EffectNodeSpec(1, EffectKind::plain(C::TruePeakLimiter)).with_input(0, 1.0));
    doc.nodes.push_back(EffectNodeSpec(2, EffectKind::plain(C::Mixer)).with_input(1, 1.0).with_input(0, 1.0));
    doc.output = 2;
    const std::string text = *effect_document_to_json(doc);
    EffectsSetup setup{{{EffectBus::master(), text}}};
    for (int t = 0; t < 256; ++t) setup.buses.push_back({EffectBus::track(static_cast<std::uint8_t>(t)), text});
    if (!prepare_effects_setup(setup, 256, 48000.0f)) state.SkipWithError("the benchmark setup is refused");
    for (auto _ : state) {
        auto bytes = prepare_effects_setup(setup, 256, 48000.0f);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_PrepareSetupOf257Buses);

// One push and one cubic read at a slowly moving delay, per sample.
void BM_HistoryPushCubicRead(benchmark::State& state) {
    HistoryBuffer line(96'291);
    float in = 0.25f;
    double delay = 1000.25;
    for (auto _ : state) {
        line.push(in);
        const float out = history_read_interpolated(line, delay);
        in = out * 0.5f + 0.125f;
        delay = delay < 90'000.0 ? delay + 0.37 : 1000.25;
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HistoryPushCubicRead);

}  // namespace
}  // namespace orrin::fx
