// Per-frame processing of a runtime graph on the render thread: the node
// visit in processing order, input sums through gains and compensation lines,
// control smoothing and the processor step, with every signal kept finite.
#pragma once

#include "orrin/fx/graph/runtime.hpp"

namespace orrin::fx {

// One stereo frame through the graph; returns the output node's frame.
// Non-finite input samples count as 0 and the rest is kept within ±1,000,000.
StereoFrame process_effect_block(EffectGraphRuntime& runtime, float left, float right) noexcept;

// Advances the node's slots one sample (studio nodes advance all of theirs,
// the others the first 16) and refreshes its processor; returns the values.
NodeValues apply_node_controls(EffectNodeRuntime& node) noexcept;

}  // namespace orrin::fx
