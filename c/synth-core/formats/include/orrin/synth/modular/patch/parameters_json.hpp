// JSON forms of parameter identifiers and of a node's `parameters` store.
#pragma once

#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"

namespace orrin::json {
class Writer;
}

namespace orrin::synth {

// An identifier held as a member value: a JSON string with its canonical text.
Result<ParameterId, json::Error> read_parameter_id(const json::Value& value);
// An identifier held as a member name (decoded), reported at `key`.
Result<ParameterId, json::Error> read_parameter_name(std::string_view name, const json::Value& key);

// Writes the canonical text as a string value or as the next member's key. A
// family member past its family bound has no text in documents: the write
// fails with "indexed parameter exceeds its bound" and writes nothing.
Status<json::Error> write_parameter_id(json::Writer& writer, ParameterId id);
Status<json::Error> write_parameter_key(json::Writer& writer, ParameterId id);

// The `parameters` object: members named by identifier with binary32 numbers,
// or the single member "binary64" holding such an object with binary64 numbers.
// Members may come in any order; the store keeps identifier order.
Result<ParameterValues, json::Error> read_parameter_values(const json::Value& value);
// Writes the store in identifier order. Every identifier is checked before
// anything is written, so a refused store leaves the writer as it was.
Status<json::Error> write_parameter_values(json::Writer& writer, const ParameterValues& values);

}  // namespace orrin::synth
