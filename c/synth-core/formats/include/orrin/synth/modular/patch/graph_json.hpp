// JSON forms of the graph records of a patch (graph.hpp).
//
// Reading is strict (orrin/json/mapping.hpp): an object with exactly the
// record's keys or an array of its fields in order. Writing puts the fields in
// declaration order; a node entry leaves out the selectors that hold their
// default and absent options.
#pragma once

#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/synth/modular/patch/graph.hpp"

namespace orrin::json {
class Writer;
}

namespace orrin::synth {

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
