// The fixed work one node of a patch adds to the per-voice work model.
#pragma once

#include "orrin/synth/engine/work.hpp"
#include "orrin/synth/modular/patch/graph.hpp"

namespace orrin::synth {

// Adds the node's contribution by kind, count and laws, saturating: the
// optional stages of an oscillator are its accurate phase and binary64
// tuning laws; the precise mode of the sync and multi-wave oscillators is the
// cubic sync filter; an FM operator's feedback is its reconstructed20 phase
// source, a wavetable's reconstruction its moment20 one; the option of an LFO
// and an envelope is its accurate law.
void tally_node_storage(const NodeSpec& node, WorkCounts& counts) noexcept;

}  // namespace orrin::synth
