// Macro assembly: the patch's macros checked and bound to planned nodes and
// catalog positions, in ascending identity order.
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/modular/compile/plan/plan.hpp"

namespace orrin::synth::compile {

inline constexpr std::size_t kMaxMacroRoutes = 512;

struct PlannedMacroRoute {
    MappingValue depth = MappingValue::binary32(0.0f);
    std::uint32_t node = 0;       // plan position of the target node
    std::uint32_t parameter = 0;  // catalog position of the target parameter
    friend bool operator==(const PlannedMacroRoute&, const PlannedMacroRoute&) = default;
};

struct PlannedMacro {
    std::vector<PlannedMacroRoute> routes;  // by node, parameter, depth precision and value
    MappingValue value = MappingValue::binary32(0.0f);
    std::uint32_t index = 0;  // position in the plan
    std::uint32_t id = 0;
    friend bool operator==(const PlannedMacro&, const PlannedMacro&) = default;
};

using MacroPlan = std::vector<PlannedMacro>;

Result<MacroPlan, PatchError> assemble_macros(std::span<const MacroSpec> macros, const std::vector<PlannedNode>& nodes);

}  // namespace orrin::synth::compile
