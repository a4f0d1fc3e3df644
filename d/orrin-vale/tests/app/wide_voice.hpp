// A sound view over many modules, for the settled-frame test and benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::vale::app::testing {

// The factory voice with 122 low-pass filters in series between its filter
// (node 4) and its output (node 6): 128 modules.
inline synth::Patch voice_with_128_modules() {
    synth::Patch p = synth::presets::warm_poly();
    std::erase_if(p.cables, [](const synth::Cable& c) { return c.from.node.value == 4 && c.to.node.value == 6; });
    std::uint32_t previous = 4;
    for (std::uint32_t id = 7; id <= 128; ++id) {
        synth::NodeSpec node;
        node.id = synth::NodeId{id};
        node.kind = synth::NodeKind::filter(synth::FilterMode::Lowpass);
        p.nodes.push_back(node);
        p.cables.push_back({{synth::NodeId{previous}, 0}, {synth::NodeId{id}, 0}});
        previous = id;
    }
    p.cables.push_back({{synth::NodeId{previous}, 0}, {synth::NodeId{6}, 0}});
    return p;
}

}  // namespace orrin::vale::app::testing
