// Scene documents carrying large sample assets: encode and decode (digests,
// canonical re-encode included) in MB/s of document bytes, next to plain
// SHA-256 over the same bytes; and single instrument records per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "orrin/synth/scene/document/scene.hpp"

namespace {

using namespace orrin::synth;

// Eight sampler tracks, each with its own 4-second stereo sample (~12 MiB of
// document in all).
SceneDescription sampled_scene() {
    // Measures the coding of whole scene documents and of single instrument records, with the
    // inputs built before each timed loop. The document benchmarks all use the same sampled scene
    // at level 23 and count its encoded bytes, so their rates compare directly. The record
    // benchmarks run the built-in specs through one writer or cursor per iteration and count
    // records instead.
    SceneDescription d;
    for (int t = 0; t < 8; ++t) {
        // 192,000 frames at 48,000 Hz last 4 s; two channels of 4-byte floats make 1,536,000 bytes
        // a track, or 12,288,000 for all eight.
        std::vector<float> left(192'000);
        // The factor t + 1 gives each track different sample content: at i = 100, track 0 holds
        // sin(1.0) and track 7 holds sin(8.0).
        for (std::size_t i = 0; i < left.size(); ++i) left[i] = std::sin(0.01f * static_cast<float>(i * (t + 1)));
        std::vector<float> right = left;
        auto data = SampleData::from_channels(std::move(left), std::move(right), 48000);
        d.tracks.push_back(
            SceneTrack{InstrumentSpec{SamplerInstrumentSpec{SamplerConfig{}, *data}, 8}, std::nullopt, 1.0f});
    }
    return d;
}

void BM_SceneEncode(benchmark::State& state) {
    const SceneDescription d = sampled_scene();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto doc = SceneDocument::encode(48000, d, {}, 23);
        bytes = doc->size();
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_SceneDecode(benchmark::State& state) {
    const auto doc = *SceneDocument::encode(48000, sampled_scene(), {}, 23);
    for (auto _ : state) {
        auto scene = SceneDocument::decode(doc, {});
        benchmark::DoNotOptimize(scene);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_SceneBytesSha256(benchmark::State& state) {
    const auto doc = *SceneDocument::encode(48000, sampled_scene(), {}, 23);
    for (auto _ : state) benchmark::DoNotOptimize(sha256(doc));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// One scene instrument record of each built-in settings kind, in records per
// second.
std::vector<InstrumentSpec> built_in_specs() {
    return {InstrumentSpec{SubtractiveConfig{}, 8}, InstrumentSpec{AdditiveConfig{}, 8},
            InstrumentSpec{FmConfig{}, 8},          InstrumentSpec{PluckConfig{}, 8},
            InstrumentSpec{GuitarConfig{}, 8},      InstrumentSpec{PianoInstrumentSpec{PianoConfig{}, std::nullopt}, 8},
            InstrumentSpec{GuitarStringConfig{}, 1}};
}

void BM_SceneInstrumentEncode(benchmark::State& state) {
    const auto specs = built_in_specs();
    // Stays empty because no spec here is given a sample; the piano's optional part is nullopt.
    const SceneAssetTable table;
    for (auto _ : state) {
        // A new writer per iteration makes every pass start from an empty buffer instead of
        // appending to the last one.
        DocumentWriter writer;
        for (const InstrumentSpec& spec : specs)
            benchmark::DoNotOptimize(encode_scene_instrument(spec, table, writer, 23));
        benchmark::DoNotOptimize(writer.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * specs.size()));
}

void BM_SceneInstrumentDecode(benchmark::State& state) {
    const auto specs = built_in_specs();
    const SceneAssetTable table;
    DocumentWriter writer;
    // The records lie back to back in one buffer, so the timed loop has to read them in sequence.
    for (const InstrumentSpec& spec : specs) (void)encode_scene_instrument(spec, table, writer, 23);
    const auto bytes = writer.take();
    for (auto _ : state) {
        // A new cursor goes back to the first record; the inner loop then reads exactly as many
        // records as were written above.
        DocumentCursor cursor(bytes);
        for (std::size_t i = 0; i < specs.size(); ++i)
            benchmark::DoNotOptimize(decode_scene_instrument(cursor, table, {}));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * specs.size()));
}

}  // namespace

BENCHMARK(BM_SceneInstrumentEncode);
BENCHMARK(BM_SceneInstrumentDecode);
BENCHMARK(BM_SceneEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneBytesSha256)->Unit(benchmark::kMillisecond);
