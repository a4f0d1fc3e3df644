// JSON form of a node kind: an object tagged by "type" holding the kind's
// settings.
#pragma once

#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"

namespace orrin::json {
class Writer;
}

namespace orrin::synth {

// The reader's messages are those of orrin/json/mapping.hpp ("missing field
// `type`", "unknown variant ...", "invalid length 1, expected struct variant
// NodeKind::Granular with 2 elements", ...).
Result<NodeKind, json::Error> read_node_kind(const json::Value& value);
void write_node_kind(json::Writer& writer, const NodeKind& kind);

}  // namespace orrin::synth
