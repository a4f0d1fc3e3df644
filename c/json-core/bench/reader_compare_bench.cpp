// The reader side by side with two widely used ones on three document shapes,
// each ending with every number converted: RapidJSON with full-precision
// conversion, nlohmann JSON, and this reader followed by a walk that reads
// every number (integers as 64-bit integers, the rest as binary64).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <string>

#include <rapidjson/document.h>
#include <nlohmann/json.hpp>

#include "inputs.hpp"
#include "orrin/json/json.hpp"

namespace {

using namespace orrin::json;

// Every reader runs from a warm heap. Left alone, glibc maps a block afresh
// whenever it is as large as the largest one freed so far, so a reader that
// takes a few large blocks per document (this one: the source copy and the
// node array) would pay the kernel's page faults on every repetition while
// one that takes many 64 KiB blocks (RapidJSON) reuses its pages.
const bool kWarmHeap = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

const std::string& input(int shape) {
    switch (shape) {
        case 0: return bench::patch_document();
        case 1: return bench::status_document();
        default: return bench::coordinate_document();
    }
}

double convert_numbers(const Value& v) {
    switch (v.kind()) {
        case Kind::Number:
            if (v.is_integer()) {
                if (v.raw().front() == '-') return static_cast<double>(*read_i64(v));
                return static_cast<double>(*read_u64(v));
            }
            return *read_f64(v);
        case Kind::Array: {
            double sum = 0;
            for (const Value& e : v.elements()) sum += convert_numbers(e);
            return sum;
        }
        case Kind::Object: {
            double sum = 0;
            for (const Member& m : v.members()) sum += convert_numbers(m.value);
            return sum;
        }
        default: return 0;
    }
}

void set_bytes(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["MiB"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_Orrin(benchmark::State& state, int shape) {
    const std::string& text = input(shape);
    for (auto _ : state) {
        auto doc = Document::parse(text);
        benchmark::DoNotOptimize(convert_numbers(doc->root()));
    }
    set_bytes(state, text);
}

void BM_RapidJsonFullPrecision(benchmark::State& state, int shape) {
    const std::string& text = input(shape);
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
        if (doc.HasParseError()) state.SkipWithError("RapidJSON refused the input");
        benchmark::DoNotOptimize(doc.IsObject());
    }
    set_bytes(state, text);
}

void BM_Nlohmann(benchmark::State& state, int shape) {
    const std::string& text = input(shape);
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc.is_object());
    }
    set_bytes(state, text);
}

BENCHMARK_CAPTURE(BM_Orrin, patch, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RapidJsonFullPrecision, patch, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nlohmann, patch, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Orrin, statuses, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RapidJsonFullPrecision, statuses, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nlohmann, statuses, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Orrin, coordinates, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RapidJsonFullPrecision, coordinates, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nlohmann, coordinates, 2)->Unit(benchmark::kMillisecond);

}  // namespace
