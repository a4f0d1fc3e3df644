// Reading, writing and compiling a full effect document: 64 nodes of every
// kind with every parameter set, 256 connections.
#include <benchmark/benchmark.h>

#include <string>

#include "orrin/fx/graph/compile.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/document_json.hpp"

namespace orrin::fx {
namespace {

// Chains the nodes, each fed by id - 1, then adds connections up to the limit. The three
// benchmarks share this document, so a change here moves all their timings.
EffectDocument full_document() {
    EffectDocument doc;
    doc.schema_version = 18;
    for (std::uint32_t id = 1; id < kMaxEffectNodes; ++id) {
        // Code 0 is skipped: ids 1, 2, 3 take codes 1, 2, 3, and after the last kind the cycle
        // returns to 1.
        const auto code = static_cast<EffectKindCode>(1 + (id - 1) % (kEffectKindCount - 1));
        EffectKind kind = EffectKind::from_bits(code, code == EffectKindCode::Phaser ? 6 : 0);
        if (code == EffectKindCode::Echo) kind = EffectKind::echo(1234.5f);
        EffectNodeSpec node(id, kind);
        // The descriptors belong to the final kind, so the echo replacement has to come first.
        for (const EffectParameterDescriptor& d : effect_parameter_descriptors(kind)) {
            // A value with many digits where the range allows one.
            const double value = d.integer ? d.default_value : d.minimum + (d.maximum - d.minimum) / 3.0;
            // A range of 0 to 1 gives 0.333..., a long number to print and parse; integer
            // parameters keep their default because a third of the range need not be whole.
            node = std::move(node).with_parameter(d.parameter, value);
        }
        node = std::move(node).with_input(id - 1, 0.75);
        doc.nodes.push_back(std::move(node));
    }
    // Extra connections up to the limit, each from an earlier node.
    std::size_t connections = kMaxEffectNodes - 1;
    // The source, connections % id, is below id, so no cycle can form: at 68 connections and id 7
    // it is 5.
    for (std::uint32_t id = 2; connections < kMaxEffectConnections; id = id + 1 < kMaxEffectNodes ? id + 1 : 2) {
        doc.nodes[id].inputs.push_back({static_cast<std::uint32_t>(connections % id), -0.5});
        ++connections;
    }
    // Ending at the last node of the chain makes every node contribute to the output.
    doc.output = kMaxEffectNodes - 1;
    return doc;
}

void BM_EffectDocumentToJson(benchmark::State& state) {
    const EffectDocument doc = full_document();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = effect_document_to_json(doc);
        bytes += text.value().size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_EffectDocumentToJson);

void BM_EffectDocumentFromJson(benchmark::State& state) {
    // Written once before the loop, so only reading is timed.
    const std::string text = effect_document_to_json(full_document()).value();
    for (auto _ : state) {
        auto doc = effect_document_from_json(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EffectDocumentFromJson);

void BM_CompileEffectGraph(benchmark::State& state) {
    const EffectDocument doc = full_document();
    // After SkipWithError the loop below runs no iterations, so no return is needed.
    if (!doc.validate()) state.SkipWithError("the benchmark document is not valid");
    for (auto _ : state) {
        auto graph = compile_effect_graph(doc);
        benchmark::DoNotOptimize(graph);
    }
}
BENCHMARK(BM_CompileEffectGraph);

}  // namespace
}  // namespace orrin::fx
