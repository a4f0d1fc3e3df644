/*
 * Dispatches node events through the row table, indexed by the state variant. A row may leave its
 * note start empty, but must supply a reset, which runs after the controls snap.
 */
#include "orrin/synth/modular/nodes/state/events.hpp"

#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"
#include "synth/modular/nodes/state/rows.hpp"

namespace orrin::synth::node_events {

void note_start(NodeRuntime& node, PatchedInputs inputs) noexcept {
    if (const auto start = node_rows::row(node.state.index()).note_start) start(node, inputs);
}

void reset(NodeRuntime& node) noexcept {
    if (node.modulation) node.modulation->mark_unapplied();
    node.controls.snap();
    node_rows::row(node.state.index()).reset(node);
}

}  // namespace orrin::synth::node_events
