// One row per runtime state variant: everything the voice does with a node
// state of that variant (its name, the bytes its record takes, how it is
// built, stepped in binary32 and binary64, started on a note, reset, and the
// message when two voices of one program disagree on it). The rows live in
// rows.cpp in index order; a variant without its row does not compile.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "orrin/synth/modular/nodes/state/dispatch.hpp"
#include "orrin/synth/modular/nodes/state/events.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/nodes/state/node_state.hpp"
#include "orrin/synth/modular/runtime/note_context.hpp"

namespace orrin::synth::node_rows {

// One binary32 step: outputs arrive zeroed and are clamped afterwards.
struct Step {
    NodeRuntime& node;
    std::span<const float> in;
    std::span<const float> p;
    bool parameters_changed;
    const NoteContext& note;
    float rate;
    bool clock_patched;
    // The dispatch's own span, read in place: a kernel that takes it on the
    // stack copies it from there rather than from registers just spilled.
    const std::span<float>& out;
};

// One native binary64 step; `wide` holds the node's binary64 values when it
// keeps them (`p` is then their view, else the widened binary32 values).
struct WideStep {
    NodeRuntime& node;
    std::span<const double> in;
    std::span<const double> p;
    const std::vector<double>* wide;
    const WideNoteContext& note;
    float rate;
    std::span<double> out;
};

struct NodeStateRow {
    NodeStateIndex index;
    std::string_view name;
    // Bytes of the variant's own state record: `sizeof` its type, since every
    // node state is one allocation of it. The voice storage plan counts it.
    std::uint64_t record_bytes;
    NodeState (*build)(const NodeStateSource& source, const NodeStateAssets& assets);
    // The binary32 step. The node step reaches it through a switch over the
    // rows at constant indexes (rows.cpp), so it inlines there.
    void (*step)(const Step& call) noexcept;
    // The native binary64 step; none, or false from it, sends the node
    // through the binary32 step on widened scratch.
    bool (*wide_step)(const WideStep& call) noexcept;
    // What a note start restarts (none: nothing).
    void (*note_start)(NodeRuntime& node, node_events::PatchedInputs patched) noexcept;
    // Back to the just-built state, after the controls snapped.
    void (*reset)(NodeRuntime& node) noexcept;
    // The stop message when two voices of one program hold other variants
    // of a node.
    const char* mismatch;
    // The node's own form of a run of binary32 sub-samples in place of the
    // loop of steps (none, or false from it: the loop).
    bool (*run)(NodeRuntime& node, const node_runtime::NodeRun& run) noexcept;
};

const NodeStateRow& row(NodeStateIndex index) noexcept;

}  // namespace orrin::synth::node_rows
