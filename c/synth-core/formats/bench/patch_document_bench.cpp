// Reading and writing a large patch document: hundreds of nodes with stored
// values, cables between them, modulations and macros.
#include <benchmark/benchmark.h>

#include <string>

#include "orrin/synth/modular/patch/patch_json.hpp"

namespace {

using namespace orrin::synth;

// Builds a chain in which each node feeds the next and the last one is the output. For 128 nodes
// that gives 127 cables and 127 modulations, so the text grows linearly with the node count.
std::string large_patch_text(std::uint32_t nodes) {
    Patch p;
    p.schema_version = 46;
    p.name = "large";
    for (std::uint32_t i = 0; i < nodes; ++i) {
        NodeSpec n;
        // Ids start at 1, so below NodeId{i} is the previous node and NodeId{i + 1} the current
        // one.
        n.id = NodeId{i + 1};
        n.kind = i + 1 == nodes ? NodeKind(NodeKindCode::Output) : NodeKind::additive(16);
        if (i + 1 < nodes) {
            for (std::uint8_t k = 0; k < 16; ++k) {
                // The factor 0.37 gives each partial its own ratio (1, 1.37, 1.74 and so on), so
                // the numbers written differ in length and digits.
                n.parameters.set(ParameterId(ParameterCode::PartialRatio, k), MappingValue::binary32(1.0f + k * 0.37f));
                n.parameters.set(ParameterId(ParameterCode::PartialLevel, k), MappingValue::binary32(1.0f / (k + 1)));
            }
            n.parameters.set(ParameterId(ParameterCode::Level), MappingValue::binary32(0.8f));
        }
        p.nodes.push_back(n);
        if (i > 0) {
            p.cables.push_back(Cable{{NodeId{i}, 0},
                                     {NodeId{i + 1}, 0},
                                     MappingValue::binary32(0.5f + i * 0.001f),
                                     MappingValue::binary32(0.0f)});
        }
        // The output node is left out, as it was given no Level to modulate.
        if (i + 1 < nodes) {
            p.modulations.push_back(ParameterModulation{{NodeId{i + 1}, 0},
                                                        {NodeId{i + 1}, ParameterId(ParameterCode::Level)},
                                                        MappingValue::binary32(0.25f),
                                                        MappingValue::binary32(0.1f)});
        }
    }
    p.output = NodeId{nodes};
    for (std::uint32_t m = 0; m < 8; ++m) {
        MacroSpec macro{m, "macro", MappingValue::binary32(0.5f), {}};
        for (std::uint32_t r = 0; r < 8; ++r) {
            // Eight macros with eight routes each reach nodes 1 to 64. All of them have a Level
            // only if there are at least 65 nodes, which both sizes used below satisfy.
            macro.routes.push_back(
                {ParameterKey{NodeId{m * 8 + r + 1}, ParameterId(ParameterCode::Level)}, MappingValue::binary32(0.3f)});
        }
        p.macros.push_back(macro);
    }
    return *patch_to_json(p);
}

void BM_ParsePatch(benchmark::State& state) {
    // The text is built before the timed loop, so only parsing is measured.
    const std::string text = large_patch_text(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        auto patch = parse_patch_json(text);
        benchmark::DoNotOptimize(patch);
    }
    // Iterations times text length lets the library report throughput in bytes of JSON.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParsePatch)->Arg(128)->Arg(512);

void BM_WritePatch(benchmark::State& state) {
    // The patch is parsed back from generated text, so the writer is timed on what the parser
    // produces.
    const Patch patch = *parse_patch_json(large_patch_text(static_cast<std::uint32_t>(state.range(0))));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = patch_to_json(patch);
        // The output size is known only after writing; the patch does not change, so the last size
        // holds for every iteration.
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WritePatch)->Arg(128)->Arg(512);

}  // namespace
