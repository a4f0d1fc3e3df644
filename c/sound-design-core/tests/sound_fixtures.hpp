// Small patches and the sounds made of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/modular/compile/compile.hpp"

namespace orrin::sound_design::testing {

using synth::NodeId;
using synth::NodeKind;
using synth::Patch;

inline synth::NodeSpec node(std::uint32_t id, NodeKind kind) {
    synth::NodeSpec n;
    n.id = NodeId{id};
    n.kind = kind;
    return n;
}

// Joins port 0 to port 0 without checking that either node exists, which lets a test build a cable
// from a missing node. Both mapping values are binary32.
inline synth::Cable cable(std::uint32_t from, std::uint32_t to) {
    return synth::Cable{synth::Endpoint{NodeId{from}, 0}, synth::Endpoint{NodeId{to}, 0},
                        synth::MappingValue::binary32(0.5f), synth::MappingValue::binary32(0.0f)};
}

// Oscillators 1..oscillators summed into output 0; `name` tells sounds apart.
inline Patch small_patch(std::string name = "small", std::uint32_t oscillators = 1) {
    Patch p;
    p.name = std::move(name);
    p.nodes.push_back(node(0, NodeKind(synth::NodeKindCode::Output)));
    // Ids start at 1 because 0 is the output. Cable i - 1 belongs to oscillator i: with two
    // oscillators, cable 1 runs from node 2.
    for (std::uint32_t i = 1; i <= oscillators; ++i) {
        p.nodes.push_back(node(i, NodeKind::oscillator(synth::OscillatorWaveform::Saw)));
        p.cables.push_back(cable(i, 0));
    }
    p.output = NodeId{0};
    return p;
}

inline CompiledPatchHandle compiled(const Patch& patch, const dsp::SynthesisBudget* budget = nullptr,
                                    synth::StreamIdentity stream = synth::kNoStream) {
    auto program = synth::compile::compile_patch(patch, nullptr, budget, stream);
    // ADD_FAILURE records the message without returning; the fatal gtest macros need a function
    // that returns void.
    if (!program) ADD_FAILURE() << program.error().message();
    return std::move(program).value();
}

// Compiles the patch first, then joins it with the effects, so a patch error is reported by
// compiled() and an effect error here.
inline SoundDocument sound(const Patch& patch, fx::EffectDocument effects = fx::EffectDocument::pass_through()) {
    auto document = document_digest(compiled(patch), std::move(effects));
    if (!document) ADD_FAILURE() << document.error().message();
    return std::move(document).value();
}

// Input 0 feeding an echo 1, the output.
inline fx::EffectDocument echo_effects() {
    // A new document already contains input node 0, which puts the echo at nodes[1]. Tests rely on
    // that position and on the connection gain of 1.0.
    fx::EffectDocument doc;
    doc.nodes.push_back(fx::EffectNodeSpec(1, fx::EffectKind::echo(350.0f))
                            .with_parameter(fx::EffectParameter::DelayMs, 250.0)
                            .with_input(0, 1.0));
    doc.output = 1;
    return doc;
}

}  // namespace orrin::sound_design::testing
