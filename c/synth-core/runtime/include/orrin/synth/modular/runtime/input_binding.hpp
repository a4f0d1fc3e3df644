// How a compiled node's input ports are fed: the cables into each port, or
// the port's default when none is connected.
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/synth/modular/nodes/modulation/plan.hpp"
#include "orrin/synth/modular/runtime/graph.hpp"

namespace orrin::synth {

// A cable is the compiler's signal term: scale, offset and source slot.
struct InputBinding {
    std::vector<compile::SignalTerm> cables;
    InputDefault default_kind = InputDefault::Zero;
    std::uint8_t default_argument = 0;
};

}  // namespace orrin::synth
