// Pieces of the node step shared by the binary32 and binary64 dispatchers and
// by the voice (note start and reset of the inline states).
#pragma once

#include <algorithm>
#include <cmath>
#include <span>

#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"

namespace orrin::synth::node_runtime {

// Non-finite outputs become 0, the rest is held to ±1e6.
template <class T>
inline T clamp_output(T v) noexcept {
    return std::isfinite(v) ? std::clamp(v, T(-1000000), T(1000000)) : T(0);
}

// White noise: one xorshift step of the 32-bit state, draw in [−1, 1 − 2^−23].
float white_noise_step(NoiseState& state, float level) noexcept;
// Captures `value` on a rising trigger (>= 0.5; NaN is low).
float sample_hold_step(SampleHoldState& state, float value, float trigger) noexcept;

// Whether the running thread's vector unit runs at its power-on default
// (all exceptions masked, round to nearest, no flush-to-zero or
// denormals-are-zero), its sticky exception flags ignored. Checked sources
// refuse to run otherwise.
bool vector_arithmetic_is_default() noexcept;

// The binary32 dispatch into outputs already zeroed, without the clamp.
void dispatch(NodeRuntime& node, std::span<const float> inputs, bool parameters_changed, const NoteContext& note,
              float rate, bool clock_patched, std::span<float> outputs) noexcept;
void clamp_outputs(std::span<float> outputs) noexcept;

}  // namespace orrin::synth::node_runtime
