#include "orrin/synth_host/runtime/owner/mappings.hpp"

#include <bit>
#include <cstdint>

#include "orrin/fx/graph/descriptor.hpp"

namespace orrin::synth_host {

namespace {

bool same_inputs(const fx::EffectNodeSpec& a, const fx::EffectNodeSpec& b) noexcept {
    if (a.inputs.size() != b.inputs.size()) return false;
    for (std::size_t i = 0; i < a.inputs.size(); ++i) {
        if (a.inputs[i].source != b.inputs[i].source) return false;
        if (std::bit_cast<std::uint64_t>(a.inputs[i].gain) != std::bit_cast<std::uint64_t>(b.inputs[i].gain)) {
            return false;
        }
    }
    return true;
}

bool same_topology(const fx::EffectDocument& a, const fx::EffectDocument& b) noexcept {
    if (a.schema_version != b.schema_version || a.output != b.output || a.nodes.size() != b.nodes.size()) return false;
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        const fx::EffectNodeSpec& x = a.nodes[i];
        const fx::EffectNodeSpec& y = b.nodes[i];
        if (x.id != y.id || !(x.kind == y.kind) || !same_inputs(x, y)) return false;
    }
    return true;
}

}  // namespace

Result<std::vector<synth::command::EffectParameter>, HostStateError> output_effect_deltas(
    const fx::EffectDocument& current, const fx::EffectDocument& candidate, float sample_rate) {
    if (!same_topology(current, candidate)) return refuse_host_state(kMappingTopologyChanged);
    std::vector<synth::command::EffectParameter> commands;
    for (std::size_t i = 0; i < current.nodes.size(); ++i) {
        const fx::EffectNodeSpec& old_node = current.nodes[i];
        const fx::EffectNodeSpec& new_node = candidate.nodes[i];
        for (const fx::EffectParameterDescriptor& d : fx::effect_parameter_descriptors(old_node.kind)) {
            const double before = old_node.parameter_value(d.parameter).value_or(d.default_value);
            const double after = new_node.parameter_value(d.parameter).value_or(d.default_value);
            if (before == after) continue;
            const auto value = d.clamp_at_rate(after, sample_rate);
            if (!value) return refuse_host_state(kInvalidMappingEffectParameter);
            commands.push_back({synth::EffectBus::master(), {new_node.id, d.parameter}, *value});
        }
    }
    return commands;
}

}  // namespace orrin::synth_host
