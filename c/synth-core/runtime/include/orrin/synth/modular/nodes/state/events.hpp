// What a note start and a voice reset do to one node, by state variant.
// Both run on the audio thread and allocate nothing.
#pragma once

#include <cstdint>

#include "orrin/synth/modular/nodes/state/node_runtime.hpp"

namespace orrin::synth::node_events {

// Bit i set when input i has a cable in the compiled program (inputs past
// 63 never decide a note start).
using PatchedInputs = std::uint64_t;

// The per-variant note start. Restart switches read the smoother targets
// (on at 0.5), not the moving values.
void note_start(NodeRuntime& node, PatchedInputs patched) noexcept;

// Back to the just-built state: overlay mark dropped, smoothers snapped, the
// state reset by variant.
void reset(NodeRuntime& node) noexcept;

}  // namespace orrin::synth::node_events
