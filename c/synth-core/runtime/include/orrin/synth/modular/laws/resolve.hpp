// The resolved control law of one module parameter of a compiled design: what
// the macros contribute to it, the modulation routes that reach it, and its
// stored, resolved and after-macros values as the runtime computes them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {

// One route of one macro that targets the parameter.
struct MacroContribution {
    MappingValue macro_value = MappingValue::binary32(0.0f);
    MappingValue depth = MappingValue::binary32(0.0f);
    double product = 0.0;  // depth × value, each widened
    std::int32_t macro_index = 0;
    friend bool operator==(const MacroContribution&, const MacroContribution&) = default;
};

struct ResolvedControlLaw {
    std::vector<MacroContribution> macro_contributions;  // in macro order, then route order
    std::vector<ParameterModulation> module_routes;      // in design order
    MappingValue stored_value = MappingValue::binary32(0.0f);
    MappingValue resolved_value = MappingValue::binary32(0.0f);
    MappingValue value_after_macros = MappingValue::binary32(0.0f);
    ParameterKey key;
    ParameterDescriptor descriptor{};
    std::uint32_t rate = 0;  // saturating; negative and NaN rates give 0
    float effective_maximum = 0.0f;
};

// None when the design has no module `module` or its kind no parameter
// `parameter`. The values are resolved and the macros applied at
// `sample_rate` exactly as the voices' construction does.
std::optional<ResolvedControlLaw> resolve_control_law(const compile::CompiledPatch& design, std::uint32_t module,
                                                      ParameterId parameter, float sample_rate);

}  // namespace orrin::synth
