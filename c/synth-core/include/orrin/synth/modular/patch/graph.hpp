// The records that make up a patch's graph: node entries, cables between node
// ports, parameter modulation routes and macros, with their JSON forms.
//
// Reading is strict (orrin/json/mapping.hpp): an object with exactly the
// record's keys or an array of its fields in order. Writing puts the fields in
// declaration order; a node entry leaves out the selectors that hold their
// default and absent options.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"

namespace orrin::json {
class Writer;
}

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

// Debugging texts: "NodeId(3)", "Endpoint { node: NodeId(3), port: 1 }",
// "ParameterKey { node: NodeId(3), parameter: Cutoff }", "Binary32(1.5)",
// "Cable { from: ..., to: ..., scale: Binary32(1.0), offset: Binary64(0.0) }".
std::string debug(NodeId id);
std::string debug(const Endpoint& endpoint);
std::string debug(const ParameterKey& key);
std::string debug(const MappingValue& value);
std::string debug(const Cable& cable);

// A mapping scalar: a plain number is a binary32 value, an object
// {"binary64": n} a binary64 value. The value is re-read from its own text, so
// a failure inside it carries the position within that text followed by the
// position in the document.
json::Result<MappingValue> read_mapping_value(const json::Value& value);
// Binary32 as a plain number, Binary64 as {"binary64": n}.
void write_mapping_value(json::Writer& writer, const MappingValue& value);

json::Status read_endpoint(const json::Value& value, Endpoint& out);
json::Status read_parameter_key(const json::Value& value, ParameterKey& out);
json::Status read_cable(const json::Value& value, Cable& out);
json::Status read_parameter_modulation(const json::Value& value, ParameterModulation& out);
json::Status read_macro_route(const json::Value& value, MacroRoute& out);
json::Status read_macro(const json::Value& value, MacroSpec& out);
json::Status read_node_spec(const json::Value& value, NodeSpec& out);

// The writers that can meet an identifier past its family bound fail with the
// parameter writer's message; the others cannot fail.
void write_endpoint(json::Writer& writer, const Endpoint& endpoint);
// (Overloads the identifier-as-member-key writer of parameters_json.hpp.)
json::Status write_parameter_key(json::Writer& writer, const ParameterKey& key);
void write_cable(json::Writer& writer, const Cable& cable);
json::Status write_parameter_modulation(json::Writer& writer, const ParameterModulation& modulation);
json::Status write_macro_route(json::Writer& writer, const MacroRoute& route);
json::Status write_macro(json::Writer& writer, const MacroSpec& macro);
json::Status write_node_spec(json::Writer& writer, const NodeSpec& node);

}  // namespace orrin::synth
