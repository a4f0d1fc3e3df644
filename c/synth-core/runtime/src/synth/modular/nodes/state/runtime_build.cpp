/*
 * Turns a planned node and its storage row into a NodeRuntime holding controls, a state and, where
 * one results, a modulation overlay. One path builds the state from the plan entry and the assets,
 * the other adopts a state made elsewhere. Both insist that the state's variant is the one the row
 * names, and both leave the overlay pointer null when no overlay is built. The layout that sizes
 * the overlay is also offered to outside callers.
 */
#include <memory>
#include <optional>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/compile/plan/plan.hpp"
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/storage/voice/plan.hpp"

namespace orrin::synth {

// Stops on the first disagreement between the plan entry and the row, since the row decides how
// controls, state and overlay are laid out.
void node_runtime::check_storage(const compile::PlannedNode& entry, const NodeStorageRow& row) noexcept {
    check(entry.kind == row.kind, "node storage kind");
    check(static_cast<std::uint8_t>(entry.phase_source_law) == row.phase_source_law, "node storage source law");
    if (entry.kind.code() == NodeKindCode::FmOperator) {
        const bool native = row.state.index == NodeStateIndex::NativeFm;
        // Comparing the two booleans catches both mistakes: a native row for a binary32 operator
        // and another row for a binary64 one. Other kinds skip this test.
        check(native == (entry.fm_numerics == FmNumerics::Binary64), "node storage FM arithmetic law");
    }
    check(row.in_binary64_graph == (entry.signal_precision == PrecisionLaw::Binary64), "node storage signal law");
    check(row.binary64 == (entry.parameter_precision == ParameterPrecision::Binary64), "node storage parameter law");
}

// Adopts a finished state instead of building one. Passing null for either modulations or layout
// gives a node without an overlay.
NodeRuntime NodeRuntime::assemble(NodeKind kind, const ParameterValueTable& stored, const NodeStorageRow& row,
                                  NodeState state, const compile::ModulationTable* modulations,
                                  const ModulationLayout* layout, float rate) {
    // Has to come before the state is moved into the node below.
    check(state.index() == row.state.index, "node storage state variant");
    NodeRuntime node{NodeControls::build(kind, stored, row, rate), std::move(state), nullptr};
    if (modulations != nullptr && layout != nullptr) {
        const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(kind));
        if (auto overlay = ModulationOverlay::build(*modulations, rows, *layout, rate)) {
            node.modulation.reset(new ModulationOverlay(std::move(*overlay)));
        }
    }
    return node;
}

namespace {

OscillatorArithmetic arithmetic_of(compile::OscillatorMode mode) noexcept {
    switch (mode) {
        case compile::OscillatorMode::Ordinary: return OscillatorArithmetic::Original;
        case compile::OscillatorMode::AccuratePhase: return OscillatorArithmetic::AccurateTiming;
        case compile::OscillatorMode::WideTuning: return OscillatorArithmetic::PrecisePitch;
        case compile::OscillatorMode::Binary64: return OscillatorArithmetic::Native64;
    }
    // Reached only by a value outside the enumerators; it gets the same arithmetic as Ordinary.
    return OscillatorArithmetic::Original;
}

// Sizes the overlay's arrays from the route count; no targets gives the default layout. Three
// targets sharing two expressions with binary64 parameters give 3 binary32 bases, 3 binary64
// bases, 3 ranges and 2 scratch slots; with three expressions scratch drops to 0. The binary32
// bases are counted for both kinds.
ModulationLayout layout_of(const compile::ModulationTable& routes, bool binary64_parameters) noexcept {
    ModulationLayout layout;
    const std::size_t targets = routes.target_count();
    if (targets == 0) return layout;
    layout.kind = binary64_parameters ? ModulationLayout::Kind::Binary64 : ModulationLayout::Kind::Binary32;
    layout.binary32_bases = targets;
    layout.binary64_bases = binary64_parameters ? targets : 0;
    layout.ranges = targets;
    // A cache of expression values only pays when expressions are shared.
    layout.scratch = routes.expressions.size() < targets ? routes.expressions.size() : 0;
    // Follows the precision of the mapping, not that of the parameters, so the two can differ.
    layout.native_scratch = routes.mapping_precision == PrecisionLaw::Binary64;
    return layout;
}

}  // namespace

// Gives callers the very layout that build hands to the overlay, so both work from the same
// counts.
ModulationLayout modulation_layout(const compile::ModulationTable& routes, bool binary64_parameters) noexcept {
    return layout_of(routes, binary64_parameters);
}

NodeRuntime NodeRuntime::build(const compile::PlannedNode& entry, std::size_t node, const NodeStorageRow& row,
                               std::uint32_t seed, const NodeStateAssets& assets, float rate) {
    const compile::ModulationTable& routes = entry.modulation;
    node_runtime::check_storage(entry, row);
    // Built first because the state source below reads its parameter values from these controls.
    NodeControls controls = NodeControls::build(entry.kind, entry.parameters, row, rate);
    const std::size_t ports = entry.inputs.size();
    // A plain bool array, since std::vector<bool> packs its bits and cannot back a span of bool.
    // It is freed when build returns, so the span in the source is good only until then.
    const auto connected = std::make_unique<bool[]>(ports);
    // An input counts as connected once it has at least one term.
    for (std::size_t i = 0; i < ports; ++i) connected[i] = !entry.inputs[i].terms.empty();
    NodeStateSource source;
    source.kind = entry.kind;
    source.variant = row.state.index;
    source.parameters = controls.values();
    source.stored = &entry.parameters;
    source.connected = std::span<const bool>(connected.get(), ports);
    source.seed = seed;
    source.rate = rate;
    source.oscillator = arithmetic_of(entry.oscillator_mode);
    source.cubic_sync_filter = entry.sync_filter;
    source.accurate_lfo = entry.lfo_phase_law == AccuracyLaw::Accurate;
    source.envelope_law = entry.envelope_law == AccuracyLaw::Accurate ? EnvelopeLaw::Binary64 : EnvelopeLaw::LegacyF32;
    source.quadrature_used = entry.quadrature_used;
    source.phase_source_law = entry.phase_source_law;
    source.asset = entry.bank;
    // The cloud holds one slot per grain; the schedule capacity sizes its births.
    source.grain_capacity = entry.kind.count().value_or(0);
    source.node = node;
    NodeState state = NodeState::build(source, assets);
    check(state.index() == row.state.index, "node storage state variant");
    // The controls are moved only now, after the state has been built from values taken from them.
    NodeRuntime runtime{std::move(controls), std::move(state), nullptr};
    // check_storage has already matched row.binary64 to the entry's parameter precision, so the
    // layout fits the parameters the routes act on.
    const ModulationLayout layout = layout_of(routes, row.binary64);
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(entry.kind));
    if (auto overlay = ModulationOverlay::build(routes, rows, layout, rate)) {
        runtime.modulation.reset(new ModulationOverlay(std::move(*overlay)));
    }
    return runtime;
}

}  // namespace orrin::synth
