/*
 * Works out what a parameter's value becomes on its way from the stored setting through the
 * descriptor and the macros, and records each stage. It uses the program's own macro values, not
 * those of a running instrument, and shares the macro sum with macro_selection. An unknown node or
 * parameter gives nullopt.
 */
#include "orrin/synth/modular/laws/resolve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/synth/modular/host/selection/macros.hpp"

namespace orrin::synth {

namespace {

// The negated test also sends NaN to 0. Rates too large for 32 bits are capped, since converting
// them would be undefined; 44100.7 is cut to 44100.
std::uint32_t saturating_rate(float sample_rate) noexcept {
    if (!(sample_rate > 0.0f)) return 0;
    constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
    return sample_rate >= kMax ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(sample_rate);
}

}  // namespace

std::optional<ResolvedControlLaw> resolve_control_law(const compile::CompiledPatch& design, std::uint32_t module,
                                                      ParameterId parameter, float sample_rate) {
    const auto node = std::find_if(design.nodes.begin(), design.nodes.end(),
                                   [&](const compile::ExecutableNode& n) { return n.planned.id.value == module; });
    if (node == design.nodes.end()) return std::nullopt;
    const auto kind = parameter_catalog::key_of(node->planned.kind);
    const auto rows = parameter_catalog::descriptors(kind);
    const auto row = parameter_catalog::position(kind, parameter);
    if (!row || *row >= rows.size()) return std::nullopt;
    // Macro routes refer to a node by its position, not by its id.
    const auto position = static_cast<std::size_t>(node - design.nodes.begin());

    ResolvedControlLaw law;
    law.key = {NodeId{module}, parameter};
    law.descriptor = rows[*row];
    law.stored_value = node->planned.parameters.value_at(*row);
    law.resolved_value = law.descriptor.resolve(law.stored_value, sample_rate);

    MacroValues table(design.document.mapping_precision == PrecisionLaw::Binary64);
    for (const compile::ExecutableMacro& macro : design.macros) {
        // Written even for macros without a route here, because apply may read the value of every
        // macro in the table.
        table.write(macro.index, macro.value);
        for (const compile::PlannedMacroRoute& route : macro.routes) {
            if (route.node != position || route.parameter != *row) continue;
            // The product is kept for the report alone; apply computes its own sum at the
            // program's precision.
            law.macro_contributions.push_back({macro.value, route.depth, macro.value.widened() * route.depth.widened(),
                                               static_cast<std::int32_t>(macro.index)});
        }
    }
    // The table must be complete by now. The sum starts from the resolved value, and apply sends
    // the total through the descriptor once more.
    law.value_after_macros = macro_selection::apply(design, position, *row, law.resolved_value, table, sample_rate);
    // Module routes are listed in document order and do not enter any of the values here.
    for (const ParameterModulation& m : design.document.modulations) {
        if (m.target.node.value == module && m.target.parameter.same_control(parameter)) {
            law.module_routes.push_back(m);
        }
    }
    law.rate = saturating_rate(sample_rate);
    law.effective_maximum = law.descriptor.capped_maximum(sample_rate);
    return law;
}

}  // namespace orrin::synth
