// Voice-samples per second on one core of a small modular patch (saw, filter,
// envelope, output) played by the modular instrument at 48 kHz, with 1, 16
// and 64 voices sounding, at render qualities x1, x2 and x4, in 256-frame
// blocks.
#include <benchmark/benchmark.h>

#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"

namespace {

using namespace orrin::synth;

constexpr std::size_t kBlock = 256;

// Parses the patch, compiles it and builds an instrument for up to 64 voices. A patch that fails
// to parse or compile gives null, which the caller must test before use.
std::unique_ptr<ModularInstrument> instrument(RenderQuality quality) {
    auto patch = validated_patch_from_json(
        R"({"schema_version":46,"name":"bench","nodes":[)"
        R"({"id":1,"kind":{"type":"oscillator","waveform":"saw"},"parameters":{}},)"
        R"({"id":2,"kind":{"type":"filter","mode":"lowpass"},"parameters":{}},)"
        R"({"id":3,"kind":{"type":"envelope"},"parameters":{}},)"
        R"({"id":4,"kind":{"type":"output"},"parameters":{}}],)"
        R"("cables":[{"from":{"node":1,"port":0},"to":{"node":2,"port":0},"scale":1.0,"offset":0.0},)"
        R"({"from":{"node":2,"port":0},"to":{"node":4,"port":0},"scale":1.0,"offset":0.0}],"output":4,)"
        R"("voice":{"envelope":{"attack_ms":5,"decay_ms":150,"sustain":1,"release_ms":250},)"
        R"("velocity_amount":1,"gain":1}})");
    if (!patch) return nullptr;
    // The quality has to be set before compiling, because the program is made from the patch as it
    // stands at that call.
    patch->quality = quality;
    auto program = compile::compile_patch(*patch, nullptr, nullptr);
    if (!program) return nullptr;
    return ModularInstrument::build(*program, 64, 48000.0f);
}

void BM_ModularVoices(benchmark::State& state) {
    const auto quality = static_cast<RenderQuality>(state.range(1));
    auto inst = instrument(quality);
    if (!inst) {
        // SkipWithError does not leave the function, so the return is needed to keep the null
        // instrument from being used below.
        state.SkipWithError("the bench patch does not compile");
        return;
    }
    const auto voices = static_cast<std::size_t>(state.range(0));
    // The voice envelope in the patch sustains at 1 and no note is released, so these voices
    // should still sound at the end.
    for (std::size_t v = 0; v < voices; ++v) inst->note_on(static_cast<std::uint8_t>(30 + v), 0.0f, 0.8f);
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state) {
        inst->render(left, right);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    // The rate assumes the full voice count, so a run that lost a voice is marked as an error.
    if (inst->active_voice_count() != voices) state.SkipWithError("a voice stopped sounding");
    // Counts output frames times voices, leaving out the quality factor, so a drop from x1 to x4
    // shows the whole price of oversampling.
    state.counters["voice_samples_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBlock * voices), benchmark::Counter::kIsRate);
}

// Makes nine rows, three voice counts by three qualities. The order of the lists must match
// range(0) and range(1) above.
BENCHMARK(BM_ModularVoices)->ArgsProduct({{1, 16, 64}, {0, 1, 2}})->ArgNames({"voices", "quality"});

}  // namespace
