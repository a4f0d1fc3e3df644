#include "orrin/synth/modular/laws/parameter_law.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/synth/modular/host/selection/macros.hpp"

namespace orrin::synth {

std::optional<ParameterLaw> ParameterLaw::resolve(const compile::CompiledPatch& program, ParameterKey address,
                                                  float sample_rate) {
    const auto node = std::find_if(program.nodes.begin(), program.nodes.end(),
                                   [&](const compile::ExecutableNode& n) { return n.planned.id == address.node; });
    if (node == program.nodes.end()) return std::nullopt;
    const auto key = parameter_catalog::key_of(node->planned.kind);
    const auto rows = parameter_catalog::descriptors(key);
    const auto row = parameter_catalog::position(key, address.parameter);
    if (!row || *row >= rows.size()) return std::nullopt;
    const auto position = static_cast<std::size_t>(node - program.nodes.begin());

    const float rate = std::isfinite(sample_rate) ? std::round(std::clamp(sample_rate, 8000.0f, 384000.0f)) : 48000.0f;
    ParameterLaw law;
    law.address = address;
    law.descriptor = &rows[*row];
    law.stored = node->planned.parameters.value_at(*row);
    law.resolved = law.descriptor->resolve(law.stored, rate);

    MacroValues table(program.document.mapping_precision == PrecisionLaw::Binary64);
    for (const compile::ExecutableMacro& macro : program.macros) {
        table.write(macro.index, macro.value);
        for (const compile::PlannedMacroRoute& route : macro.routes) {
            if (route.node != position || route.parameter != *row) continue;
            law.routes.push_back({macro.value, route.depth, macro.value.widened() * route.depth.widened(), macro.id});
        }
    }
    law.effective = macro_selection::apply(program, position, *row, law.resolved, table, rate);
    for (const ParameterModulation& m : program.document.modulations) {
        if (m.target.node == address.node && m.target.parameter.same_control(address.parameter)) {
            law.modulations.push_back(m);
        }
    }
    law.sample_rate = static_cast<std::uint32_t>(rate);
    law.maximum_at_rate = law.descriptor->capped_maximum(rate);
    return law;
}

}  // namespace orrin::synth
