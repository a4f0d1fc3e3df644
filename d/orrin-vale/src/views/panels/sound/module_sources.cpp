/*
 * Lets the topology controls work on a copy of the node's kind and hands the copy back if they
 * changed it; applying it to the design is left to the caller.
 */
#include "module_sources.hpp"

#include "orrin/vale/workbench/panels/topology_section.hpp"

namespace orrin::vale::app {

std::optional<synth::NodeKind> module_sources_section(ulvar::gui::Ui& ui, const synth::Patch& design,
                                                      const synth::NodeSpec& node, std::uint64_t revision,
                                                      workbench::NumberFieldCache& drafts,
                                                      workbench::NamedElementList& elements) {
    synth::NodeKind kind = node.kind;
    workbench::module_topology_section(ui, {node.id.value, design, revision}, kind, drafts, elements);
    // An empty result tells the caller that there is nothing to apply.
    if (kind == node.kind) return std::nullopt;
    return kind;
}

}  // namespace orrin::vale::app
