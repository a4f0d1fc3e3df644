// Binding: the patch's cables and parameter modulations resolved into input
// terms and per-node modulation tables that the runtime reads by slot and
// position, and the order in which nodes are evaluated.
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/modular/compile/plan/plan.hpp"

namespace orrin::synth::compile {

inline constexpr std::size_t kMaxModulationRoutes = 2048;

struct BindingResult {
    std::vector<std::uint32_t> execution_order;   // plan positions, UnitDelay nodes left out
    std::vector<std::uint32_t> unit_delay_order;  // the UnitDelay nodes in topological order
    friend bool operator==(const BindingResult&, const BindingResult&) = default;
};

// Fills every input's terms, every node's modulation table and the clock and
// quadrature flags in place; the first problem refuses the patch.
Result<BindingResult, PatchError> bind_modulation(const Patch& patch, std::vector<PlannedNode>& nodes);

}  // namespace orrin::synth::compile
