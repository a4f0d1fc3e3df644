/*
 * Finds a node by id with a linear search, returning a pointer into the design's own nodes or
 * null.
 */
#include "orrin/vale/workbench/design_lookup.hpp"

#include <algorithm>

namespace orrin::vale::workbench {

const synth::NodeSpec* find_module(const synth::Patch& design, std::uint32_t module) noexcept {
    const auto at = std::ranges::find(design.nodes, synth::NodeId{module}, &synth::NodeSpec::id);
    return at == design.nodes.end() ? nullptr : &*at;
}

}  // namespace orrin::vale::workbench
