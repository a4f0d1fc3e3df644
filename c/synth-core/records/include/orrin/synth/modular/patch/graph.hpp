// The records that make up a patch's graph: node entries, cables between node
// ports, parameter modulation routes and macros. Their JSON forms are in
// graph_json.hpp.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"

namespace orrin::synth {

// Identity of a node within its patch; a plain number in documents.
struct NodeId {
    std::uint32_t value = 0;
    friend constexpr auto operator<=>(NodeId, NodeId) = default;
};

// One port of a node: an output port in a cable's `from`, an input in its `to`.
struct Endpoint {
    NodeId node;
    std::uint8_t port = 0;
    friend constexpr bool operator==(Endpoint, Endpoint) = default;
};

struct Cable {
    Endpoint from;
    Endpoint to;
    MappingValue scale = MappingValue::binary32(1.0f);
    MappingValue offset = MappingValue::binary32(0.0f);
    friend bool operator==(const Cable&, const Cable&) = default;
};

// One parameter of one node.
struct ParameterKey {
    NodeId node;
    ParameterId parameter;
    friend constexpr bool operator==(ParameterKey, ParameterKey) = default;
};

struct ParameterModulation {
    Endpoint from;  // the output port whose signal modulates
    ParameterKey target;
    MappingValue scale = MappingValue::binary32(1.0f);
    MappingValue offset = MappingValue::binary32(0.0f);
    friend bool operator==(const ParameterModulation&, const ParameterModulation&) = default;
};

struct MacroRoute {
    ParameterKey target;
    MappingValue depth = MappingValue::binary32(0.0f);
    friend bool operator==(const MacroRoute&, const MacroRoute&) = default;
};

struct MacroSpec {
    std::uint32_t id = 0;
    std::string name;
    MappingValue value = MappingValue::binary32(0.0f);  // 0..=1
    std::vector<MacroRoute> routes;
    friend bool operator==(const MacroSpec&, const MacroSpec&) = default;
};

struct NodeSpec {
    NodeId id;
    NodeKind kind{NodeKindCode::Performance};
    std::optional<std::uint32_t> stochastic_identity;
    std::optional<SyncFilter> sync_filter;
    PhaseSourceLaw phase_source_law = PhaseSourceLaw::LegacyPoint;
    AccuracyLaw lfo_phase_law = AccuracyLaw::LegacyF32;
    AccuracyLaw oscillator_phase_law = AccuracyLaw::LegacyF32;
    PrecisionLaw oscillator_tuning_law = PrecisionLaw::LegacyF32;
    Numerics oscillator_precision = Numerics::Original;
    AccuracyLaw envelope_law = AccuracyLaw::LegacyF32;
    FilterNumerics filter_numerics = FilterNumerics::Original;
    Numerics function_numerics = Numerics::Original;
    FmNumerics fm_numerics = FmNumerics::Original;
    ParameterValues parameters;
    friend bool operator==(const NodeSpec&, const NodeSpec&) = default;
};

// The number of nodes of kind Output; a compilable patch has exactly one.
std::size_t count_output_nodes(std::span<const NodeSpec> nodes) noexcept;

// Debugging texts: "NodeId(3)", "Endpoint { node: NodeId(3), port: 1 }",
// "ParameterKey { node: NodeId(3), parameter: Cutoff }", "Binary32(1.5)",
// "Cable { from: ..., to: ..., scale: Binary32(1.0), offset: Binary64(0.0) }".
std::string debug(NodeId id);
std::string debug(const Endpoint& endpoint);
std::string debug(const ParameterKey& key);
std::string debug(const MappingValue& value);
std::string debug(const Cable& cable);

}  // namespace orrin::synth
