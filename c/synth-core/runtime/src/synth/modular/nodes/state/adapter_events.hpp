// Note start and voice reset of the adapter node states, kept in their own
// unit: the sample engines' headers and the sync law's cannot share one.
#pragma once

#include <span>

#include "orrin/synth/modular/nodes/state/events.hpp"

namespace orrin::synth::node_events {

// `p`: the node's parameters (restart rows on at 0.5); `patched`: its cabled
// inputs. Variants without an adapter here are left alone.
void adapter_note_start(NodeState& state, std::span<const float> p, PatchedInputs patched) noexcept;
void adapter_reset(NodeState& state, std::span<const float> p) noexcept;

}  // namespace orrin::synth::node_events
