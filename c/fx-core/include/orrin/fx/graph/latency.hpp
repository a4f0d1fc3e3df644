// Latency compensation: the frames each node delays its output behind its
// input, and for every node whose inputs arrive out of step, the whole-frame
// delays that align them to the slowest.
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/compile.hpp"
#include "orrin/fx/graph/document.hpp"

namespace orrin::fx {

struct LatencyPlan {
    // Without latency-bearing nodes, none at all; else one list per node in
    // document order, empty or one delay per input in input order.
    std::vector<std::vector<std::uint64_t>> delays;
    std::uint64_t output_latency = 0;
    friend bool operator==(const LatencyPlan&, const LatencyPlan&) = default;
};

// A node of a kind with its own latency: saturation, harmonic drive,
// true-peak limiter, an expander looking ahead.
bool has_latency_bearing_nodes(const EffectDocument& document) noexcept;

// `graph` is the document's compiled graph.
LatencyPlan plan_latency_compensation(const EffectDocument& document, const CompiledEffectGraph& graph);

// 8 bytes per frame of every delay; CapacityOverflow beyond 2^60 - 1 frames.
Result<std::uint64_t, EffectGraphError> compensation_delay_bytes(const LatencyPlan& plan);

// The output latency in frames, or the document's compile error.
Result<std::uint64_t, EffectGraphError> effect_graph_latency(const EffectDocument& document);

}  // namespace orrin::fx
