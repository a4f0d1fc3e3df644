// A small sound for the live bank and catalog tests: one VCA (node 1), one
// macro (0, "Brightness", 0.25) and an output chain of an input and a gain
// node (1), every slot vacant.
#pragma once

#include <algorithm>

#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::synth_host {

// Takes the first catalog row instead of naming a parameter, so tests that use it follow the
// catalog when its rows change.
inline const synth::ParameterDescriptor& vca_descriptor() {
    const auto rows = synth::parameter_catalog::descriptors(
        synth::parameter_catalog::key_of(synth::NodeKind(synth::NodeKindCode::Vca)));
    return rows.front();
}
inline ParameterKey vca_key() { return {synth::NodeId{1}, vca_descriptor().parameter}; }

// A parameter of another kind that the VCA's table lacks.
inline synth::ParameterId foreign_parameter() {
    // Walks the kinds in code order and returns the first parameter with no descriptor in the
    // VCA's table.
    const auto vca = synth::parameter_catalog::key_of(synth::NodeKind(synth::NodeKindCode::Vca));
    for (std::size_t code = 0; code < synth::parameter_catalog::kKindCount; ++code) {
        for (const auto& row : synth::parameter_catalog::descriptors({static_cast<synth::NodeKindCode>(code), 0})) {
            if (synth::parameter_catalog::descriptor(vca, row.parameter) == nullptr) return row.parameter;
        }
    }
    // Reached only if the VCA's table has every parameter seen in the walk. The result is then a
    // parameter the VCA supports, and tests that expect a refusal would fail.
    return vca_descriptor().parameter;
}

inline fx::EffectParameterDescriptor gain_descriptor() {
    return fx::effect_parameter_descriptors(fx::EffectKind::plain(fx::EffectKindCode::Gain)).front();
}
inline EffectParameterKey gain_key() { return {1, gain_descriptor().parameter}; }

// Returns a new state on each call, so a test can edit its copy freely. The ids used here must
// match `vca_key` and `gain_key`, which both name node 1.
inline State live_fixture_state() {
    State state;
    synth::NodeSpec vca;
    vca.id = synth::NodeId{1};
    vca.kind = synth::NodeKind(synth::NodeKindCode::Vca);
    state.patch.nodes.push_back(vca);
    synth::MacroSpec macro;
    macro.id = 0;
    macro.name = "Brightness";
    macro.value = synth::MappingValue::binary32(0.25f);
    state.patch.macros.push_back(macro);
    fx::EffectDocument effects;
    // The gain reads from node 0, the input that a new effect document already holds. Its
    // parameter is stored at the minimum, which is the current value the bank test expects.
    effects.nodes.push_back(fx::EffectNodeSpec(1, fx::EffectKind::plain(fx::EffectKindCode::Gain))
                                .with_input(0, 1.0)
                                .with_parameter(gain_descriptor().parameter, gain_descriptor().minimum));
    effects.output = 1;
    state.output_effects = effects;
    state.version = 7;
    // The bank accepts exactly 1024 bindings. Default entries are vacant, and `normalized_bits` is
    // kept at the same length.
    state.bindings.resize(1024);
    state.normalized_bits.resize(1024);
    return state;
}

}  // namespace orrin::synth_host
