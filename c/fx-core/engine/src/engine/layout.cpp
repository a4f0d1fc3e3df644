#include "orrin/fx/engine/layout.hpp"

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
        for (const EffectConnection& c : node.inputs) n.inputs.push_back({c.source, c.gain});
        layout.nodes.push_back(std::move(n));
    }
    return layout;
}

}  // namespace orrin::fx
