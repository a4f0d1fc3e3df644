// Per-frame processing of a runtime graph on the render thread: the node
// visit in processing order, input sums through gains and compensation lines,
// control smoothing and the processor step, with every signal kept finite.
#pragma once

#include <span>

#include "orrin/fx/graph/runtime.hpp"

namespace orrin::fx {

// One stereo frame through the graph; returns the output node's frame.
// Non-finite input samples count as 0 and the rest is kept within ±1,000,000.
StereoFrame process_effect_block(EffectGraphRuntime& runtime, float left, float right) noexcept;

// `in.size()` frames through the graph, node by node over runs of up to
// kEffectRunFrames, into `out` (same size; it may be `in`). Gives the bits and
// the state of the same frames one at a time through process_effect_block:
// controls changed between calls glide the same way. Does not allocate.
void process_effect_run(EffectGraphRuntime& runtime, std::span<const StereoFrame> in,
                        std::span<StereoFrame> out) noexcept;
// The same over planar samples, in place (both spans the same length).
void process_effect_run(EffectGraphRuntime& runtime, std::span<float> left, std::span<float> right) noexcept;

// Advances the node's slots one sample (studio nodes advance all of theirs,
// the others the first 16) and refreshes its processor; returns the values.
NodeValues apply_node_controls(EffectNodeRuntime& node) noexcept;

}  // namespace orrin::fx
