// JSON form of a host target: an object tagged by "type" ("parameter",
// "macro", "output_effect", "global") with its payload, written compact with
// "type" first; read with "type" at any position, refusing unknown, missing
// and repeated keys. A vacant slot's target is null.
//
//   {"type":"parameter","key":{"node":3,"parameter":"cutoff"}}
//   {"type":"macro","id":2}
//   {"type":"output_effect","key":{"node":1,"parameter":"gain_db"}}
//   {"type":"global","id":19}
#pragma once

#include <optional>
#include <string>

#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/synth_host/runtime/live/target.hpp"

namespace orrin::json {
class Writer;
}

namespace orrin::synth_host {

Result<HostTarget, json::Error> read_host_target(const json::Value& value);
// Null reads as no target.
Result<std::optional<HostTarget>, json::Error> read_optional_host_target(const json::Value& value);

// Fails only for a parameter of an indexed family past its bound, before
// anything is written.
Status<json::Error> write_host_target(json::Writer& writer, const HostTarget& target);
Status<json::Error> write_optional_host_target(json::Writer& writer, const std::optional<HostTarget>& target);
// An output-effect parameter's key: {"node": n, "parameter": name}.
Status<json::Error> read_effect_parameter_key(const json::Value& value, EffectParameterKey& out);
void write_effect_parameter_key(json::Writer& writer, const EffectParameterKey& key);

// The compact text alone.
Result<std::string, json::Error> host_target_json(const HostTarget& target);

}  // namespace orrin::synth_host
