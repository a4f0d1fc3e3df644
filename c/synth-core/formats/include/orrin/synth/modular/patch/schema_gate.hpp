// What each schema version of a patch document admits, and the precision rules
// that hold at every version.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/synth/modular/patch/graph.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth/modular/patch/record_error.hpp"

namespace orrin::synth {

// Checks the precision rules, then every feature gate newer than the patch's
// version (newest first), then the version range. Returns the version the patch
// carries once read (1..=26 become 27), or the text of the first rule broken
// ("schema before 21 cannot contain parameter modulation routes",
// "unsupported schema 0", ...). A version-0 patch that holds a gated feature
// reports the feature.
Result<std::uint32_t, RecordError> check_schema_gates(const Patch& patch);

// The precision rules alone, in their fixed order: the text of the first one
// broken.
std::optional<std::string_view> precision_gate_refusal(const Patch& patch);
// The single rules, for callers that test them in another order.
// Binary64 targets: the schema and laws they need, then every node's storage.
std::optional<std::string_view> target_precision_refusal(const Patch& patch);
// The binary64 filter, then function, then FM numerics, each a pass over the
// nodes: schema, then kind, then laws.
std::optional<std::string_view> node_numerics_refusal(const Patch& patch);
std::optional<std::string_view> oscillator_precision_refusal(const Patch& patch);
// Binary64 mappings' schema and laws, then every mapping scalar's precision.
std::optional<std::string_view> mapping_precision_refusal(const Patch& patch);
// One feature gate (rows 5..=39): its text when the patch's version is below
// the row and the patch holds the row's feature.
std::optional<std::string_view> feature_gate_refusal(const Patch& patch, std::uint32_t row);
// The newest feature gate (rows 5..=39) whose feature the patch holds: the
// lowest version that admits every such feature; 0 when it holds none.
std::uint32_t required_schema(const Patch& patch);

// True when a node is a contour envelope or stores a value of a per-partial
// envelope family of the additive node (identifier codes 174..=184).
bool nodes_use_dahdsr_contours(std::span<const NodeSpec> nodes);
// True when a cable reaches input 4 or higher (the envelope gate) of an
// additive node.
bool cables_reach_additive_envelope_gate(std::span<const Cable> cables, std::span<const NodeSpec> nodes);

}  // namespace orrin::synth
