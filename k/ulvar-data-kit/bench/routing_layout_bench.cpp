/*
 * Times the column layout on two made-up graphs: 64 nodes that branch and merge, and a chain of
 * 256. Each graph is built once ahead of its timed loop, so only the layout call is measured.
 */
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "orrin/ulvar/data_kit/components/routing_graph.hpp"

namespace {

namespace rg = orrin::ulvar::data_kit::routing_graph;

struct Graph {
    std::vector<std::vector<std::uint32_t>> sources;
    std::vector<rg::NodeView> nodes;
};

Graph build(std::uint32_t count, bool chain) {
    Graph g;
    g.sources.resize(count);
    for (std::uint32_t i = 1; i < count; ++i) {
        if (chain) {
            g.sources[i] = {i - 1};
        } else {
            // Fan-outs and merges a few columns deep.
            g.sources[i] = {i / 2};
            if (i % 3 == 0) g.sources[i].push_back(i - 1);
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // The view points into g.sources[i], so each list must have its final length by now; the
        // renaming below edits them in place and shows through. 37 and 1000 share no factor, so up
        // to 1000 ids stay distinct.
        g.nodes.push_back({(i * 37u) % 1000u, g.sources[i]});
    }
    // Sources name the listed ids.
    for (auto& list : g.sources) {
        for (auto& s : list) s = (s * 37u) % 1000u;
    }
    return g;
}

void BM_RoutingLayout64(benchmark::State& state) {
    const Graph g = build(64, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rg::layout(g.nodes, 420.0f));
    }
}
BENCHMARK(BM_RoutingLayout64);

// The worst depth relaxation: one round per link.
void BM_RoutingLayoutChain256(benchmark::State& state) {
    const Graph g = build(256, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rg::layout(g.nodes, 420.0f));
    }
}
BENCHMARK(BM_RoutingLayoutChain256);

}  // namespace
