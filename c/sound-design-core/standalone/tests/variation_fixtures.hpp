// A sound with the parameter shapes variations care about, and requests on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../../tests/sound_fixtures.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/sound_design/variation/request/request.hpp"

namespace orrin::sound_design::testing {

using synth::ParameterCode;
using synth::ParameterId;

// Saw 1 and coloured noise 2 into ladder 4 (Hz, logarithmic), through gain 5
// to output 0; `wide` stores every node's values in binary64.
inline synth::Patch variation_patch(bool wide = false) {
    synth::Patch p;
    p.name = "variation";
    // Ids skip 3, so position and id part from the fourth node on: nodes[3] has id 4 and nodes[4]
    // has id 5. Tests use id 3 as a module that does not exist.
    p.nodes.push_back(node(0, NodeKind(synth::NodeKindCode::Output)));
    p.nodes.push_back(node(1, NodeKind::oscillator(synth::OscillatorWaveform::Saw)));
    p.nodes.push_back(node(2, NodeKind::colored_noise(4)));
    p.nodes.push_back(node(4, NodeKind::ladder_filter(synth::LadderMode::Lowpass)));
    p.nodes.push_back(node(5, NodeKind(synth::NodeKindCode::Vca)));
    if (wide) {
        p.schema_version = 41;
        p.control_precision = synth::ControlPrecision::Precise;
        p.parameter_precision = synth::ParameterPrecision::Binary64;
        p.signal_precision = synth::PrecisionLaw::Binary64;
        p.target_precision = synth::PrecisionLaw::Binary64;
        // This replaces the whole value store of each node, so it has to run before the two set
        // calls below, or their values would be lost.
        for (auto& n : p.nodes) n.parameters = synth::ParameterValues(synth::MapPrecision::Binary64);
    }
    // Indexed by position, so this is the gain node with id 5. Cutoff, resonance and the random
    // seed are left unset and resolve to their defaults.
    p.nodes[4].parameters.set(ParameterId(ParameterCode::Gain), synth::MappingValue::binary32(0.75f));
    p.nodes[1].parameters.set(ParameterId(ParameterCode::Fine), synth::MappingValue::binary32(10.0f));
    p.cables = {cable(1, 4), cable(2, 4), cable(4, 5), cable(5, 0)};
    p.output = NodeId{0};
    return p;
}

inline Target target(std::uint32_t node, ParameterCode code, float minimum, float maximum) {
    return Target{synth::ParameterKey{NodeId{node}, ParameterId(code)}, minimum, maximum};
}

// Every parameter shape: linear, integer, logarithmic Hz.
inline VariationRequest variation_request(std::uint8_t candidates = 8, float amount = 0.5f) {
    VariationRequest r;
    r.seed = 0x5eed'0001;
    r.amount = amount;
    r.candidates = candidates;
    r.sample_rate = 48'000;
    // Listed out of node order (4, 1, 2, 5, 4) so that sorting by the validator shows. The bounds
    // enclose the stored values, 10 for Fine and 0.75 for Gain, which an amount below 1 requires.
    r.targets = {
        target(4, ParameterCode::Cutoff, 200.0f, 8000.0f),   target(1, ParameterCode::Fine, -50.0f, 50.0f),
        target(2, ParameterCode::RandomSeed, 0.0f, 1000.0f), target(5, ParameterCode::Gain, 0.25f, 2.0f),
        target(4, ParameterCode::Resonance, 0.0f, 1.0f),
    };
    return r;
}

// The patch is opened as a new session on each call, so edits in one test session do not reach
// another.
inline EditSession variation_session(const synth::Patch& patch = variation_patch()) {
    auto session = EditSession::from_patch(patch, 64, 134'217'728);
    if (!session) ADD_FAILURE() << session.error().message();
    return std::move(session).value();
}

}  // namespace orrin::sound_design::testing
