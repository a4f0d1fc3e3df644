/*
 * Reduces a document to its routing and node kinds, and decodes a stored kind again. Parameter
 * values are left out, so documents that differ just in a value share a layout.
 */
#include "orrin/fx/engine/layout.hpp"

#include <limits>

namespace orrin::fx {

synth::EffectGraphLayout effect_graph_layout(const EffectDocument& document) {
    synth::EffectGraphLayout layout;
    layout.schema_version = document.schema_version;
    layout.output = document.output;
    layout.nodes.reserve(document.nodes.size());
    for (const EffectNodeSpec& node : document.nodes) {
        synth::EffectNodeLayout n;
        n.id = node.id;
        n.kind = node.kind.byte();
        n.field = node.kind.field_bits();
        // Connections keep their order, and two from the same source stay separate entries.
        for (const EffectConnection& c : node.inputs) n.inputs.push_back({c.source, c.gain});
        layout.nodes.push_back(std::move(n));
    }
    return layout;
}

std::optional<EffectKind> effect_layout_node_kind(const synth::EffectNodeLayout& node) noexcept {
    // Both checks must precede the narrowing casts: a field of 0x100000006 would otherwise be cut
    // to 6 and pass for another node's field.
    if (node.kind >= kEffectKindCount || node.field > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return EffectKind::from_bits(static_cast<EffectKindCode>(node.kind), static_cast<std::uint32_t>(node.field));
}

}  // namespace orrin::fx
