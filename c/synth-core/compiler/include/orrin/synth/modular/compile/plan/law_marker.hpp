// Which numeric law a planned node and each of its parameters follow, as the
// host, the probes and the editor show it. Read-only over a planned node.
#pragma once

#include <cstdint>

#include "orrin/synth/modular/compile/plan/plan.hpp"

namespace orrin::synth::compile {

inline constexpr std::uint8_t kNoLawMarker = 2;

struct NodeLawMarker {
    std::uint8_t requested = 0;  // the node asks for binary64 parameters (0 or 1)
    std::uint8_t level = 0;      // the node's numeric level (its signal law, 0 or 1)
    std::uint8_t applies = 0;
    std::uint8_t applies_again = 0;
    std::uint8_t effective_level = 0;            // level when the marker applies, else 0
    std::uint8_t oscillator_law = kNoLawMarker;  // Oscillator: 1 for the binary64 law, else 0
    friend bool operator==(const NodeLawMarker&, const NodeLawMarker&) = default;

    // The answer for a node id that no node has.
    static constexpr NodeLawMarker not_found() noexcept { return {kNoLawMarker, 0, 0, 0, 0, kNoLawMarker}; }
};

struct ParameterLawMarker {
    std::uint8_t node_flag = kNoLawMarker;  // the node's request flag; 2 without a marker
    std::uint8_t level_bit = 0;
    std::uint8_t parameter_class = 0;  // 3 discrete, 2 binary64 law, 1 fixed law, 0 none
    friend bool operator==(const ParameterLawMarker&, const ParameterLawMarker&) = default;
};

NodeLawMarker node_law_marker(const PlannedNode& node) noexcept;
// Node flag 2 when the node's kind has no such parameter or the parameter no marker.
ParameterLawMarker parameter_law_marker(const PlannedNode& node, ParameterId parameter) noexcept;

}  // namespace orrin::synth::compile
