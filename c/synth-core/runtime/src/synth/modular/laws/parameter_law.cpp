/*
 * Describes one parameter of a compiled program as a self-contained record: its descriptor, its
 * stored, resolved and macro-adjusted values, and the routes that act on it. The values come from
 * resolve_control_law; this code cleans the sample rate first and then adds macro ids.
 */
#include "orrin/synth/modular/laws/parameter_law.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/synth/modular/laws/resolve.hpp"

namespace orrin::synth {

std::optional<ParameterLaw> ParameterLaw::resolve(const compile::CompiledPatch& program, ParameterKey address,
                                                  float sample_rate) {
    // NaN and infinities become 48000, 4000 is raised to 8000, and 44100.4 rounds to 44100.
    const float rate = std::isfinite(sample_rate) ? std::round(std::clamp(sample_rate, 8000.0f, 384000.0f)) : 48000.0f;
    auto resolved = resolve_control_law(program, address.node.value, address.parameter, rate);
    if (!resolved) return std::nullopt;
    // The search result is used without an end test because the call above succeeds only for a
    // node that exists.
    const auto key = parameter_catalog::key_of(
        std::find_if(program.nodes.begin(), program.nodes.end(), [&](const compile::ExecutableNode& n) {
            return n.planned.id == address.node;
        })->planned.kind);
    const auto rows = parameter_catalog::descriptors(key);
    ParameterLaw law;
    law.address = address;
    law.descriptor = &rows[*parameter_catalog::position(key, address.parameter)];
    law.stored = resolved->stored_value;
    law.resolved = resolved->resolved_value;
    law.effective = resolved->value_after_macros;
    law.modulations = std::move(resolved->module_routes);
    for (const MacroContribution& c : resolved->macro_contributions) {
        // Contributions name a macro by index, while the record carries its id, hence this lookup.
        const auto macro = std::find_if(program.macros.begin(), program.macros.end(), [&](const auto& m) {
            return m.index == static_cast<std::uint32_t>(c.macro_index);
        });
        law.routes.push_back({c.macro_value, c.depth, c.product, macro->id});
    }
    law.sample_rate = resolved->rate;
    law.maximum_at_rate = resolved->effective_maximum;
    return law;
}

}  // namespace orrin::synth
