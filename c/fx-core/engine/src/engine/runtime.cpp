/*
 * Forwards the engine's effect calls to the graph held in graph_. Comparing runtimes or moving
 * state between them needs the other side's graph, so those methods first check that it is the
 * same class.
 */
#include "orrin/fx/engine/runtime.hpp"

#include "orrin/fx/engine/layout.hpp"
#include "orrin/fx/graph/processing.hpp"

namespace orrin::fx {

synth::StereoSample GraphEffectRuntime::process(float left, float right) noexcept {
    const StereoFrame out = process_effect_block(graph_, left, right);
    return {out.left, out.right};
}

void GraphEffectRuntime::process_run(std::span<float> left, std::span<float> right) noexcept {
    process_effect_run(graph_, left, right);
}

// The error is reduced to false, as for NaN, an absent node or a parameter the node's kind lacks.
bool GraphEffectRuntime::set_parameter_target(std::uint32_t node, EffectParameter parameter, double value) noexcept {
    return set_effect_parameter_target(graph_, node, parameter, value).has_value();
}

std::optional<double> GraphEffectRuntime::clamp_parameter(std::uint32_t node, EffectParameter parameter,
                                                          double value) const noexcept {
    return clamp_effect_parameter(graph_, node, parameter, value);
}

bool GraphEffectRuntime::compatible_with(const synth::EffectRuntime& running) const noexcept {
    // The pointer form of the cast gives null for another implementation instead of throwing,
    // which a noexcept method could not survive.
    const auto* other = dynamic_cast<const GraphEffectRuntime*>(&running);
    return other != nullptr && effect_runtimes_compatible(graph_, other->graph_);
}

void GraphEffectRuntime::take_state(synth::EffectRuntime& running) noexcept {
    // The source is not const because a transfer empties it.
    if (auto* other = dynamic_cast<GraphEffectRuntime*>(&running)) transfer_effect_state(graph_, other->graph_);
}

bool GraphEffectRuntime::matches(const synth::EffectGraphLayout& graph) const noexcept {
    // The decoder is passed along so that stored kind bytes can be compared with the graph's own
    // kinds.
    return effect_runtime_matches_nodes(graph_, graph.schema_version, graph.output,
                                        std::span<const synth::EffectNodeLayout>(graph.nodes), effect_layout_node_kind);
}

}  // namespace orrin::fx
