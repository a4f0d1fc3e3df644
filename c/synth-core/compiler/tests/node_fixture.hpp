#pragma once

#include <cstdint>

#include "orrin/synth/modular/patch/graph.hpp"

namespace orrin::synth::fixture {

// A node of the id, kind and phase law, every other field at its default.
inline NodeSpec node(std::uint32_t id, NodeKind kind, PhaseSourceLaw law = PhaseSourceLaw::LegacyPoint) {
    NodeSpec n;
    n.id = NodeId{id};
    n.kind = kind;
    n.phase_source_law = law;
    return n;
}

}  // namespace orrin::synth::fixture
