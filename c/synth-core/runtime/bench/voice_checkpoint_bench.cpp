// Per-voice cost of a checkpoint copy and of a mapping install on a 32-node
// patch: a chain of 30 LFOs, each modulating the next one's rate, into an
// envelope and the output.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/mapping/install/apply.hpp"
#include "orrin/synth/modular/runtime/state/checkpoint.hpp"
#include "orrin/synth/voice/allocation/bank.hpp"

namespace {

using namespace orrin::synth;

// Builds a long modulation chain as JSON, compiles it, and uses it to time two per-voice
// operations. The depth argument only changes the scale of the modulations, so two programs made
// here share their nodes and cables and differ in that mapping. One benchmark copies a sounding
// voice into a separate checkpoint voice; the other keeps swapping the instrument between two such
// programs. A document that fails to compile throws with the compiler's message.
compile::CompiledPatchHandle chain(double depth) {
    std::string nodes;
    std::string modulations;
    for (int id = 1; id <= 30; ++id) {
        // Each entry ends in a comma because nodes 31 and 32 follow in the final text. Rates cycle
        // through 1 to 7: id 1 gets 2, id 6 gets 7 and id 7 gets 1.
        nodes += fmt::format(R"({{"id":{},"kind":{{"type":"lfo","shape":"triangle"}},"parameters":{{"rate":{}}}}},)",
                             id, 1 + id % 7);
        // LFO 30 has no successor to modulate, so there are 29 modulations. The comma goes before
        // every entry but the first, since nothing follows the last one in its array.
        if (id < 30) {
            modulations += fmt::format(
                R"({}{{"from":{{"node":{},"port":0}},"target":{{"node":{},"parameter":"rate"}},"scale":{},"offset":0.0}})",
                id == 1 ? "" : ",", id, id + 1, depth);
        }
    }
    const std::string text = fmt::format(
        R"({{"schema_version":46,"name":"chain","nodes":[{}{{"id":31,"kind":{{"type":"envelope"}},"parameters":{{}}}},)"
        R"({{"id":32,"kind":{{"type":"output"}},"parameters":{{}}}}],)"
        R"("cables":[{{"from":{{"node":30,"port":0}},"to":{{"node":31,"port":0}},"scale":1.0,"offset":0.0}},)"
        R"({{"from":{{"node":31,"port":0}},"to":{{"node":32,"port":0}},"scale":1.0,"offset":0.0}}],)"
        R"("modulations":[{}],"output":32,)"
        R"("voice":{{"envelope":{{"attack_ms":5,"decay_ms":150,"sustain":0.7,"release_ms":250}},)"
        R"("velocity_amount":1,"gain":1}}}})",
        nodes, modulations);
    auto program = compile_patch_json(text);
    if (!program) throw std::runtime_error(program.error().message());
    return *program;
}

std::unique_ptr<ModularInstrument> sounding(const compile::CompiledPatchHandle& program) {
    auto in = ModularInstrument::build(program, 1, 48000.0f);
    in->note_on(60, 0.0f, 0.8f);
    std::vector<float> l(256), r(256);
    // Rendering one block moves the voice on from its freshly struck state before anything is
    // copied or installed.
    in->render(l, r);
    return in;
}

void BM_CheckpointCopyPerVoice(benchmark::State& state) {
    const auto in = sounding(chain(2.0));
    const ModularVoice& live = in->voices().voice(0);
    // Built from the live voice's own program and resources, so source and destination of the copy
    // describe the same patch.
    ModularVoices checkpoints = ModularVoices::build(live.program, in->recipe(), live.resources);
    for (auto _ : state) benchmark::DoNotOptimize(modular_voice::copy_voice(checkpoints.voice(0), live));
    state.SetItemsProcessed(state.iterations());
}

// One voice, so the install's time is the per-voice cost; the continuation
// is consumed by its install, so the next one is prepared outside the timing.
void BM_MappingInstallPerVoice(benchmark::State& state) {
    const compile::CompiledPatchHandle programs[2] = {chain(2.0), chain(3.0)};
    const auto in = sounding(programs[0]);
    // Index of the program now installed. It has to match the instrument, because the next plan
    // starts from it.
    std::size_t from = 0;
    std::optional<PreparedMappingContinuation> c;
    for (auto _ : state) {
        state.PauseTiming();
        c.reset();  // gives back the replaced program outside the timing
        // Plans from the installed program to the other one: 0 to 1 first, then 1 to 0, so each
        // install is a real change of depth.
        auto plan = rebind_admission::plan(programs[from], programs[1 - from]);
        if (!plan) {
            state.SkipWithError("continuation refused");
            // Leaving the loop early is allowed because SkipWithError has already marked the run
            // as failed.
            break;
        }
        // Voice count, sample rate and the presence of staged storage are read from the instrument
        // itself, so the preparation fits the one that will receive it.
        auto staged = prepare_mapping_continuation(std::move(*plan), in->voices().size(), in->sample_rate(),
                                                   in->staged_storage() != nullptr);
        if (!staged) {
            state.SkipWithError("continuation not staged");
            break;
        }
        c.emplace(std::move(*staged));
        state.ResumeTiming();
        if (in->apply_mapping_continuation(*c) != MappingContinuationStatus::Accepted) {
            state.SkipWithError("install refused");
            break;
        }
        // Flipped only after an accepted install, which keeps the index in step with the
        // instrument.
        from = 1 - from;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_CheckpointCopyPerVoice);
BENCHMARK(BM_MappingInstallPerVoice);
