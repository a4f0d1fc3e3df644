/*
 * Times finding the parameter changes between two nearly equal documents, once for a patch and
 * once for an effect chain. Each benchmark copies a base, changes one value and hands both to its
 * delta function. Building, compiling and digesting all come before the timed loop, so only the
 * comparison is measured.
 */
#include <benchmark/benchmark.h>

#include "bench_patches.hpp"
#include "orrin/sound_design/session/editing/delta.hpp"

namespace orrin::sound_design {
namespace {

using namespace bench;

const synth::ParameterId kCutoff{synth::ParameterCode::Cutoff};

// An oscillator through a series of `nodes` − 2 low-pass filters into the output.
synth::Patch filter_series(std::uint32_t nodes) {
    synth::Patch p = patch_of(2, 0, "filters");
    // patch_of wires oscillator 1 straight to the output; left in place, that cable would also let
    // the oscillator bypass the filters.
    p.cables.clear();
    std::uint32_t previous = 1;
    for (std::uint32_t id = 2; id < nodes; ++id) {
        p.nodes.push_back(node(id, synth::NodeKind::filter(synth::FilterMode::Lowpass)));
        p.cables.push_back(synth::Cable{synth::Endpoint{synth::NodeId{previous}, 0},
                                        synth::Endpoint{synth::NodeId{id}, 0}, synth::MappingValue::binary32(1.0f),
                                        synth::MappingValue::binary32(0.0f)});
        previous = id;
    }
    p.cables.push_back(synth::Cable{synth::Endpoint{synth::NodeId{previous}, 0}, synth::Endpoint{synth::NodeId{0}, 0},
                                    synth::MappingValue::binary32(1.0f), synth::MappingValue::binary32(0.0f)});
    return p;
}

// One moved cutoff in the middle of a 128-node patch.
void BM_PatchParameterDelta(benchmark::State& state) {
    const synth::Patch base = filter_series(128);
    synth::Patch moved = base;
    // Nodes are appended in id order from output 0, so index and id agree: nodes[64] is filter 64,
    // with 62 filters before it and 63 after.
    moved.nodes[64].parameters.set(kCutoff, synth::MappingValue::binary32(700.0f));
    const SoundDocument running = document_digest_of(compile(base)).value();
    const SoundDocument updated = document_digest_of(compile(moved)).value();
    for (auto _ : state) {
        benchmark::DoNotOptimize(patch_parameter_delta(running, updated));
    }
}
BENCHMARK(BM_PatchParameterDelta);

// One moved gain level in a chain of Input and 15 gain stages.
void BM_EffectParameterDelta(benchmark::State& state) {
    fx::EffectDocument running;
    for (std::uint32_t id = 1; id < 16; ++id) {
        running.nodes.push_back(fx::EffectNodeSpec(id, fx::EffectKind::plain(fx::EffectKindCode::Gain))
                                    .with_parameter(fx::EffectParameter::Level, 0.5)
                                    .with_input(id - 1, 1.0));
    }
    running.output = 15;
    fx::EffectDocument updated = running;
    // Ids start at 1 because 0 is the chain's input, so nodes[8] is gain 9.
    updated.nodes[8].parameters[fx::EffectParameter::Level] = 0.75;
    for (auto _ : state) {
        benchmark::DoNotOptimize(effect_parameter_delta(running, updated));
    }
}
BENCHMARK(BM_EffectParameterDelta);

}  // namespace
}  // namespace orrin::sound_design
