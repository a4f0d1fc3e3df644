// Small sounds for the replacement tests: the warm poly patch with an extra
// LFO (node 50), optionally a second one (node 51), and an output chain of one
// echo (node 1) whose capacity sets its delay law's maximum.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/state/replacement.hpp"

namespace orrin::synth_host {

inline synth::NodeSpec extra_lfo(std::uint32_t id) {
    synth::NodeSpec node;
    node.id = synth::NodeId{id};
    node.kind = synth::NodeKind::lfo(synth::LfoShape::Sine);
    return node;
}

// Describes a sound by its differences from the warm poly patch. Each call to patch() builds a
// fresh value, so shapes can be varied and compiled independently of one another.
struct SoundShape {
    bool first_lfo = true;
    bool second_lfo = false;
    bool binary64_mapping = false;
    std::uint8_t additive_nodes = 0;  // 64-partial additive nodes from id 100

    synth::Patch patch() const {
        synth::Patch p = synth::presets::warm_poly();
        if (first_lfo) p.nodes.push_back(extra_lfo(50));
        if (second_lfo) p.nodes.push_back(extra_lfo(51));
        // Ids count up from 100, so two additive nodes become 100 and 101 and stay clear of the
        // LFOs at 50 and 51.
        for (std::uint8_t i = 0; i < additive_nodes; ++i) {
            synth::NodeSpec node;
            node.id = synth::NodeId{100u + i};
            node.kind = synth::NodeKind::additive(64);
            p.nodes.push_back(node);
        }
        if (binary64_mapping) {
            // The flag moves schema, signal and parameter precision to binary64 together with the
            // mapping, so it changes several laws of the sound at once.
            p.schema_version = synth::kNewestPatchSchema;
            p.signal_precision = synth::PrecisionLaw::Binary64;
            p.parameter_precision = synth::ParameterPrecision::Binary64;
            p.set_mapping_precision(true);
        }
        return p;
    }
};

inline CompiledPatchHandle compiled_sound(const synth::Patch& patch) {
    auto program = synth::compile::compile_patch(patch, nullptr, nullptr);
    // Puts the compiler's message into the test log; value() below expects a program to be
    // present.
    if (!program) ADD_FAILURE() << program.error().message();
    return std::move(program).value();
}

inline fx::EffectDocument echo_chain(float capacity_ms) {
    fx::EffectDocument effects;
    // Input 0 is the signal entering the chain rather than a node, and the output set below has to
    // name this node's id, 1.
    effects.nodes.push_back(fx::EffectNodeSpec(1, fx::EffectKind::echo(capacity_ms)).with_input(0, 1.0));
    effects.output = 1;
    return effects;
}

inline PreparedState initial_of(const SoundShape& shape) {
    auto initial = initial_host_state(compiled_sound(shape.patch()));
    if (!initial) ADD_FAILURE() << initial.error().message();
    return std::move(initial).value();
}

// Returns the result unopened, so a caller can check a refusal as well as a success. The shape is
// compiled anew on each call.
inline Result<PreparedState, HostStateError> rebuild(const PreparedState& current, const SoundShape& shape,
                                                     const fx::EffectDocument& effects,
                                                     const BindingSelection& selection) {
    return ReplacementDocument::build(current, compiled_sound(shape.patch()), effects, selection);
}

inline std::optional<std::uint16_t> slot_of(const State& state, const HostTarget& target) {
    // The target is wrapped in an optional to match the element type, so vacant slots never
    // compare equal. The offset found is the slot number itself.
    const auto at = std::find(state.bindings.begin(), state.bindings.end(), std::optional<HostTarget>(target));
    if (at == state.bindings.end()) return std::nullopt;
    return static_cast<std::uint16_t>(at - state.bindings.begin());
}

// The result points into the given list, so it is valid only as long as that list lives and is not
// changed. A target without an entry gives null.
inline const RetiredBinding* entry_of(const std::vector<RetiredBinding>& list, const HostTarget& target) {
    const auto at = std::find_if(list.begin(), list.end(), [&](const RetiredBinding& b) { return b.target == target; });
    return at == list.end() ? nullptr : &*at;
}

}  // namespace orrin::synth_host
