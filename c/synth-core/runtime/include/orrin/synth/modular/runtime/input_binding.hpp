// How a compiled node's input ports are fed: the cables into each port, or
// the port's default when none is connected.
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/synth/modular/nodes/modulation/plan.hpp"
#include "orrin/synth/modular/runtime/graph.hpp"

namespace orrin::synth {

struct CableTerm {
    RouteConstant scale;
    RouteConstant offset;
    std::uint64_t source = 0;  // output slot of the source port
};

struct InputBinding {
    std::vector<CableTerm> cables;
    InputDefault default_kind = InputDefault::Zero;
    std::uint8_t default_argument = 0;
};

}  // namespace orrin::synth
