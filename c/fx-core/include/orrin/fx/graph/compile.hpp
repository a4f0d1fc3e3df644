// The gate every effect document passes: schema versions, limits, kind
// fields, parameters against their descriptors, connections and the
// processing order (Kahn's algorithm, smallest node id first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/document.hpp"

namespace orrin::fx {

inline constexpr std::size_t kMaxEffectNodes = 64;
inline constexpr std::size_t kMaxEffectConnections = 256;
inline constexpr double kMaxConnectionGain = 4.0;

struct ResolvedInput {
    std::size_t source = 0;  // node index
    double gain = 0.0;
    friend bool operator==(const ResolvedInput&, const ResolvedInput&) = default;
};

struct CompiledEffectGraph {
    std::vector<std::size_t> order;                  // node indices in processing order
    std::vector<std::vector<ResolvedInput>> inputs;  // per node, in document order
    std::size_t output = 0;                          // node index
};

Result<CompiledEffectGraph, EffectGraphError> compile_effect_graph(const EffectDocument& document);

// Whether `version` is one the format accepts (1..=3, 5..=18).
bool effect_schema_supported(std::uint32_t version) noexcept;

// The largest of the kind's version and the versions of the node's keys.
std::uint32_t effect_node_required_version(const EffectNodeSpec& node) noexcept;

}  // namespace orrin::fx
