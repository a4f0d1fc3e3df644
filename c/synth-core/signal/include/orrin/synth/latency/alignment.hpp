// The common latency every track of an engine is delayed to, so that all
// tracks sound sample-aligned.
#pragma once

#include <span>

#include "orrin/synth/latency/delay.hpp"

namespace orrin::synth {

// Stops the process unless the latency is finite and in 0..=65536: the
// engine's instruments produce it, so anything else is a broken invariant.
void check_instrument_latency(float latency) noexcept;

// The largest track latency (0 without tracks); when some track would need a
// fractional delay, 32 samples more, so that every fractional line has the
// whole samples its filter needs.
float alignment_target(std::span<const float> track_latencies) noexcept;

// `latency` plus the 32 whole samples a fractional line needs, at least.
float with_fractional_room(float latency) noexcept;

// A line without budget for a track first installed; the engine asks only for
// latency == target (bypass), so a refusal stops the process.
LatencyDelay track_alignment_delay(float latency, float target);

}  // namespace orrin::synth
