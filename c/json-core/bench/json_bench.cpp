// Reading and writing a patch-sized document of several MiB: nodes with
// parameter maps, and sample PCM written one number per line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "orrin/json/json.hpp"

namespace {

using namespace orrin::json;

struct Model {
    std::vector<std::vector<float>> parameters;  // per node
    std::vector<float> pcm;
};

const Model& model() {
    static const Model m = [] {
        Model out;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        out.parameters.resize(128);
        for (auto& p : out.parameters) {
            p.resize(24);
            for (float& v : p) v = dist(rng) * 1000.0f;
        }
        out.pcm.resize(400'000);
        for (float& v : out.pcm) v = dist(rng);
        return out;
    }();
    return m;
}

std::string write_model(const Model& m) {
    Writer w(Layout::Pretty, 64u << 20, 1u << 20);
    w.begin_object();
    w.key("schema_version");
    w.unsigned_integer(46);
    w.key("name");
    w.string("Benchmark \"patch\"");
    w.key("nodes");
    w.begin_array();
    for (std::size_t i = 0; i < m.parameters.size(); ++i) {
        w.begin_object();
        w.key("id");
        w.unsigned_integer(i);
        w.key("kind");
        w.begin_object();
        w.key("type");
        w.string("oscillator");
        w.end_object();
        w.key("parameters");
        w.begin_object();
        for (std::size_t k = 0; k < m.parameters[i].size(); ++k) {
            const std::string key = "partial_ratio_" + std::to_string(k);
            w.key(key);
            w.f32(m.parameters[i][k]);
        }
        w.end_object();
        w.end_object();
    }
    w.end_array();
    w.key("samples");
    w.begin_array();
    w.begin_object();
    w.key("edge");
    w.string("clamp");
    w.key("pcm");
    w.begin_array();
    for (float v : m.pcm) w.f32(v);
    w.end_array();
    w.end_object();
    w.end_array();
    w.end_object();
    return std::move(w).finish().value();
}

void BM_WritePretty(benchmark::State& state) {
    const Model& m = model();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = write_model(m);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WritePretty)->Unit(benchmark::kMillisecond);

void BM_ReadDocument(benchmark::State& state) {
    const std::string text = write_model(model());
    for (auto _ : state) {
        auto doc = Document::parse(text);
        benchmark::DoNotOptimize(doc.has_value());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["MiB"] = static_cast<double>(text.size()) / (1 << 20);
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);

// Parsing plus converting every number to binary32, as the patch reader does.
void BM_ReadAndMapNumbers(benchmark::State& state) {
    const std::string text = write_model(model());
    for (auto _ : state) {
        auto doc = Document::parse(text);
        double sum = 0;
        const Value pcm = *(*doc->root().find("samples")->elements().begin()).find("pcm");
        for (const Value& v : pcm.elements()) sum += *read_f32(v);
        for (const Value& node : doc->root().find("nodes")->elements()) {
            for (const Member& p : node.find("parameters")->members()) sum += *read_f32(p.value);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadAndMapNumbers)->Unit(benchmark::kMillisecond);

}  // namespace
