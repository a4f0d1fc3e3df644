// The operations of each studio sub-kind, where each sub-kind plugs into
// the family's one dispatch (studio.cpp). A sub-kind provides a `State` record
// and these static functions:
//   construct(shape, values) -> State*     values already converted, count checked
//   update(State&, values)                 the smoothed control values, every frame
//   process(State&, StereoFrame, tempo)    one frame
//   reset(State&)                          clears signal state, keeps settings
//   at_rest(const State&, slots)           no energy can still reach the output
//   matches(const State&, shape)           the state still has the planned shape
//   allocation(const State&)               the record and buffers it holds
#pragma once

#include "orrin/fx/graph/studio.hpp"

// Each sub-kind's operations, specialised for its StudioKind.
#include "dynamics/dynamics_ops.hpp"
#include "multiband/multiband_ops.hpp"
#include "octave/octave_ops.hpp"
#include "resonance/resonance_ops.hpp"
#include "spatial/delay_room_ops.hpp"
#include "spatial/modulated_kinds.hpp"
#include "spatial/rotary_ops.hpp"

namespace orrin::fx::detail {

// Specialised for every StudioKind by the headers above; a kind without one
// fails to compile in the dispatch.
template <StudioKind K>
struct StudioOps;

}  // namespace orrin::fx::detail
