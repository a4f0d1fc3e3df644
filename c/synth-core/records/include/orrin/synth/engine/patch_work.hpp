// The precision-dependent work a patch and each of its nodes add to the
// compiler's work estimate, and the lookup of where a node parameter lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "orrin/synth/engine/work.hpp"
#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::synth {

// Patch-wide terms: binary64 signals, parameters, targets and mappings, the
// modulation routes and a monophonic glide. Plain 64-bit additions.
void tally_patch_work(const Patch& patch, WorkCounts& counts) noexcept;
// One node: its parameter slots, and the binary64 function or filter numerics.
void tally_node_work(const NodeSpec& node, WorkCounts& counts) noexcept;

struct ParameterAddress {
    std::size_t node = 0;       // row in the id-sorted node list
    std::size_t parameter = 0;  // row in the kind's catalog table
    friend bool operator==(const ParameterAddress&, const ParameterAddress&) = default;

    // `nodes` sorted by id; none for an unknown id or parameter of the kind.
    static std::optional<ParameterAddress> find(std::span<const NodeSpec> nodes, NodeId id, ParameterId parameter);
};

// Position 5 of a node's stored values (its start phase) at full precision.
std::optional<double> stored_start_phase(const ParameterValueTable& values) noexcept;

}  // namespace orrin::synth
