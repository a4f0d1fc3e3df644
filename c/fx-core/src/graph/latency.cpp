/*
 * Works out how far each node's output lags and how much each input must be delayed so that the
 * signals meeting at a node line up. The plan follows the compiled graph's order, adding each
 * node's own latency to that of its slowest input; its delays can then be turned into a byte
 * count.
 */
#include "orrin/fx/graph/latency.hpp"

#include <algorithm>

namespace orrin::fx {

bool has_latency_bearing_nodes(const EffectDocument& document) noexcept {
    return std::any_of(document.nodes.begin(), document.nodes.end(),
                       [](const EffectNodeSpec& node) { return effect_kind_latency(node.kind) != 0; });
}

LatencyPlan plan_latency_compensation(const EffectDocument& document, const CompiledEffectGraph& graph) {
    LatencyPlan plan;
    // Without latency nothing can be misaligned, so the plan keeps an empty delay list instead of
    // one entry per node.
    if (!has_latency_bearing_nodes(document)) return plan;
    const std::size_t count = document.nodes.size();
    std::vector<std::uint64_t> latency(count, 0);
    plan.delays.resize(count);
    // Sources must come before their consumers in this order, since latency[in.source] is read as
    // final.
    for (const std::size_t node : graph.order) {
        const std::vector<ResolvedInput>& inputs = graph.inputs[node];
        std::uint64_t slowest = 0;
        for (const ResolvedInput& in : inputs) slowest = std::max(slowest, latency[in.source]);
        const bool aligned = std::all_of(inputs.begin(), inputs.end(),
                                         [&](const ResolvedInput& in) { return latency[in.source] == slowest; });
        // An empty list means no compensation. If a Gain at 0 and a Saturation at 42 feed a Mixer,
        // its list is {42, 0} in input order and its latency is 42. A node without inputs counts
        // as aligned.
        if (!aligned) {
            std::vector<std::uint64_t>& delays = plan.delays[node];
            delays.reserve(inputs.size());
            for (const ResolvedInput& in : inputs) delays.push_back(slowest - latency[in.source]);
        }
        latency[node] = slowest + effect_kind_latency(document.nodes[node].kind);
    }
    plan.output_latency = latency[graph.output];
    return plan;
}

Result<std::uint64_t, EffectGraphError> compensation_delay_bytes(const LatencyPlan& plan) {
    // Keeps the final product within 64 bits: this many frames times 8 is 2^63 - 8. Comparing with
    // the remaining room, rather than adding first, keeps the sum from wrapping.
    constexpr std::uint64_t kMaxFrames = (std::uint64_t{1} << 60) - 1;
    std::uint64_t frames = 0;
    for (const std::vector<std::uint64_t>& list : plan.delays) {
        for (const std::uint64_t d : list) {
            if (d > kMaxFrames - frames) {
                return fail(EffectGraphError::storage_layout(dsp::StorageLayoutError::CapacityOverflow));
            }
            frames += d;
        }
    }
    return frames * 8;
}

Result<std::uint64_t, EffectGraphError> effect_graph_latency(const EffectDocument& document) {
    ORRIN_ASSIGN_OR_RETURN(const CompiledEffectGraph graph, compile_effect_graph(document));
    return plan_latency_compensation(document, graph).output_latency;
}

}  // namespace orrin::fx
