// The wavetable signature of a saved node entry, read from the raw JSON of a
// patch by the scene reader: which bank a wavetable node plays and with which
// phase-source law.
#pragma once

#include <optional>
#include <string>

#include "orrin/json/document.hpp"

namespace orrin::synth {

// For a node entry whose "kind" has the "type" "wavetable": the compact text of
// [kind.bank, node.phase_source_law], each member written as the JSON value it
// holds, or null when missing (for example [3,null]). Absent for any other
// entry. A repeated member counts with its last occurrence.
std::optional<std::string> wavetable_node_signature(const json::Value& node);

}  // namespace orrin::synth
