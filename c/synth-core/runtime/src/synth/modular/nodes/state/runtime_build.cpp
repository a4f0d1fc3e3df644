#include <optional>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/compile/plan/plan.hpp"
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/storage/voice/plan.hpp"

namespace orrin::synth {

void node_runtime::check_storage(const compile::PlannedNode& entry, const NodeStorageRow& row) noexcept {
    check(entry.kind == row.kind, "node storage kind");
    check(static_cast<std::uint8_t>(entry.phase_source_law) == row.phase_source_law, "node storage source law");
    if (entry.kind.code() == NodeKindCode::FmOperator) {
        const bool native = row.state.index == NodeStateIndex::NativeFm;
        check(native == (entry.fm_numerics == FmNumerics::Binary64), "node storage FM arithmetic law");
    }
    check(row.in_binary64_graph == (entry.signal_precision == PrecisionLaw::Binary64), "node storage signal law");
    check(row.binary64 == (entry.parameter_precision == ParameterPrecision::Binary64), "node storage parameter law");
}

NodeRuntime NodeRuntime::assemble(NodeKind kind, const ParameterValueTable& stored, const NodeStorageRow& row,
                                  NodeState state, const ParameterModulations* modulations,
                                  const ModulationLayout* layout, float rate) {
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

}  // namespace orrin::synth
