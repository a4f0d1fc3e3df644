// JSON forms of the allocation history and of a retired binding, written
// compact with the keys in declaration order.
//
// AllocationHistory: `maximum_node` and `maximum_effect` always (null when
// absent), `macros` always, the four other watermarks only when present.
// Reading requires `macros`; a missing or null watermark is absent.
//
// RetiredBinding: `slot`, `target`, `last_active_physical_bits`,
// `last_active_normalized_bits`, `normalization`, all five written and all
// required (the first missing one in this order is named).
//
// Unknown and repeated keys are refused by name.
#pragma once

#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/synth_host/state/allocation_history.hpp"
#include "orrin/synth_host/state/retired_binding.hpp"

namespace orrin::json {
class Writer;
}

namespace orrin::synth_host {

Result<AllocationHistory, json::Error> read_allocation_history(const json::Value& value);
void write_allocation_history(json::Writer& writer, const AllocationHistory& history);

Result<RetiredBinding, json::Error> read_retired_binding(const json::Value& value);
// Fails only as the target's writer does.
Status<json::Error> write_retired_binding(json::Writer& writer, const RetiredBinding& binding);

}  // namespace orrin::synth_host
