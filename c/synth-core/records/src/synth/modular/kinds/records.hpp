// One record per node kind: its document form (tag, name, settings), its
// limits, its port lists and its parameter table. Everything the library knows
// about a kind is found here; adding a kind means adding its record (and the
// code that runs it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/synth/modular/node_catalog.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/synth/modular/patch/ports.hpp"

namespace orrin::synth::kinds {

using Ports = std::span<const PortDescriptor>;
using Parameters = std::span<const ParameterDescriptor>;

// The parameter table of a counted kind: `head` fixed rows, then `group` rows
// per counted member, whose identifiers are the families from `first_family`
// on. With `per_count`, the head depends on the count and `rows` holds one
// table per count, back to back.
struct CountedParameters {
    std::size_t head;
    std::size_t group;
    std::uint8_t first_family;
    Parameters rows;
    bool per_count;
};

struct NodeKindRecord {
    NodeKindCode code;
    NodeKindLayout layout;
    // The refusal of a count outside 1..=layout.count_maximum (counted kinds).
    std::optional<node_catalog::KindError> count_error;
    Ports (*inputs)(const NodeKind& kind) noexcept;
    Ports (*outputs)(const NodeKind& kind) noexcept;
    // The table of a kind without counted members, by its catalog setting.
    Parameters (*parameters)(std::uint32_t setting) noexcept;
    std::optional<CountedParameters> counted;
};

const NodeKindRecord& record(NodeKindCode code) noexcept;
// Every kind's tag, in code order.
std::span<const std::string_view> tags() noexcept;

}  // namespace orrin::synth::kinds
