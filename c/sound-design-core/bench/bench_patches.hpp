// Patches of a chosen size for the sound-design benchmarks.
#pragma once

#include <string>

#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::sound_design::bench {

inline synth::NodeSpec node(std::uint32_t id, synth::NodeKind kind) {
    synth::NodeSpec n;
    n.id = synth::NodeId{id};
    n.kind = kind;
    return n;
}

// An output and `nodes` − 1 oscillators feeding it, with a sample of `frames`
// frames to give the text its size.
inline synth::Patch patch_of(std::uint32_t nodes, std::size_t frames, std::string name) {
    synth::Patch p;
    p.name = std::move(name);
    p.nodes.push_back(node(0, synth::NodeKind(synth::NodeKindCode::Output)));
    for (std::uint32_t i = 1; i < nodes; ++i) {
        p.nodes.push_back(node(i, synth::NodeKind::oscillator(synth::OscillatorWaveform::Saw)));
        p.cables.push_back(synth::Cable{synth::Endpoint{synth::NodeId{i}, 0}, synth::Endpoint{synth::NodeId{0}, 0},
                                        synth::MappingValue::binary32(0.5f), synth::MappingValue::binary32(0.0f)});
    }
    if (frames > 0) {
        synth::SampleSpec sample;
        sample.id = 1;
        sample.pcm.assign(frames, 0.25f);
        p.samples.push_back(std::move(sample));
    }
    return p;
}

inline CompiledPatchHandle compile(const synth::Patch& patch) {
    return synth::compile::compile_patch(patch, nullptr, nullptr).value();
}

inline std::size_t text_size(const synth::Patch& patch) { return synth::patch_to_json(patch).value().size(); }

}  // namespace orrin::sound_design::bench
