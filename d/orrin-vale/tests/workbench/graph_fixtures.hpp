// Small patches for the graph canvas tests: modules by id and kind, cables
// and modulation routes between them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::vale::workbench::testing {

using synth::NodeKind;
using synth::NodeKindCode;
using synth::ParameterCode;
using synth::ParameterId;

inline const ParameterId kCutoff(ParameterCode::Cutoff);
inline const ParameterId kResonance(ParameterCode::Resonance);

// Fields other than the id and the kind keep the defaults of NodeSpec.
inline synth::NodeSpec module(std::uint32_t id, NodeKind kind) {
    synth::NodeSpec n;
    n.id = synth::NodeId{id};
    n.kind = kind;
    return n;
}

inline NodeKind oscillator() { return NodeKind::oscillator(synth::OscillatorWaveform::Saw); }  // 4 in, 1 out
inline NodeKind lowpass() { return NodeKind::filter(synth::FilterMode::Lowpass); }             // 3 in, 1 out
inline NodeKind lfo() { return NodeKind::lfo(synth::LfoShape::Sine); }                         // 0 in, 1 out
inline NodeKind output() { return NodeKind(NodeKindCode::Output); }
inline NodeKind trigger_delay() { return NodeKind::trigger_delay(1); }        // 5 in, 5 out
inline NodeKind sample_hold() { return NodeKind(NodeKindCode::SampleHold); }  // no parameter

// The source comes first: module and output, then module and input. Nothing here checks that they
// exist, so a test can also build a cable that leads nowhere.
inline synth::Cable cable(std::uint32_t from, std::uint8_t out, std::uint32_t to, std::uint8_t in) {
    return synth::Cable{synth::Endpoint{synth::NodeId{from}, out}, synth::Endpoint{synth::NodeId{to}, in}};
}
// Scale and offset are not given and keep their defaults; a test that depends on the depth sets
// them on the result.
inline synth::ParameterModulation route(std::uint32_t from, std::uint8_t out, std::uint32_t to, ParameterId parameter) {
    return synth::ParameterModulation{synth::Endpoint{synth::NodeId{from}, out},
                                      synth::ParameterKey{synth::NodeId{to}, parameter}};
}

// Nodes keep the order of the list, and ids are taken as they are, repeats included. Cables and
// routes start empty; the caller adds them afterwards, naming modules by the ids given here.
inline synth::Patch patch_of(std::initializer_list<std::pair<std::uint32_t, NodeKind>> modules) {
    synth::Patch p;
    p.name = "graph";
    for (const auto& [id, kind] : modules) p.nodes.push_back(module(id, kind));
    return p;
}

}  // namespace orrin::vale::workbench::testing
