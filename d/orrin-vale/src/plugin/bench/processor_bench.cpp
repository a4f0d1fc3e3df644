// The processor's own cost around the block render: `process` of 256 frames
// through the object (argument checks, try-lock, host input, capture,
// silence scan) beside the peer, the session owner's render_block alone on
// the same sound with the same held notes. And the state round trip of a
// typical state: getState and setState through memory streams.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "orrin/plugin/component/input/block_input.hpp"
#include "orrin/plugin/processor/processor.hpp"
#include "orrin/plugin/testing/host_kit.hpp"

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

}  // namespace
