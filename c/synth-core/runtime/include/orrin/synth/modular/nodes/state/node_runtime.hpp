// One node in one voice: its live controls, its runtime state and its
// modulation overlay (absent when no route targets the node).
#pragma once

#include <expected>
#include <memory>
#include <span>

#include "orrin/synth/modular/nodes/controls/node_controls.hpp"
#include "orrin/synth/modular/nodes/state/node_state.hpp"
#include "orrin/synth/modular/runtime/note_context.hpp"
#include "orrin/synth/render/source_error.hpp"

namespace orrin::synth {

struct PhaseMixtureWork;
struct ModulationLayout;
struct NodeStateAssets;
namespace compile {
struct PlannedNode;
struct ModulationTable;
}  // namespace compile

// Frees an overlay; defined with the overlay so this header can hold it boxed.
struct ModulationOverlayDelete {
    void operator()(ModulationOverlay* overlay) const noexcept;
};

struct NodeRuntime {
    NodeControls controls;
    NodeState state;
    std::unique_ptr<ModulationOverlay, ModulationOverlayDelete> modulation;

    // Joins a built state with its controls (from the stored values, at the
    // row's plan) and, when the node is modulated, its overlay. Allocates.
    static NodeRuntime assemble(NodeKind kind, const ParameterValueTable& stored, const NodeStorageRow& row,
                                NodeState state, const compile::ModulationTable* modulations,
                                const ModulationLayout* layout, float rate);

    // A compiled node's runtime in one voice: its storage checked against
    // the plan entry, then state, controls and the overlay of the entry's
    // routes. `node` is the entry's row in its program and `seed` the
    // node's stochastic seed in this voice. Allocates.
    static NodeRuntime build(const compile::PlannedNode& entry, std::size_t node, const NodeStorageRow& row,
                             std::uint32_t seed, const NodeStateAssets& assets, float rate);
};

// The work the checked sources report, summed per block.
struct NodeWorkTally {
    std::uint64_t candidate_panels = 0;
};

// The overlay storage of a node with `routes` (none when it has no target).
ModulationLayout modulation_layout(const compile::ModulationTable& routes, bool binary64_parameters) noexcept;

namespace node_runtime {

// The compiled storage must match the plan entry in kind, source law, FM
// arithmetic, signal law and parameter law; a difference stops the process
// ("node storage kind", "node storage source law", ...).
void check_storage(const compile::PlannedNode& entry, const NodeStorageRow& row) noexcept;

// One binary32 sample of a node: outputs zeroed, dispatched on the state
// variant, then clamped (non-finite to 0, else ±1e6). The ordinary form
// cannot fail; the checked form reports a failing checked source.
void step(NodeRuntime& node, std::span<const float> inputs, bool parameters_changed, const NoteContext& note,
          float rate, bool clock_patched, std::span<float> outputs) noexcept;
std::expected<void, InstrumentSourceError> step_checked(NodeRuntime& node, std::span<const float> inputs,
                                                        bool parameters_changed, const NoteContext& note, float rate,
                                                        bool clock_patched, std::span<float> outputs,
                                                        NodeWorkTally& work) noexcept;
// One binary64 sample: native kernels where the variant has one, else the
// binary32 step through the scratch spans.
std::expected<void, InstrumentSourceError> wide_step(NodeRuntime& node, std::span<const double> inputs,
                                                     bool parameters_changed, const WideNoteContext& note, float rate,
                                                     bool clock_patched, std::span<double> outputs,
                                                     std::span<float> input_scratch, std::span<float> output_scratch,
                                                     NodeWorkTally& work, bool checked) noexcept;

}  // namespace node_runtime
}  // namespace orrin::synth
