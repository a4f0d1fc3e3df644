// The graph canvas on large patches: the automatic layout of n modules with
// feedback cycles (its growth with n; beside it, sorting the same ids, the
// least any layout does), one design change of a 500-module patch through the
// synchronisation (beside arranging the whole patch again), and a click's
// link hit test over 500 drawn links (beside the data kit's distance to each
// polyline); the workspace's pick over 300 links of 33 points beside the same
// kit distance over them.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/graph/helpers.hpp"
#include "orrin/vale/workbench/graph/layout.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
using ulvar::gui::Pos2;

// n modules in chains of ten, each chain feeding back to its start, every
// chain fed by the one before and a route from each chain's end to the next.
synth::Patch cyclic_patch(std::uint32_t n) {
    synth::Patch p;
    std::mt19937 rng(500);
    const synth::NodeKind kinds[] = {synth::NodeKind::oscillator(synth::OscillatorWaveform::Saw),
                                     synth::NodeKind::filter(synth::FilterMode::Lowpass),
                                     synth::NodeKind(synth::NodeKindCode::Mixer),
                                     synth::NodeKind::lfo(synth::LfoShape::Sine)};
    for (std::uint32_t i = 0; i < n; ++i) {
        synth::NodeSpec node;
        node.id = synth::NodeId{i * 7 % n + 1};  // ids out of design order
        node.kind = kinds[rng() % 4];
        p.nodes.push_back(node);
    }
    const auto id = [&](std::uint32_t i) { return synth::NodeId{(i % n) * 7 % n + 1}; };
    for (std::uint32_t i = 0; i < n; ++i) {
        p.cables.push_back(synth::Cable{{id(i), 0}, {id(i + 1), 0}});
        if (i % 10 == 9) p.cables.push_back(synth::Cable{{id(i), 0}, {id(i - 9), 1}});
        if (i % 10 == 5) {
            p.modulations.push_back(
                synth::ParameterModulation{{id(i), 0}, {id(i + 10), synth::ParameterId(synth::ParameterCode::Level)}});
        }
    }
    return p;
}

void BM_LayoutPlacement(benchmark::State& state) {
    const synth::Patch p = cyclic_patch(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(layout_placement(p, 1600.0f, 900.0f));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LayoutPlacement)->RangeMultiplier(2)->Range(125, 2000)->Complexity(benchmark::oN);

void BM_SortIdsPeer(benchmark::State& state) {
    const synth::Patch p = cyclic_patch(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::uint32_t> ids;
        for (const synth::NodeSpec& node : p.nodes) ids.push_back(node.id.value);
        std::ranges::sort(ids);
        benchmark::DoNotOptimize(ids.data());
    }
}
BENCHMARK(BM_SortIdsPeer)->Arg(500);

// One module added, then removed again: two design changes an iteration.
void BM_SyncAfterOneModuleChange(benchmark::State& state) {
    const synth::Patch before = cyclic_patch(500);
    synth::Patch after = before;
    synth::NodeSpec added;
    added.id = synth::NodeId{1000};
    added.kind = synth::NodeKind::lfo(synth::LfoShape::Sine);
    after.nodes.push_back(added);
    GraphCanvasState canvas;
    canvas.viewport = {1600.0f, 900.0f};
    std::uint64_t identity = 0;
    canvas.sync_with_design(before, ++identity);
    for (auto _ : state) {
        canvas.sync_with_design(after, ++identity);
        canvas.sync_with_design(before, ++identity);
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_SyncAfterOneModuleChange);

void BM_ArrangeWholePatchPeer(benchmark::State& state) {
    const synth::Patch p = cyclic_patch(500);
    for (auto _ : state) benchmark::DoNotOptimize(layout_placement(p, 1600.0f, 900.0f));
}
BENCHMARK(BM_ArrangeWholePatchPeer);

std::vector<LinkHit> drawn_links() {
    std::vector<LinkHit> links;
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> at(0.0f, 1600.0f);
    for (std::uint64_t i = 0; i < 500; ++i) {
        const auto curve = ulvar::data_kit::node_graph::cable_curve({at(rng), at(rng)}, {at(rng), at(rng)});
        links.push_back({i < 400 ? LinkKind::Cable : LinkKind::Route, i % 400, {curve.begin(), curve.end()}});
    }
    return links;
}

void BM_NearestLinkPerClick(benchmark::State& state) {
    const std::vector<LinkHit> links = drawn_links();
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> at(0.0f, 1600.0f);
    for (auto _ : state) benchmark::DoNotOptimize(nearest_link(links, Pos2{at(rng), at(rng)}));
}
BENCHMARK(BM_NearestLinkPerClick);

void BM_KitDistancePeer(benchmark::State& state) {
    const std::vector<LinkHit> links = drawn_links();
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> at(0.0f, 1600.0f);
    for (auto _ : state) {
        const Pos2 p{at(rng), at(rng)};
        float best = 1e30f;
        for (const LinkHit& link : links) {
            best = std::min(best, ulvar::data_kit::node_graph::distance_to_polyline(link.polyline, p));
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_KitDistancePeer);

}  // namespace
