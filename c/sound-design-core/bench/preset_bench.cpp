#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_patches.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"

namespace orrin::sound_design {
namespace {

using namespace bench;

// Input 0 feeding an echo, the output.
fx::EffectDocument echo() {
    fx::EffectDocument doc;
    doc.nodes.push_back(fx::EffectNodeSpec(1, fx::EffectKind::echo(350.0f))
                            .with_parameter(fx::EffectParameter::DelayMs, 250.0)
                            .with_input(0, 1.0));
    doc.output = 1;
    return doc;
}

// Arg 0: a realistic sound (16 nodes, a short sample, custom effects);
// arg 1: about the largest patch text the compiler accepts (every sample
// point a patch may hold, each in the longest number form), about 50 MB.
// Arg 2: a small sound (4 nodes, no sample, no effects), as a library holds many.
std::string preset_bytes(std::int64_t size) {
    synth::Patch patch = patch_of(size == 2 ? 4 : 16, size == 2 ? 0 : 4096, "Glass pad");
    if (size == 1) {
        patch = patch_of(2, 2'097'152, "Glass pad");
        patch.samples.front().pcm.assign(2'097'152, -1.2345679e-30f);
    }
    const Metadata metadata{"Glass pad", "A slow pad with a bright attack", {"pad", "warm", "glass"}, false};
    const auto document = PresetDocument::create(
        metadata, document_digest(compile(patch), size == 0 ? echo() : fx::EffectDocument()).value());
    return encode_preset(document.value()).value();
}

void BM_DecodePreset(benchmark::State& state) {
    const std::string bytes = preset_bytes(state.range(0));
    for (auto _ : state) {
        auto document = decode_preset(bytes);
        if (!document) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["preset_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodePreset)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EncodePreset(benchmark::State& state) {
    const std::string bytes = preset_bytes(state.range(0));
    const PresetDocument document = decode_preset(bytes).value();
    for (auto _ : state) {
        auto written = encode_preset(document);
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["preset_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_EncodePreset)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A library refresh: the summaries of 4096 small presets.
void BM_ReadPresetSummaries(benchmark::State& state) {
    const std::string one = preset_bytes(2);
    std::vector<std::string> library;
    for (int i = 0; i < 4096; ++i) {
        std::string bytes = one;
        bytes.replace(bytes.find("Glass pad"), 9, "Pad " + std::to_string(10000 + i));
        library.push_back(std::move(bytes));
    }
    for (auto _ : state) {
        for (const std::string& bytes : library) {
            auto summary = read_preset_summary(bytes);
            benchmark::DoNotOptimize(summary);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * library.size()));
    state.counters["preset_bytes"] = static_cast<double>(one.size());
}
BENCHMARK(BM_ReadPresetSummaries)->Unit(benchmark::kMillisecond);

// A file one byte over the whole-file limit is refused before anything is
// parsed: flat, whatever it holds.
void BM_OversizeRefusal(benchmark::State& state) {
    const std::string bytes(kMaxPresetBytes + 1, ' ');
    for (auto _ : state) {
        auto refused = decode_preset(bytes);
        benchmark::DoNotOptimize(refused);
    }
}
BENCHMARK(BM_OversizeRefusal);

}  // namespace
}  // namespace orrin::sound_design
