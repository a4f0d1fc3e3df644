// Reading and writing a patch-sized document of several MiB: nodes with
// parameter maps, and sample PCM written one number per line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "inputs.hpp"
#include "orrin/json/json.hpp"

namespace {

using namespace orrin::json;
using namespace orrin::json::bench;

void BM_WritePretty(benchmark::State& state) {
    // Fetched before the loop so that generating the model is not timed.
    const PatchModel& m = patch_model();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = write_patch(m);
        // Summed over all iterations, because SetBytesProcessed expects the total and not the size
        // of one document.
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WritePretty)->Unit(benchmark::kMillisecond);

void BM_ReadDocument(benchmark::State& state) {
    const std::string& text = patch_document();
    for (auto _ : state) {
        // The timed work includes the copy of the source that parse keeps and, at the end of each
        // iteration, freeing the document.
        auto doc = Document::parse(text);
        benchmark::DoNotOptimize(doc.has_value());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // The size of one document, reported beside the throughput.
    state.counters["MiB"] = static_cast<double>(text.size()) / (1 << 20);
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);

// Parsing plus converting every number to binary32, as the patch reader does.
void BM_ReadAndMapNumbers(benchmark::State& state) {
    const std::string& text = patch_document();
    for (auto _ : state) {
        auto doc = Document::parse(text);
        double sum = 0;
        // The first sample's PCM array. The handle points into doc, so it must not outlive this
        // iteration.
        const Value pcm = *(*doc->root().find("samples")->elements().begin()).find("pcm");
        for (const Value& v : pcm.elements()) sum += *read_f32(v);
        // The range holds the document pointer and node indices, so it stays usable after the
        // temporary optional is gone.
        for (const Value& node : doc->root().find("nodes")->elements()) {
            for (const Member& p : node.find("parameters")->members()) sum += *read_f32(p.value);
        }
        // Using the sum keeps the 403,072 conversions from being optimised away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadAndMapNumbers)->Unit(benchmark::kMillisecond);

}  // namespace
