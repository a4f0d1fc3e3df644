// The processor's own cost around the block render: `process` of 256 frames
// through the object (argument checks, try-lock, host input, capture,
// silence scan) beside the peer, the session owner's render_block alone on
// the same sound with the same held notes. And the state round trip through
// memory streams: a typical state, the largest one that compiles (the
// default sound with sample assets no module plays) and a 60 MiB stream,
// beside parsing the same text alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "orrin/plugin/component/input/block_input.hpp"
#include "orrin/plugin/processor/processor.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace {

using namespace orrin;
using namespace orrin::plugin;
namespace host = orrin::plugin::testing::host;

constexpr std::int32_t kFrames = 256;

struct Bench {
    Bench() {
        auto made = create_default_processor();
        if (!made) std::abort();
        block = made.value();
        component = reinterpret_cast<host::IComponent*>(&block->tables[0]);
        audio = reinterpret_cast<host::IAudioProcessor*>(&block->tables[1]);
    }
    ~Bench() { component->release(); }
    ProcessorObject::Block* block;
    host::IComponent* component;
    host::IAudioProcessor* audio;
};

std::vector<host::Event> eight_notes() {
    std::vector<host::Event> notes;
    for (std::int16_t i = 0; i < 8; ++i)
        notes.push_back(testing::note_on(0, 0, static_cast<std::int16_t>(60 + i), 0.7f));
    return notes;
}

void BM_ProcessThroughObject256(benchmark::State& state) {
    Bench b;
    host::ProcessSetup setup{0, 0, kFrames, 48000.0};
    if (b.audio->setupProcessing(setup) != host::kResultOk) std::abort();
    b.component->setActive(1);
    b.audio->setProcessing(1);
    std::vector<float> left(kFrames), right(kFrames);
    float* pointers[2] = {left.data(), right.data()};
    host::AudioBusBuffers bus{2, 0, pointers};
    testing::ScriptedEventList notes(eight_notes()), none;
    host::ProcessData data{};
    data.numSamples = kFrames;
    data.numOutputs = 1;
    data.outputs = &bus;
    data.inputEvents = &notes;
    if (b.audio->process(data) != host::kResultOk) std::abort();
    data.inputEvents = &none;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.audio->process(data));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ProcessThroughObject256);

void BM_OwnerRenderBlockAlone256(benchmark::State& state) {
    Bench b;
    synth_host::Owner& owner = *b.block->data.owner;
    auto prepared = owner.prepare_current_state();
    if (!prepared || !owner.install(std::move(prepared).value(), {kFrames, 48000.0f})) std::abort();
    std::vector<float> left(kFrames), right(kFrames);
    testing::ScriptedEventList notes(eight_notes()), none;
    auto as_list = [](testing::ScriptedEventList& l) {
        return reinterpret_cast<vst::IEventList*>(static_cast<void*>(static_cast<host::IEventList*>(&l)));
    };
    auto first = HostBlockInput::create(nullptr, as_list(notes), nullptr);
    if (!first || !owner.render_block(left, right, *first)) std::abort();
    const auto input = HostBlockInput::create(nullptr, as_list(none), nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(owner.render_block(left, right, *input));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OwnerRenderBlockAlone256);

void BM_GetStateTypical(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        testing::MemoryStream stream;
        benchmark::DoNotOptimize(b.component->getState(&stream));
    }
}
BENCHMARK(BM_GetStateTypical);

void BM_SetStateTypical(benchmark::State& state) {
    Bench b;
    testing::MemoryStream saved;
    if (b.component->getState(&saved) != host::kResultOk) std::abort();
    for (auto _ : state) {
        testing::MemoryStream stream(saved.bytes());
        benchmark::DoNotOptimize(b.component->setState(&stream));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * saved.bytes().size()));
}
BENCHMARK(BM_SetStateTypical);

// The default state grown by stereo sample assets of long PCM texts until it
// frames to `target` bytes or holds `points` PCM values, whichever comes
// first. A sound compiles with at most 2,097,152 sample points, which frame
// to about 31 MiB: no state of 60 MiB compiles.
std::vector<std::uint8_t> grown_state(Bench& b, std::size_t target, std::size_t points) {
    testing::MemoryStream saved;
    if (b.component->getState(&saved) != host::kResultOk) std::abort();
    const std::vector<std::uint8_t>& framed = saved.bytes();
    auto state = synth_host::parse_host_state(
        std::string_view(reinterpret_cast<const char*>(framed.data()) + 4, framed.size() - 4));
    if (!state) std::abort();
    // Each sample's size is chosen from the bytes a PCM value took so far,
    // so the document stays below its 64 MiB limit.
    std::size_t size = framed.size();
    double per_value = 12.0;
    for (std::uint32_t id = 1; size < target && points > 0; ++id) {
        const auto wanted = static_cast<std::size_t>(static_cast<double>(target - size) / per_value) + 1024;
        synth::SampleSpec sample;
        sample.id = id;
        sample.channels = 2;
        sample.pcm.resize(std::min({synth::kMaxSamplePcmValues, points, wanted}) & ~std::size_t{1});
        for (std::size_t i = 0; i < sample.pcm.size(); ++i)
            sample.pcm[i] = -1.23456789e-30f * static_cast<float>((i % 7) + 1) / 7.0f;
        const std::size_t values = sample.pcm.size();
        points -= values;
        state->patch.samples.push_back(std::move(sample));
        auto text = state->write_json();
        if (!text) std::abort();
        per_value = static_cast<double>(text->size() + 4 - size) / static_cast<double>(values);
        size = text->size() + 4;
    }
    const std::string text = state->write_json().value();
    const auto n = static_cast<std::uint32_t>(text.size());
    std::vector<std::uint8_t> bytes(4 + text.size());
    for (std::size_t k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint8_t>(n >> (8 * k));
    std::copy(text.begin(), text.end(), bytes.begin() + 4);
    return bytes;
}

constexpr std::size_t k60MiB = 60u << 20;

// The largest state that compiles, applied first so getState writes it.
std::vector<std::uint8_t> largest_compilable(Bench& b) {
    std::vector<std::uint8_t> bytes = grown_state(b, k60MiB, synth::kMaxSamplePcmValues);
    testing::MemoryStream stream(bytes);
    if (b.component->setState(&stream) != host::kResultOk) std::abort();
    return bytes;
}

void BM_GetStateLargestCompilable(benchmark::State& state) {
    Bench b;
    const std::vector<std::uint8_t> bytes = largest_compilable(b);
    for (auto _ : state) {
        testing::MemoryStream stream;
        benchmark::DoNotOptimize(b.component->getState(&stream));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["MiB"] = static_cast<double>(bytes.size()) / (1u << 20);
}
BENCHMARK(BM_GetStateLargestCompilable)->Unit(benchmark::kMillisecond);

void BM_SetStateLargestCompilable(benchmark::State& state) {
    Bench b;
    const std::vector<std::uint8_t> bytes = largest_compilable(b);
    for (auto _ : state) {
        testing::MemoryStream stream(bytes);
        benchmark::DoNotOptimize(b.component->setState(&stream));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["MiB"] = static_cast<double>(bytes.size()) / (1u << 20);
}
BENCHMARK(BM_SetStateLargestCompilable)->Unit(benchmark::kMillisecond);

// A 60 MiB stream: read, parsed and checked, then refused where its sound is
// compiled; the state stays as it was.
void BM_SetState60MiBRefusedAtCompilation(benchmark::State& state) {
    Bench b;
    const std::vector<std::uint8_t> bytes = grown_state(b, k60MiB, SIZE_MAX);
    for (auto _ : state) {
        testing::MemoryStream stream(bytes);
        if (b.component->setState(&stream) == host::kResultOk) std::abort();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["MiB"] = static_cast<double>(bytes.size()) / (1u << 20);
}
BENCHMARK(BM_SetState60MiBRefusedAtCompilation)->Unit(benchmark::kMillisecond);

// The peer: the same 60 MiB text only parsed and checked as a host state,
// with no stream, compilation or installation.
void BM_ParseState60MiBOnly(benchmark::State& state) {
    Bench b;
    const std::vector<std::uint8_t> bytes = grown_state(b, k60MiB, SIZE_MAX);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + 4, bytes.size() - 4);
    for (auto _ : state) benchmark::DoNotOptimize(synth_host::parse_host_state(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseState60MiBOnly)->Unit(benchmark::kMillisecond);

}  // namespace
