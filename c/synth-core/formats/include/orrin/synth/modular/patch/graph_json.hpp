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
Result<MappingValue, json::Error> read_mapping_value(const json::Value& value);
// Binary32 as a plain number, Binary64 as {"binary64": n}.
void write_mapping_value(json::Writer& writer, const MappingValue& value);

Status<json::Error> read_endpoint(const json::Value& value, Endpoint& out);
Status<json::Error> read_parameter_key(const json::Value& value, ParameterKey& out);
Status<json::Error> read_cable(const json::Value& value, Cable& out);
Status<json::Error> read_parameter_modulation(const json::Value& value, ParameterModulation& out);
Status<json::Error> read_macro_route(const json::Value& value, MacroRoute& out);
Status<json::Error> read_macro(const json::Value& value, MacroSpec& out);
Status<json::Error> read_node_spec(const json::Value& value, NodeSpec& out);

// The writers that can meet an identifier past its family bound fail with the
// parameter writer's message; the others cannot fail.
void write_endpoint(json::Writer& writer, const Endpoint& endpoint);
// (Overloads the identifier-as-member-key writer of parameters_json.hpp.)
Status<json::Error> write_parameter_key(json::Writer& writer, const ParameterKey& key);
void write_cable(json::Writer& writer, const Cable& cable);
Status<json::Error> write_parameter_modulation(json::Writer& writer, const ParameterModulation& modulation);
Status<json::Error> write_macro_route(json::Writer& writer, const MacroRoute& route);
Status<json::Error> write_macro(json::Writer& writer, const MacroSpec& macro);
Status<json::Error> write_node_spec(json::Writer& writer, const NodeSpec& node);

}  // namespace orrin::synth
